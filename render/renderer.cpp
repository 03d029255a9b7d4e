// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Keldra Project Team
// The renderer: the difference between the screen model and the terminal's shadow,
// in reading order and in as few bytes as that allows.
//
// Rows go out top to bottom and each row left to right, and a line of text that
// changed goes out whole, so that a screen reader hears it as a person reads it.
// A cell that does not stand just right of the one written last is reached by the
// shortest move from where the cursor is known to stand (CR, LF, CHA, CUF, VPA, or
// a CUP), or by printing the unchanged cells before it again when that is shorter.
// Each cell goes out in its own colours; the terminal's wrap is never used.
// Erasing makes cells in the terminal's own colours, which look the same whether
// or not the terminal paints erased cells in the current paper, and cells in
// another paper only where it is known to.
// Colours go out in the form that shows the PC's own on this terminal: the
// 256-colour set's nearest entries, the exact RGB, or the ANSI names, with the
// intensity reset where a bright ink made from bold turns dark.
#include "render/renderer.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <string_view>

#include "base/decimal.h"
#include "terminal/escape_sequences.h"
#include "base/code_page_437.h"

namespace keldra {

namespace {

// ============================================================================
// Sizes
// ============================================================================

// One cell at worst: a cursor move with two three-digit parameters (10 bytes), a
// colour change that resets and sets both colours in RGB (38 bytes), a switch to
// or from the line-drawing set (6 at most), a glyph (3).
constexpr std::size_t kMaxCellBytes = 64;
// The final cursor move, or the move to the last row before the scrolls.
constexpr std::size_t kMaxMoveBytes = 16;
// The switch back from the line-drawing set at a render's end.
constexpr std::size_t kMaxLineDrawingOffBytes = 3;
// Beeps asked for together sound as one on most terminals; a few are enough.
constexpr int kMaxBellsPerRender = 8;
// Bells, the scrolls (a move and one LF each), and an erase with its colour change.
constexpr std::size_t kMaxPreambleBytes =
    kMaxBellsPerRender + kMaxMoveBytes + kMaxRows + kMaxCellBytes;
constexpr std::size_t kWorstRenderBytes =
    kMaxPreambleBytes + static_cast<std::size_t>(kMaxRows) * kMaxColumns * kMaxCellBytes +
    kMaxMoveBytes + kMaxLineDrawingOffBytes;
static_assert(kRenderBufferSize >= kWorstRenderBytes, "a full screen must fit one render");
static_assert(kMinRenderBufferSize >=
                  kMaxPreambleBytes + kMaxMoveBytes + kMaxLineDrawingOffBytes + kMaxCellBytes,
              "the smallest buffer holds the preamble, one cell and the final move");

// Erasing to the end of a row or the whole screen pays once the blanks it
// replaces cost more than the sequence (three bytes); an ECH is weighed with the
// move after it (EraseCharactersPays).
constexpr int kMinBlanksForEraseLine = 4;
constexpr int kMinBlanksForEraseScreen = 4;

constexpr std::uint8_t kBlank = ' ';

// The line-drawing pieces of code page 437 (0xB3 to 0xDA): a frame's sides and
// corners, and rules. A line of text ends at them: the frame's side beside a
// question's statement is not part of what is read.
bool IsLinePiece(std::uint8_t glyph) {
  return glyph >= 0xB3 && glyph <= 0xDA;
}

// A line of text stops at a line-drawing piece and at a cell the program never
// drew, which nothing can be sent for.
bool EndsLine(const Cell& cell) {
  return !cell.known || IsLinePiece(cell.glyph);
}

bool IsText(const Cell& cell) {
  return cell.known && cell.glyph != kBlank && !IsLinePiece(cell.glyph);
}

// ============================================================================
// Colours
// ============================================================================

// The ANSI colour number of each PC colour of the same name: the PC counts
// blue, green, red; ANSI counts red, green, blue. Brown is ANSI yellow.
constexpr int kAnsiOfPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// The sixteen ANSI names show whatever the user's theme makes them: light blue
// on black at 2.4:1 in one palette, yellow on its paper at 2.9:1 in another,
// and brown as a full yellow on which the frame's green lines all but vanish.
// The 256-colour set holds each PC colour's nearest entry, the same on every
// palette, from entry 22 on only: themes set entries 16 to 21 along with the
// sixteen names (base16's make 16 an orange and 18 to 21 its greys), so black
// comes from the grey ramp and blue from the cube's next blue.
constexpr int k256OfPc[kPcColours] = {
    232,  // black: #080808
    25,   // blue: #005faf
    34,   // green: #00af00
    37,   // cyan: #00afaf
    124,  // red: #af0000
    127,  // magenta: #af00af
    130,  // brown: #af5f00
    248,  // light grey: #a8a8a8
    240,  // dark grey: #585858
    63,   // light blue: #5f5fff
    83,   // light green: #5fff5f
    87,   // light cyan: #5fffff
    203,  // light red: #ff5f5f
    207,  // light magenta: #ff5fff
    227,  // yellow: #ffff5f
    231,  // white: #ffffff
};
static_assert(std::all_of(std::begin(k256OfPc), std::end(k256OfPc),
                          [](int entry) { return entry >= 22 && entry <= 255; }),
              "no entry a theme sets with the sixteen names");

struct Rgb {
  int red, green, blue;
};

// The sixteen colours of the VGA text mode.
constexpr Rgb kVgaRgb[kPcColours] = {
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
};

// ============================================================================
// Output
// ============================================================================

// Writes `value` in decimal through `put`.
template <typename Put>
void PutDecimal(int value, Put put) {
  char digits[kDecimalDigitsCapacity];
  const std::size_t count = FormatDecimal(value, 0, digits);
  for (std::size_t i = 0; i < count; ++i) put(digits[i]);
}

// The render's bytes. Callers check Room before each whole sequence, so no
// sequence is ever cut in the middle.
struct Output {
  char* bytes;
  std::size_t capacity;
  std::size_t length = 0;

  std::size_t Room() const { return capacity - length; }
  void Put(char c) {
    if (length < capacity) bytes[length++] = c;
  }
  void Put(std::string_view text) {
    for (char c : text) Put(c);
  }
  // A glyph's UTF-8 bytes. Where there is room for the longest glyph its three
  // bytes are copied whole, a copy of fixed size with no loop or call; only
  // `length` of them count, and the rest is written over by what follows.
  void PutGlyph(const GlyphUtf8& glyph) {
    if (Room() < sizeof glyph.bytes) {
      Put({glyph.bytes, glyph.length});
      return;
    }
    std::memcpy(bytes + length, glyph.bytes, sizeof glyph.bytes);
    length += glyph.length;
  }
  void PutNumber(int value) {
    PutDecimal(value, [this](char c) { Put(c); });
  }
};

// The parameters of one SGR, built apart so that two forms can be compared.
struct Parameters {
  char text[48] = {};
  std::size_t length = 0;

  std::string_view View() const { return {text, length}; }
  void Put(char c) { text[length++] = c; }
  void PutNumber(int value) {
    PutDecimal(value, [this](char c) { Put(c); });
  }
  void Separate() {
    if (length > 0) Put(sequence::kParameterSeparator);
  }
  void Add(int value) {
    Separate();
    PutNumber(value);
  }
  // `introducer` is "38;2;" or "48;2;", ending in its own separator.
  void AddRgb(std::string_view introducer, Rgb rgb) {
    Separate();
    for (char c : introducer) Put(c);
    PutNumber(rgb.red);
    Put(sequence::kParameterSeparator);
    PutNumber(rgb.green);
    Put(sequence::kParameterSeparator);
    PutNumber(rgb.blue);
  }
};

void AddIndexed(Parameters& parameters, std::string_view introducer, int index) {
  parameters.Separate();
  for (char c : introducer) parameters.Put(c);
  parameters.PutNumber(index);
}

void AddInk(Parameters& parameters, Colour ink, ColourMode mode) {
  if (ink == kDefaultColour) {
    parameters.Add(sequence::kDefaultInk);
  } else if (mode == ColourMode::Ansi256) {
    AddIndexed(parameters, sequence::kIndexedInk, k256OfPc[ink & 0x0F]);
  } else if (mode == ColourMode::TrueColour) {
    parameters.AddRgb(sequence::kTrueColourInk, kVgaRgb[ink & 0x0F]);
  } else if (!IsBright(ink)) {
    parameters.Add(sequence::kInkBase + kAnsiOfPc[ink]);
  } else {
    parameters.Add(sequence::kBrightInkBase + kAnsiOfPc[ink & 0x07]);
  }
}

void AddPaper(Parameters& parameters, Colour paper, ColourMode mode) {
  if (paper == kDefaultColour) {
    parameters.Add(sequence::kDefaultPaper);
  } else if (mode == ColourMode::Ansi256) {
    AddIndexed(parameters, sequence::kIndexedPaper, k256OfPc[PaperOf(paper)]);
  } else if (mode == ColourMode::TrueColour) {
    parameters.AddRgb(sequence::kTrueColourPaper, kVgaRgb[PaperOf(paper)]);
  } else {
    parameters.Add(sequence::kPaperBase + kAnsiOfPc[PaperOf(paper)]);
  }
}

// Where bright comes from bold, the bold of a bright ink stays through a later
// dark ink (or the terminal's own) until the intensity is reset.
bool IntensityToReset(const RenderOptions& options, Colour from, Colour to) {
  return options.bright_from_bold && from != kDefaultColour && IsBright(from) &&
         (to == kDefaultColour || !IsBright(to));
}

// A blank shows no ink, but terminals keep the ink in force in the cells they
// erase, and the Linux console draws its cursor in the ink of the cell under
// it: rows erased in a scheme's ink would show the waiting cursor, and the
// shell's after the program, in that ink. Erases are made in a plain ink, light
// grey or the terminal's own. (A blank printed between words keeps the ink in
// force: the cursor never waits there, and a change for each would cost more
// than the words.)
bool IsPlainInk(Colour ink) {
  return ink == kPcLightGrey || ink == kDefaultColour;
}

// The ink in force where it is plain, so that most erases need no change;
// otherwise light grey on a paper of the PC's, the terminal's own on its own.
Colour EraseInk(const TerminalShadow& shadow, const Cell& blank) {
  if (shadow.colours_known && IsPlainInk(shadow.ink)) return shadow.ink;
  return blank.paper == kDefaultColour ? kDefaultColour : kPcLightGrey;
}

// ============================================================================
// One render
// ============================================================================

struct Render {
  ScreenModel& model;
  TerminalShadow& shadow;
  const RenderOptions& options;
  Output out;
  // The options show every cell as the model holds it (see Shown).
  bool shown_as_is;
};

bool CursorKnownAt(const TerminalShadow& shadow, int column, int row) {
  return shadow.cursor_column == column && shadow.cursor_row == row;
}

// A cell as the terminal will show it: without colour codes it shows the
// terminal's own colours whatever the model says.
Cell Shown(const Cell& cell, const RenderOptions& options) {
  if (options.colour_mode == ColourMode::None) {
    return {cell.glyph, kDefaultColour, kDefaultColour, cell.known};
  }
  return cell;
}

// With colour codes Shown changes nothing; that is the common case, and every
// compared cell goes through here.
bool ShownAsIs(const RenderOptions& options) {
  return options.colour_mode != ColourMode::None;
}

Cell Shown(const Render& render, const Cell& cell) {
  return render.shown_as_is ? cell : Shown(cell, render.options);
}

// A blank an erase can make: in the terminal's own paper anywhere, in any paper
// where the terminal erases in the current paper (the erase then sets it first).
// A blank's ink does not show, so any ink will do.
bool IsErasable(const Cell& cell, const RenderOptions& options) {
  if (!cell.known || cell.glyph != kBlank) return false;
  return cell.paper == kDefaultColour || options.erase_in_paper ||
         options.colour_mode == ColourMode::None;
}

// The cells where they are stored, for looking at without a copy.
const Cell& ModelCellAt(const ScreenModel& model, int column, int row) {
  const RowTail& tail = model.tails[row - 1];
  return column >= tail.from ? tail.cell : model.cells[row - 1][column - 1];
}

const Cell& ShadowCellAt(const TerminalShadow& shadow, int column, int row) {
  const RowTail& tail = shadow.tails[row - 1];
  return column >= tail.from ? tail.cell : shadow.cells[row - 1][column - 1];
}

void ShortenShadowTail(TerminalShadow& shadow, int row, int column) {
  ShortenRowTail(shadow.tails[row - 1], shadow.cells[row - 1], column);
}

void SetShadowCell(TerminalShadow& shadow, int column, int row, const Cell& cell) {
  RowTail& tail = shadow.tails[row - 1];
  if (column >= tail.from) {
    // Mostly the cell just left of the tail is written, and nothing is to be filled.
    if (column > tail.from) ShortenShadowTail(shadow, row, column);
    tail.from = static_cast<std::int16_t>(column + 1);
  }
  shadow.cells[row - 1][column - 1] = cell;
}

// From this column on, both the model's row and the shadow's are their tails:
// every cell alike on each side.
int UniformFrom(const Render& render, int row) {
  const int model_from = render.model.TailOf(row).from;
  const int shadow_from = render.shadow.tails[row - 1].from;
  return model_from > shadow_from ? model_from : shadow_from;
}

// The model's cell must be sent where the terminal shows `shown`.
bool CellNeedsSending(const Render& render, const Cell& model_cell, const Cell& shown) {
  if (render.shown_as_is) return model_cell.known && !LooksSame(shown, model_cell);
  const Cell wanted = Shown(model_cell, render.options);
  return wanted.known && !LooksSame(shown, wanted);
}

bool NeedsSending(const Render& render, int column, int row) {
  return CellNeedsSending(render, ModelCellAt(render.model, column, row),
                          ShadowCellAt(render.shadow, column, row));
}

// One row's cells walked left to right: its own cells, or the one cell of its
// tail for every column (a step of 0).
struct CellWalk {
  const Cell* cell;
  int step;
};

CellWalk WalkFrom(const Cell* cells, const RowTail& tail, int column) {
  if (column >= tail.from) return {&tail.cell, 0};
  return {cells + (column - 1), 1};
}

// How many of the next `count` cells need no sending, stopping at the first
// that does.
int CellsNotToSend(const Render& render, CellWalk model, CellWalk shadow, int count) {
  for (int i = 0; i < count; ++i) {
    if (CellNeedsSending(render, *model.cell, *shadow.cell)) return i;
    model.cell += model.step;
    shadow.cell += shadow.step;
  }
  return count;
}

// The first column from `column` to `last` that needs sending, or last + 1. The
// row is walked with pointers in two stretches: up to where the first of the
// two rows reaches its tail, both sides step through their cells; from there to
// where both are tails, one side stays on its tail's cell. Beyond that every cell
// is alike on each side, so one look tells for the rest of the span.
int NextToSend(const Render& render, int row, int column, int last) {
  // Changed cells mostly come in runs: the cell right of one sent is looked at
  // before the walk is set up.
  if (column <= last && CellNeedsSending(render, ModelCellAt(render.model, column, row),
                                         ShadowCellAt(render.shadow, column, row))) {
    return column;
  }
  const RowTail& model_tail = render.model.TailOf(row);
  const RowTail& shadow_tail = render.shadow.tails[row - 1];
  const Cell* model_cells = render.model.cells[row - 1];
  const Cell* shadow_cells = render.shadow.cells[row - 1];
  const int uniform = std::max<int>(model_tail.from, shadow_tail.from);
  const int walk_end = std::min(last + 1, uniform);
  const int both_own_end = std::min<int>(walk_end, std::min(model_tail.from, shadow_tail.from));
  for (const int stretch_end : {both_own_end, walk_end}) {
    if (column >= stretch_end) continue;
    const int count = stretch_end - column;
    const int skipped = CellsNotToSend(render, WalkFrom(model_cells, model_tail, column),
                                       WalkFrom(shadow_cells, shadow_tail, column), count);
    column += skipped;
    if (skipped < count) return column;
  }
  if (column <= last && CellNeedsSending(render, model_tail.cell, shadow_tail.cell)) return column;
  return last + 1;
}

// How many of the row's cells from `first` to `last` need sending, counted up
// to `enough`.
int CountToSend(const Render& render, int row, int first, int last, int enough) {
  const int uniform = UniformFrom(render, row);
  int count = 0;
  int column = first;
  for (; column <= last && column < uniform; ++column) {
    if (NeedsSending(render, column, row) && ++count >= enough) return count;
  }
  if (column <= last && NeedsSending(render, column, row)) count += last - column + 1;
  return count;
}

int DecimalLength(int value) {
  return value >= 100 ? 3 : (value >= 10 ? 2 : 1);
}

// The ways MoveTo brings the cursor to a place. All but CUP start from where the
// shadow knows the cursor stands. LF only ever goes with a move that sets the
// column (CR before it, CHA after it), so a terminal that turns LF into CR LF
// ends in the same place, and never below the last row, where it would scroll.
enum class Motion : std::uint8_t {
  Position,        // CUP
  ReturnOnly,      // CR: column 1 of the same row
  Column,          // CHA: the same row
  Forward,         // CUF: right along the same row
  Row,             // VPA: the same column
  ReturnDown,      // CR, then LF for each row down: column 1
  DownThenColumn,  // LF for each row down, then CHA
};

struct Move {
  Motion motion = Motion::Position;
  int length = 0;
};

// CSI, a number and the final; the number left out when it is 1.
int CountedLength(int count) {
  return count == 1 ? 3 : 3 + DecimalLength(count);
}

// The length of the CUP MoveTo would send.
int PositionLength(int column, int row) {
  int length = 3;  // CSI and the final
  if (row != 1) length += DecimalLength(row);
  if (column != 1) length += 1 + DecimalLength(column);
  return length;
}

// The shortest of the moves above from (from_column, from_row) to (column,
// row); a place of 0 is not known, and only a CUP starts from anywhere.
Move CheapestMoveFrom(const Render& render, int from_column, int from_row, int column, int row) {
  Move best{Motion::Position, PositionLength(column, row)};
  auto consider = [&](Motion motion, int length) {
    if (length < best.length) best = {motion, length};
  };
  if (from_column == 0 || from_row == 0) return best;
  const int down = row - from_row;
  if (down == 0) {
    if (column == 1) consider(Motion::ReturnOnly, 1);
    consider(Motion::Column, CountedLength(column));
    if (column > from_column) consider(Motion::Forward, CountedLength(column - from_column));
  } else if (column == from_column) {
    consider(Motion::Row, CountedLength(row));
  }
  if (down > 0 && row <= render.model.rows) {
    if (column == 1) consider(Motion::ReturnDown, 1 + down);
    consider(Motion::DownThenColumn, down + CountedLength(column));
  }
  return best;
}

// The shortest move from where the shadow knows the cursor stands.
Move CheapestMove(const Render& render, int column, int row) {
  return CheapestMoveFrom(render, render.shadow.cursor_column, render.shadow.cursor_row, column,
                          row);
}

int MoveLength(const Render& render, int column, int row) {
  return CheapestMove(render, column, row).length;
}

void PutCounted(Render& render, int count, char final) {
  render.out.Put(sequence::kCsi);
  if (count != 1) render.out.PutNumber(count);
  render.out.Put(final);
}

void PutLineFeeds(Render& render, int count) {
  for (int i = 0; i < count; ++i) render.out.Put(sequence::kLineFeed);
}

void SendMove(Render& render, const Move& move, int column, int row) {
  TerminalShadow& shadow = render.shadow;
  switch (move.motion) {
    case Motion::Position:
      render.out.Put(sequence::kCsi);
      if (row != 1) render.out.PutNumber(row);
      if (column != 1) {
        render.out.Put(sequence::kParameterSeparator);
        render.out.PutNumber(column);
      }
      render.out.Put(sequence::kCursorPositionFinal);
      break;
    case Motion::ReturnOnly:
      render.out.Put(sequence::kCarriageReturn);
      break;
    case Motion::Column:
      PutCounted(render, column, sequence::kCursorColumnFinal);
      break;
    case Motion::Forward:
      PutCounted(render, column - shadow.cursor_column, sequence::kCursorForwardFinal);
      break;
    case Motion::Row:
      PutCounted(render, row, sequence::kCursorRowFinal);
      break;
    case Motion::ReturnDown:
      render.out.Put(sequence::kCarriageReturn);
      PutLineFeeds(render, row - shadow.cursor_row);
      shadow.text_heard_last = false;
      break;
    case Motion::DownThenColumn:
      PutLineFeeds(render, row - shadow.cursor_row);
      PutCounted(render, column, sequence::kCursorColumnFinal);
      shadow.text_heard_last = false;
      break;
  }
  shadow.cursor_column = column;
  shadow.cursor_row = row;
}

// Box pieces, blocks and shapes (U+2500 to U+25FF): the glyphs a terminal that
// draws ambiguous-width characters two cells wide breaks the frames with.
bool SentAsAscii(const RenderOptions& options, std::uint8_t code) {
  if (!options.utf8) return true;
  return options.box_glyphs_as_ascii && Utf8OfGlyph(code).box_piece;
}

// The byte the terminal's line drawing draws a box piece with, where the piece
// is not sent in UTF-8 and the terminal has one; 0 otherwise.
char LineDrawingByte(const RenderOptions& options, std::uint8_t code) {
  if (options.line_drawing.switch_by == LineDrawingSwitch::None) return 0;
  const char piece = DecLineDrawingOf(code);
  return piece == 0 ? 0 : options.line_drawing.byte_of[static_cast<unsigned char>(piece)];
}

// A glyph in the line-drawing set is never printed again to move the cursor
// (BridgeGap): the switch around it would cost more than the move.
constexpr int kLineDrawingGlyphLength = kMaxCellBytes;

// Where the console's font lacks the glyph: its near glyph, or its stand-in.
int FontGlyphLength(const RenderOptions& options, std::uint8_t code) {
  switch (options.font.by_code[code]) {
    case FontGlyph::AsItself:
      break;
    case FontGlyph::AsNearGlyph: {
      char near[4];
      return static_cast<int>(NearGlyphUtf8(code, near));
    }
    case FontGlyph::AsAsciiStandIn:
      return 1;
  }
  return Utf8OfGlyph(code).length;
}

int GlyphLength(const Render& render, std::uint8_t code) {
  if (SentAsAscii(render.options, code)) {
    return LineDrawingByte(render.options, code) != 0 ? kLineDrawingGlyphLength : 1;
  }
  if (render.options.font.known) return FontGlyphLength(render.options, code);
  return Utf8OfGlyph(code).length;
}

// A glyph the console's font lacks, sent as its near glyph or stand-in; false
// for one the font has.
bool PutFontStandIn(Render& render, std::uint8_t code) {
  switch (render.options.font.by_code[code]) {
    case FontGlyph::AsItself:
      return false;
    case FontGlyph::AsNearGlyph: {
      char near[4];
      render.out.Put({near, NearGlyphUtf8(code, near)});
      return true;
    }
    case FontGlyph::AsAsciiStandIn:
      render.out.Put(Cp437ToAscii(code));
      return true;
  }
  return false;
}

void EnterLineDrawing(Render& render) {
  TerminalShadow& shadow = render.shadow;
  if (shadow.line_drawing_on) return;
  if (render.options.line_drawing.switch_by == LineDrawingSwitch::DesignateG0) {
    render.out.Put(sequence::kLineDrawingG0On);
  } else {
    if (!shadow.line_drawing_ready) render.out.Put(sequence::kLineDrawingG1Set);
    shadow.line_drawing_ready = true;
    render.out.Put(sequence::kShiftOut);
  }
  shadow.line_drawing_on = true;
}

void LeaveLineDrawing(Render& render) {
  if (!render.shadow.line_drawing_on) return;
  render.out.Put(render.options.line_drawing.switch_by == LineDrawingSwitch::DesignateG0
                     ? sequence::kLineDrawingG0Off
                     : sequence::kShiftIn);
  render.shadow.line_drawing_on = false;
}

void PutGlyph(Render& render, std::uint8_t code) {
  if (!SentAsAscii(render.options, code)) {
    LeaveLineDrawing(render);
    if (render.options.font.known && PutFontStandIn(render, code)) return;
    render.out.PutGlyph(Utf8OfGlyph(code));
    return;
  }
  if (const char drawn = LineDrawingByte(render.options, code); drawn != 0) {
    EnterLineDrawing(render);
    render.out.Put(drawn);
    return;
  }
  LeaveLineDrawing(render);
  render.out.Put(Cp437ToAscii(code));
}

// A cell the terminal shows as the model holds it, in the colours the terminal
// would write it in now: printing it again changes nothing on the screen.
bool Reprintable(const Render& render, int column, int row) {
  const Cell shown = ShadowCellAt(render.shadow, column, row);
  if (!shown.known || !LooksSame(Shown(render, render.model.At(column, row)), shown)) {
    return false;
  }
  const TerminalShadow& shadow = render.shadow;
  return render.options.colour_mode == ColourMode::None ||
         (shadow.colours_known && shadow.paper == shown.paper &&
          (shown.glyph == kBlank || shadow.ink == shown.ink));
}

// Moves right along the cursor's row by printing the cells in between again, when
// they are reprintable and their glyphs are shorter than the cursor move.
bool BridgeGap(Render& render, int column, int row) {
  TerminalShadow& shadow = render.shadow;
  if (shadow.cursor_row != row || shadow.cursor_column == 0 || shadow.cursor_column >= column) {
    return false;
  }
  const int move_length = MoveLength(render, column, row);
  // Every glyph takes at least a byte.
  if (column - shadow.cursor_column >= move_length) return false;
  int length = 0;
  for (int c = shadow.cursor_column; c < column; ++c) {
    if (!Reprintable(render, c, row)) return false;
    length += GlyphLength(render, ShadowCellAt(shadow, c, row).glyph);
    if (length >= move_length) return false;
  }
  for (int c = shadow.cursor_column; c < column; ++c) {
    PutGlyph(render, ShadowCellAt(shadow, c, row).glyph);
    shadow.text_heard_last = IsText(ShadowCellAt(shadow, c, row));
    shadow.key_echo_awaited = false;
  }
  shadow.cursor_column = column;
  return true;
}

// The cheapest move to the place from where the cursor is known to stand (a
// CUP, with the parameters that are 1 left out, when it is not known); or the
// cells up to the place printed again, when that is shorter.
void MoveTo(Render& render, int column, int row) {
  if (CursorKnownAt(render.shadow, column, row)) return;
  if (BridgeGap(render, column, row)) return;
  SendMove(render, CheapestMove(render, column, row), column, row);
}

// One SGR with only what changed, or SGR 0 and what is not the default when that
// is shorter.
[[gnu::noinline]] void SendColours(Render& render, Colour ink, Colour paper) {
  const ColourMode mode = render.options.colour_mode;
  TerminalShadow& shadow = render.shadow;

  Parameters reset;
  reset.Add(sequence::kResetParameter);
  if (ink != kDefaultColour) AddInk(reset, ink, mode);
  if (paper != kDefaultColour) AddPaper(reset, paper, mode);

  Parameters changes;
  if (shadow.colours_known) {
    if (IntensityToReset(render.options, shadow.ink, ink)) {
      changes.Add(sequence::kNormalIntensityParameter);
    }
    if (shadow.ink != ink) AddInk(changes, ink, mode);
    if (shadow.paper != paper) AddPaper(changes, paper, mode);
  }
  const bool use_changes = shadow.colours_known && changes.length <= reset.length;

  render.out.Put(sequence::kCsi);
  render.out.Put(use_changes ? changes.View() : reset.View());
  render.out.Put(sequence::kGraphicRenditionFinal);
  shadow.ink = ink;
  shadow.paper = paper;
  shadow.colours_known = true;
}

// The colours for the next cell: nothing at all without colour codes, nor when
// they are in force already (most cells).
void SetColours(Render& render, Colour ink, Colour paper) {
  if (render.options.colour_mode == ColourMode::None) return;
  const TerminalShadow& shadow = render.shadow;
  if (shadow.colours_known && shadow.ink == ink && shadow.paper == paper) return;
  SendColours(render, ink, paper);
}

// Sets the blank's paper, keeping the ink in force: a blank shows no ink.
void SetColoursForBlank(Render& render, const Cell& blank) {
  const TerminalShadow& shadow = render.shadow;
  SetColours(render, shadow.colours_known ? shadow.ink : kDefaultColour, blank.paper);
}

// Sets the paper of the cells an erase makes, and a plain ink where the one in
// force is not.
void SetColoursForErase(Render& render, const Cell& blank) {
  SetColours(render, EraseInk(render.shadow, blank), blank.paper);
}

// The cell as the terminal holds it once written in the colours now in force.
Cell AsWritten(const Render& render, const Cell& cell) {
  return {cell.glyph, render.shadow.ink, cell.paper, cell.known};
}

void WriteCell(Render& render, int column, int row, const Cell& cell) {
  // Most cells follow the one written before: no move, and no call to find that out.
  if (!CursorKnownAt(render.shadow, column, row)) MoveTo(render, column, row);
  if (cell.glyph == kBlank) {
    SetColoursForBlank(render, cell);
  } else {
    SetColours(render, cell.ink, cell.paper);
  }
  PutGlyph(render, cell.glyph);
  render.shadow.text_heard_last = IsText(cell);
  render.shadow.key_echo_awaited = false;
  SetShadowCell(render.shadow, column, row, cell.glyph == kBlank ? AsWritten(render, cell) : cell);
  if (column < render.model.columns) {
    render.shadow.cursor_column = column + 1;
  } else {
    // Without auto-wrap the cursor stays on the last column, and terminals
    // disagree about where the next character would go from there.
    render.shadow.cursor_column = 0;
    render.shadow.cursor_row = 0;
  }
}

// The erased cells show `blank`, in the ink in force.
void MarkErased(Render& render, int first_column, int last_column, int row, const Cell& blank) {
  const Cell erased = AsWritten(render, blank);
  TerminalShadow& shadow = render.shadow;
  if (last_column >= render.model.columns) {
    ShortenShadowTail(shadow, row, first_column);
    shadow.tails[row - 1] = {static_cast<std::int16_t>(first_column), erased};
    return;
  }
  for (int column = first_column; column <= last_column; ++column) {
    SetShadowCell(shadow, column, row, erased);
  }
}

void EraseLineTail(Render& render, int column, int row, const Cell& blank) {
  MoveTo(render, column, row);
  SetColoursForErase(render, blank);
  render.out.Put(sequence::kEraseLineTail);
  MarkErased(render, column, render.model.columns, row, blank);
}

void EraseCharacters(Render& render, int column, int row, int count, const Cell& blank) {
  MoveTo(render, column, row);
  SetColoursForErase(render, blank);
  render.out.Put(sequence::kCsi);
  render.out.PutNumber(count);
  render.out.Put(sequence::kEraseCharactersFinal);
  MarkErased(render, column, column + count - 1, row, blank);
}

// A screen erased in the terminal's own colours is erased in both, ink included:
// the Linux console keeps the ink in force in every erased cell and draws its
// cursor in the ink of the cell under it, so the screen given back at the end
// is the console's own, cursor and all.
void EraseScreen(Render& render, const Cell& blank) {
  if (blank.ink == kDefaultColour && blank.paper == kDefaultColour) {
    SetColours(render, kDefaultColour, kDefaultColour);
  } else {
    SetColoursForErase(render, blank);
  }
  render.out.Put(sequence::kEraseScreen);
  for (int row = 1; row <= render.model.rows; ++row) {
    MarkErased(render, 1, render.model.columns, row, blank);
  }
}

// ============================================================================
// The steps of a render
// ============================================================================

void SoundBells(Render& render) {
  const int bells = render.model.pending_bells < kMaxBellsPerRender ? render.model.pending_bells
                                                                    : kMaxBellsPerRender;
  for (int i = 0; i < bells; ++i) render.out.Put(sequence::kBell);
  render.model.pending_bells = 0;
}

// The model's scrolls happen on the terminal too, so that what the program never
// drew (the screen it took over) moves up with the rest. The terminal fills the
// new rows its own way, so they become unknown and are painted cell by cell.
void ReplayScrolls(Render& render) {
  const int rows = render.model.rows;
  const int scrolls = render.model.pending_scrolls < rows ? render.model.pending_scrolls : rows;
  render.model.pending_scrolls = 0;
  if (scrolls == 0) return;
  TerminalShadow& shadow = render.shadow;
  if (shadow.cursor_row != rows) MoveTo(render, 1, rows);
  for (int i = 0; i < scrolls; ++i) render.out.Put(sequence::kLineFeed);
  shadow.text_heard_last = false;
  for (int row = 1; row <= rows; ++row) {
    if (row + scrolls <= rows) {
      const RowTail& below = shadow.tails[row + scrolls - 1];
      std::copy_n(shadow.cells[row + scrolls - 1], below.from - 1, shadow.cells[row - 1]);
      shadow.tails[row - 1] = below;
    } else {
      shadow.tails[row - 1] = {1, Cell{}};
    }
  }
  // Forgotten rows move up too; the rows that came in are dirty in the model.
  if (shadow.rescan_from_row > 0) {
    shadow.rescan_from_row =
        shadow.rescan_from_row > scrolls ? shadow.rescan_from_row - scrolls : 1;
  }
  // A terminal that turns LF into CR LF leaves the cursor in column 1.
  shadow.cursor_column = 0;
  shadow.cursor_row = rows;
}

// The columns of a row a render compares: a forgotten row in full, any other
// only where the model changed it. first > last when there is none.
struct ColumnSpan {
  int first = 1;
  int last = 0;
};

ColumnSpan ColumnsToCompare(const Render& render, int row) {
  if (render.shadow.rescan_from_row > 0 && row >= render.shadow.rescan_from_row) {
    return {1, render.model.columns};
  }
  const DirtySpan& dirty = render.model.DirtyIn(row);
  if (dirty.first_column == 0) return {};
  return {dirty.first_column, dirty.last_column};
}

// Only a screen changed everywhere (a clear, or one the shadow forgot) can be
// erased whole; anywhere else some cell is known to show already.
bool WholeScreenChanged(const Render& render) {
  if (render.shadow.rescan_from_row == 1) return true;
  for (int row = 1; row <= render.model.rows; ++row) {
    const DirtySpan& dirty = render.model.DirtyIn(row);
    if (dirty.first_column != 1 || dirty.last_column != render.model.columns) return false;
  }
  return true;
}

// Erasing the whole screen pays when every row ends in blanks of one erasable
// paper and enough cells are not shown yet; the rows' other cells are then sent
// over the erased screen. Sets `blank` to the cell the erase makes.
bool WholeScreenErasable(const Render& render, Cell& blank) {
  if (!WholeScreenChanged(render)) return false;
  const int columns = render.model.columns;
  blank = Shown(render, render.model.At(columns, 1));
  if (!IsErasable(blank, render.options)) return false;
  for (int row = 1; row <= render.model.rows; ++row) {
    if (!LooksSame(Shown(render, render.model.At(columns, row)), blank)) return false;
  }
  int blanks = 0;
  for (int row = 1; row <= render.model.rows; ++row) {
    blanks += CountToSend(render, row, 1, columns, kMinBlanksForEraseScreen);
    if (blanks >= kMinBlanksForEraseScreen) return true;
  }
  return false;
}

// Blanks like `blank` from `column` on: how many in a row, and how many printing
// them would take: up to the last one the terminal does not show yet, the ones
// between printed again.
struct BlankRun {
  int length = 0;
  int to_print = 0;
};

// The cells from `first` to the last one up to `last` that needs sending; 0 for none.
int SpanToSend(const Render& render, int row, int first, int last) {
  const int uniform = UniformFrom(render, row);
  if (last >= uniform && NeedsSending(render, std::max(first, uniform), row)) {
    return last - first + 1;
  }
  for (int column = std::min(last, uniform - 1); column >= first; --column) {
    if (NeedsSending(render, column, row)) return column - first + 1;
  }
  return 0;
}

BlankRun ErasableRun(const Render& render, int column, int row, const Cell& blank) {
  const int columns = render.model.columns;
  const int model_from = render.model.TailOf(row).from;
  int c = column;
  while (c <= columns && c < model_from &&
         LooksSame(Shown(render, render.model.At(c, row)), blank)) {
    ++c;
  }
  if (c >= model_from && c <= columns &&
      LooksSame(Shown(render, render.model.TailOf(row).cell), blank)) {
    c = columns + 1;
  }
  BlankRun run;
  run.length = c - column;
  run.to_print = SpanToSend(render, row, column, c - 1);
  return run;
}

// An ECH of the blanks up to the last one to send leaves the cursor where they
// start. It pays when it, and the move on to the row's next cell to send, cost
// less than printing them. With nothing more to send on the row no move is needed here: the
// next row's move costs the same from either place.
bool EraseCharactersPays(const Render& render, int column, int row, const BlankRun& run,
                         int last) {
  int cost = 3 + DecimalLength(run.to_print);  // CSI, the count and the final
  const int next = NextToSend(render, row, column + run.to_print, last);
  if (next <= last) cost += CheapestMoveFrom(render, column, row, next, row).length;
  return cost < run.to_print;
}

// ============================================================================
// Lines of text
// ============================================================================
//
// A screen reader speaks what is written, in the order it is written, and a
// cursor move inside a line splits what it hears: "11)" with only its second
// digit sent is heard as "1)", and counts with the gaps between them jumped
// over run together into one number. So a line of text that changed goes out
// whole, from its first character to its last, the unchanged cells and the
// blanks inside it printed again. Frames, blank areas and unchanged lines are
// still skipped.

// The stretch of a row's compared span that a column stands in, between two
// cells that end a line (or the span's ends), and the line of text in it: its
// first and last text cell, first > last for none.
struct TextStretch {
  int first = 1;
  int last = 0;
  int line_first = 1;
  int line_last = 0;

  bool InLine(int column) const { return column >= line_first && column <= line_last; }
};

TextStretch StretchAround(const Render& render, int row, int column, ColumnSpan span) {
  const ScreenModel& model = render.model;
  TextStretch stretch;
  stretch.first = column;
  while (stretch.first > span.first && !EndsLine(model.At(stretch.first - 1, row))) {
    --stretch.first;
  }
  stretch.last = column;
  // From the model's tail on every cell is alike: one look tells for all of them.
  const int tail_from = model.TailOf(row).from;
  while (stretch.last < span.last && !EndsLine(model.At(stretch.last + 1, row))) {
    if (stretch.last + 1 >= tail_from && !IsText(model.TailOf(row).cell)) {
      stretch.last = span.last;
      break;
    }
    ++stretch.last;
  }
  for (int c = stretch.first; c <= stretch.last && c < tail_from; ++c) {
    if (!IsText(model.At(c, row))) continue;
    if (stretch.line_first > stretch.line_last) stretch.line_first = c;
    stretch.line_last = c;
  }
  if (stretch.last >= tail_from && IsText(model.TailOf(row).cell)) {
    if (stretch.line_first > stretch.line_last) stretch.line_first = std::max(stretch.first, tail_from);
    stretch.line_last = stretch.last;
  }
  return stretch;
}

// The most a colour change takes: CSI, the parameters and the final.
constexpr std::size_t kMaxColourBytes = 2 + sizeof(Parameters::text) + 1;
// The most a glyph takes in UTF-8.
constexpr std::size_t kMaxGlyphBytes = 3;
// The most a switch to or from the terminal's line drawing takes (its G1
// designated, then SO).
constexpr std::size_t kMaxLineDrawingSwitchBytes = 6;

// The most a line's cells can take: a glyph each, a colour change where a
// cell's colours differ from those before it, and the moves to its start, by
// way of the blank that may set it apart (BlankToWriteFirst), in its colours.
std::size_t LineBytesAtMost(const Render& render, int row, int first, int last) {
  // A glyph of the line that goes in the terminal's line drawing switches to it
  // and back.
  const std::size_t glyph_bytes =
      kMaxGlyphBytes + (render.options.line_drawing.switch_by == LineDrawingSwitch::None
                            ? 0
                            : 2 * kMaxLineDrawingSwitchBytes);
  std::size_t bytes = 2 * kMaxMoveBytes + 2 * (kMaxColourBytes + glyph_bytes);
  Cell before = render.model.At(first, row);
  for (int column = first + 1; column <= last; ++column) {
    const Cell cell = render.model.At(column, row);
    bytes += glyph_bytes;
    if (cell.ink != before.ink || cell.paper != before.paper) bytes += kMaxColourBytes;
    before = cell;
  }
  return bytes;
}

// A line longer than any render could hold after its preamble is sent as its
// changed cells instead, so that every render makes headway.
bool LineFitsOneRender(const Render& render, std::size_t bytes) {
  return bytes + kMaxPreambleBytes + kMaxMoveBytes <= render.out.capacity;
}

// A reader runs what it hears after a cursor move on with the text it heard
// before it ("40" and "39" heard as "4039"), and takes the first character
// after a key for the key's echo, spoken on its own ("11" heard as "one 1"
// after the key 1). A line the cursor must move to then goes out after a blank
// before it, on its row in its paper: the one just before it, or the one before
// the frame's side that stands there. One byte, or four with the move past the
// side, and the screen does not change. Returns the blank's column, or `first`.
int BlankToWriteFirst(const Render& render, int row, int first) {
  const TerminalShadow& shadow = render.shadow;
  if (CursorKnownAt(shadow, first, row)) return first;
  if (!shadow.key_echo_awaited) {
    if (!shadow.text_heard_last) return first;
    // A line feed on the way is heard as a break already.
    const Motion motion = CheapestMove(render, first, row).motion;
    if (motion == Motion::ReturnDown || motion == Motion::DownThenColumn) return first;
  }
  const Colour paper = Shown(render, render.model.At(first, row)).paper;
  for (int column = first - 1; column >= 1; --column) {
    const Cell cell = Shown(render, render.model.At(column, row));
    if (!cell.known) break;
    if (cell.glyph == kBlank) return cell.paper == paper ? column : first;
    if (!IsLinePiece(cell.glyph)) break;
  }
  return first;
}

// Every cell of the line, left to right, after the blank that sets it apart
// where one is needed: the move to its first cell, then no move at all. False,
// having sent nothing, when the output has no room for its `most` bytes.
bool WriteLine(Render& render, int row, int first, int last, std::size_t most) {
  if (render.out.Room() < most) return false;
  if (const int blank = BlankToWriteFirst(render, row, first); blank < first) {
    WriteCell(render, blank, row, Shown(render, render.model.At(blank, row)));
  }
  for (int column = first; column <= last; ++column) {
    WriteCell(render, column, row, Shown(render, render.model.At(column, row)));
  }
  return true;
}

// Sends the changed cells among the row's `span`, left to right, each line of
// text that holds one whole; false when the output has no room left, so the
// rest waits for the next render (the row stays dirty).
bool RenderRow(Render& render, int row, ColumnSpan span) {
  const int columns = render.model.columns;
  TextStretch stretch;
  for (int column = NextToSend(render, row, span.first, span.last); column <= span.last;
       column = NextToSend(render, row, column, span.last)) {
    if (render.out.Room() < kMaxCellBytes + kMaxMoveBytes + kMaxLineDrawingOffBytes) return false;
    const Cell wanted = Shown(render, render.model.At(column, row));
    if (column > stretch.last && !EndsLine(render.model.At(column, row))) {
      stretch = StretchAround(render, row, column, span);
    }
    if (stretch.InLine(column)) {
      const std::size_t most =
          LineBytesAtMost(render, row, stretch.line_first, stretch.line_last);
      if (LineFitsOneRender(render, most)) {
        if (!WriteLine(render, row, stretch.line_first, stretch.line_last, most)) return false;
        column = stretch.line_last + 1;
        continue;
      }
    }
    if (IsErasable(wanted, render.options)) {
      const BlankRun run = ErasableRun(render, column, row, wanted);
      if (column + run.length > columns && run.to_print >= kMinBlanksForEraseLine) {
        EraseLineTail(render, column, row, wanted);
        return true;
      }
      if (EraseCharactersPays(render, column, row, run, span.last)) {
        EraseCharacters(render, column, row, run.to_print, wanted);
        column += run.to_print;
        continue;
      }
    }
    WriteCell(render, column, row, wanted);
    ++column;
  }
  return true;
}

// The first row a render must look at, or 0 when nothing changed.
int FirstRowToCompare(const Render& render) {
  const int dirty = render.model.dirty_first_row;
  const int forgotten = render.shadow.rescan_from_row;
  if (dirty == 0) return forgotten;
  return forgotten == 0 || dirty < forgotten ? dirty : forgotten;
}

int LastRowToCompare(const Render& render) {
  return render.shadow.rescan_from_row > 0 ? render.model.rows : render.model.dirty_last_row;
}

void RenderCells(Render& render, bool place_cursor) {
  const int first_row = FirstRowToCompare(render);
  if (first_row > 0) {
    const int last_row = LastRowToCompare(render);
    int row = first_row;
    Cell blank{};
    // The erase leaves the rows' blank ends as the model holds them; what else
    // they hold is sent below.
    if (WholeScreenErasable(render, blank)) EraseScreen(render, blank);
    while (row <= last_row && RenderRow(render, row, ColumnsToCompare(render, row))) ++row;
    // Rows before `row` are sent; from `row` on they wait for the next render.
    ModelMarkClean(render.model, first_row, row - 1);
    TerminalShadow& shadow = render.shadow;
    if (shadow.rescan_from_row > 0 && row > shadow.rescan_from_row) {
      shadow.rescan_from_row = row > last_row ? 0 : row;
    }
  }
  if (place_cursor) MoveTo(render, render.model.cursor_column, render.model.cursor_row);
}

// The shadow follows the model's size; a different size means the terminal's
// contents are not known any more.
void MatchShadowSize(const ScreenModel& model, TerminalShadow& shadow) {
  if (shadow.columns == model.columns && shadow.rows == model.rows) return;
  ResetShadow(shadow, model.columns, model.rows);
}

}  // namespace

void ResetShadow(TerminalShadow& shadow, int columns, int rows) {
  shadow.columns = columns < 1 ? 1 : (columns > kMaxColumns ? kMaxColumns : columns);
  shadow.rows = rows < 1 ? 1 : (rows > kMaxRows ? kMaxRows : rows);
  ForgetShadow(shadow);
}

// Cells beyond the shadow's size are never read; a larger size resets them first.
void ForgetShadow(TerminalShadow& shadow) {
  shadow.cursor_column = 0;
  shadow.cursor_row = 0;
  shadow.ink = kDefaultColour;
  shadow.paper = kDefaultColour;
  shadow.colours_known = false;
  shadow.line_drawing_on = false;
  shadow.line_drawing_ready = false;
  shadow.text_heard_last = false;
  shadow.key_echo_awaited = false;
  shadow.rescan_from_row = 1;
  std::fill_n(shadow.tails, shadow.rows, RowTail{1, Cell{}});
}

void NoteKeyTyped(TerminalShadow& shadow) {
  shadow.key_echo_awaited = true;
}

std::size_t RenderChanges(ScreenModel& model, TerminalShadow& shadow, const RenderOptions& options,
                          bool place_cursor, char* out, std::size_t capacity) {
  if (capacity < kMinRenderBufferSize) return 0;
  MatchShadowSize(model, shadow);
  Render render{model, shadow, options, {out, capacity}, ShownAsIs(options)};
  SoundBells(render);
  ReplayScrolls(render);
  RenderCells(render, place_cursor);
  LeaveLineDrawing(render);
  return render.out.length;
}

std::size_t RenderRepaint(ScreenModel& model, TerminalShadow& shadow, const RenderOptions& options,
                          char* out, std::size_t capacity) {
  if (capacity < kMinRenderBufferSize) return 0;
  MatchShadowSize(model, shadow);
  ForgetShadow(shadow);
  Render render{model, shadow, options, {out, capacity}, ShownAsIs(options)};
  SoundBells(render);
  // The erase below removes what the scrolls would have moved.
  model.pending_scrolls = 0;
  EraseScreen(render, {kBlank, kDefaultColour, kDefaultColour, true});
  RenderCells(render, true);
  LeaveLineDrawing(render);
  return render.out.length;
}

}  // namespace keldra
