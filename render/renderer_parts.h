// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Keldra Project Team
// What the renderer's parts share: one render's state, its output, the sizes
// every part plans with, and the small steps the comparison and the writing of
// cells take on every cell, kept inline here so that they stay as cheap as
// they are in one file.
//
//   renderer.cpp          the difference: rows in reading order, lines of text,
//                         the render's steps and the entry points
//   renderer_colours.cpp  the PC colours as SGR (16, 256 or 24-bit colour,
//                         bright from bold), each change in its shortest form
//   renderer_moves.cpp    the cursor's cheapest move, erases and when they pay
//   renderer_glyphs.cpp   glyphs as the terminal draws them: UTF-8, ASCII
//                         stand-ins, the terminal's line drawing, the font's own
//
// Only the renderer's own files include this.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "base/code_page_437.h"
#include "base/colour.h"
#include "base/decimal.h"
#include "render/renderer.h"
#include "render/screen_model.h"
#include "terminal/escape_sequences.h"
#include "terminal/terminal_caps.h"

namespace keldra::renderer_parts {

// ============================================================================
// Sizes
// ============================================================================

// One cell at worst: a cursor move with two three-digit parameters (10 bytes), a
// colour change that resets and sets both colours in RGB (38 bytes), a switch to
// or from the line-drawing set (6 at most), a glyph (3).
inline constexpr std::size_t kMaxCellBytes = 64;
// The final cursor move, or the move to the last row before the scrolls.
inline constexpr std::size_t kMaxMoveBytes = 16;
// The switch back from the line-drawing set at a render's end.
inline constexpr std::size_t kMaxLineDrawingOffBytes = 3;
// Beeps asked for together sound as one on most terminals; a few are enough.
inline constexpr int kMaxBellsPerRender = 8;
// Bells, the scrolls (a move and one LF each), and an erase with its colour change.
inline constexpr std::size_t kMaxPreambleBytes =
    kMaxBellsPerRender + kMaxMoveBytes + kMaxRows + kMaxCellBytes;
inline constexpr std::size_t kWorstRenderBytes =
    kMaxPreambleBytes + static_cast<std::size_t>(kMaxRows) * kMaxColumns * kMaxCellBytes +
    kMaxMoveBytes + kMaxLineDrawingOffBytes;

// Erasing to the end of a row or the whole screen pays once the blanks it
// replaces cost more than the sequence (three bytes); an ECH is weighed with the
// move after it (EraseCharactersPays).
inline constexpr int kMinBlanksForEraseLine = 4;
inline constexpr int kMinBlanksForEraseScreen = 4;

inline constexpr std::uint8_t kBlank = ' ';

// The parameters of one SGR at most.
inline constexpr std::size_t kMaxColourParameterBytes = 48;
// The most a colour change takes: CSI, the parameters and the final.
inline constexpr std::size_t kMaxColourBytes = 2 + kMaxColourParameterBytes + 1;
// The most a glyph takes in UTF-8.
inline constexpr std::size_t kMaxGlyphBytes = 3;
// The most a switch to or from the terminal's line drawing takes (its G1
// designated, then SO).
inline constexpr std::size_t kMaxLineDrawingSwitchBytes = 6;

// The line-drawing pieces of code page 437 (0xB3 to 0xDA): a frame's sides and
// corners, and rules. A line of text ends at them: the frame's side beside a
// question's statement is not part of what is read.
inline bool IsLinePiece(std::uint8_t glyph) {
  return glyph >= 0xB3 && glyph <= 0xDA;
}

// A line of text stops at a line-drawing piece and at a cell the program never
// drew, which nothing can be sent for.
inline bool EndsLine(const Cell& cell) {
  return !cell.known || IsLinePiece(cell.glyph);
}

inline bool IsText(const Cell& cell) {
  return cell.known && cell.glyph != kBlank && !IsLinePiece(cell.glyph);
}

// ============================================================================
// Output
// ============================================================================

// Writes `value` in decimal through `put`.
template <typename Put>
inline void PutDecimal(int value, Put put) {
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

inline bool CursorKnownAt(const TerminalShadow& shadow, int column, int row) {
  return shadow.cursor_column == column && shadow.cursor_row == row;
}

// A cell as the terminal will show it: without colour codes it shows the
// terminal's own colours whatever the model says.
inline Cell Shown(const Cell& cell, const RenderOptions& options) {
  if (options.colour_mode == ColourMode::None) {
    return {cell.glyph, kDefaultColour, kDefaultColour, cell.known};
  }
  return cell;
}

// With colour codes Shown changes nothing; that is the common case, and every
// compared cell goes through here.
inline bool ShownAsIs(const RenderOptions& options) {
  return options.colour_mode != ColourMode::None;
}

inline Cell Shown(const Render& render, const Cell& cell) {
  return render.shown_as_is ? cell : Shown(cell, render.options);
}

// A blank an erase can make: in the terminal's own paper anywhere, in any paper
// where the terminal erases in the current paper (the erase then sets it first).
// A blank's ink does not show, so any ink will do.
inline bool IsErasable(const Cell& cell, const RenderOptions& options) {
  if (!cell.known || cell.glyph != kBlank) return false;
  return cell.paper == kDefaultColour || options.erase_in_paper ||
         options.colour_mode == ColourMode::None;
}

// The cells where they are stored, for looking at without a copy.
inline const Cell& ModelCellAt(const ScreenModel& model, int column, int row) {
  const RowTail& tail = model.tails[row - 1];
  return column >= tail.from ? tail.cell : model.cells[row - 1][column - 1];
}

inline const Cell& ShadowCellAt(const TerminalShadow& shadow, int column, int row) {
  const RowTail& tail = shadow.tails[row - 1];
  return column >= tail.from ? tail.cell : shadow.cells[row - 1][column - 1];
}

inline void ShortenShadowTail(TerminalShadow& shadow, int row, int column) {
  ShortenRowTail(shadow.tails[row - 1], shadow.cells[row - 1], column);
}

inline void SetShadowCell(TerminalShadow& shadow, int column, int row, const Cell& cell) {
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
inline int UniformFrom(const Render& render, int row) {
  const int model_from = render.model.TailOf(row).from;
  const int shadow_from = render.shadow.tails[row - 1].from;
  return model_from > shadow_from ? model_from : shadow_from;
}

// The model's cell must be sent where the terminal shows `shown`.
inline bool CellNeedsSending(const Render& render, const Cell& model_cell, const Cell& shown) {
  if (render.shown_as_is) return model_cell.known && !LooksSame(shown, model_cell);
  const Cell wanted = Shown(model_cell, render.options);
  return wanted.known && !LooksSame(shown, wanted);
}

inline bool NeedsSending(const Render& render, int column, int row) {
  return CellNeedsSending(render, ModelCellAt(render.model, column, row),
                          ShadowCellAt(render.shadow, column, row));
}

inline int DecimalLength(int value) {
  return value >= 100 ? 3 : (value >= 10 ? 2 : 1);
}

// The cell as the terminal holds it once written in the colours now in force.
inline Cell AsWritten(const Render& render, const Cell& cell) {
  return {cell.glyph, render.shadow.ink, cell.paper, cell.known};
}

// ============================================================================
// Colours (renderer_colours.cpp)
// ============================================================================

// The SGR that puts `ink` and `paper` in force, whatever is in force now.
void SendColours(Render& render, Colour ink, Colour paper);

// Sets the paper of the cells an erase makes, and a plain ink where the one in
// force is not.
void SetColoursForErase(Render& render, const Cell& blank);

// The colours for the next cell: nothing at all without colour codes, nor when
// they are in force already (most cells).
inline void SetColours(Render& render, Colour ink, Colour paper) {
  if (render.options.colour_mode == ColourMode::None) return;
  const TerminalShadow& shadow = render.shadow;
  if (shadow.colours_known && shadow.ink == ink && shadow.paper == paper) return;
  SendColours(render, ink, paper);
}

// Sets the blank's paper, keeping the ink in force: a blank shows no ink.
inline void SetColoursForBlank(Render& render, const Cell& blank) {
  const TerminalShadow& shadow = render.shadow;
  SetColours(render, shadow.colours_known ? shadow.ink : kDefaultColour, blank.paper);
}

// ============================================================================
// Moves and erases (renderer_moves.cpp)
// ============================================================================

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

// The shortest of the moves `Motion` names from (from_column, from_row) to (column,
// row); a place of 0 is not known, and only a CUP starts from anywhere.
Move CheapestMoveFrom(const Render& render, int from_column, int from_row, int column, int row);

// The shortest move from where the shadow knows the cursor stands.
Move CheapestMove(const Render& render, int column, int row);

// The cheapest move to the place from where the cursor is known to stand (a
// CUP, with the parameters that are 1 left out, when it is not known); or the
// cells up to the place printed again, when that is shorter.
void MoveTo(Render& render, int column, int row);

void EraseLineTail(Render& render, int column, int row, const Cell& blank);
void EraseCharacters(Render& render, int column, int row, int count, const Cell& blank);

// A screen erased in the terminal's own colours is erased in both, ink included.
void EraseScreen(Render& render, const Cell& blank);

// Erasing the whole screen pays when every row ends in blanks of one erasable
// paper and enough cells are not shown yet; the rows' other cells are then sent
// over the erased screen. Sets `blank` to the cell the erase makes.
bool WholeScreenErasable(const Render& render, Cell& blank);

// Blanks like `blank` from `column` on: how many in a row, and how many printing
// them would take: up to the last one the terminal does not show yet, the ones
// between printed again.
struct BlankRun {
  int length = 0;
  int to_print = 0;
};

BlankRun ErasableRun(const Render& render, int column, int row, const Cell& blank);

// An ECH of the blanks up to the last one to send leaves the cursor where they
// start, and pays when it and the move on to the row's next cell to send cost
// less than printing them.
bool EraseCharactersPays(const Render& render, int column, int row, const BlankRun& run,
                         int last);

// ============================================================================
// Glyphs (renderer_glyphs.cpp)
// ============================================================================

// The bytes the glyph takes as PutGlyph sends it; a glyph in the terminal's
// line drawing counts as more than any move.
int GlyphLength(const Render& render, std::uint8_t code);

// The glyph in the form this terminal draws it: UTF-8, the console font's near
// glyph or stand-in, a byte of the terminal's line drawing, or ASCII.
void PutGlyph(Render& render, std::uint8_t code);

// Back to the terminal's own character set when its line drawing is on.
void LeaveLineDrawing(Render& render);

// ============================================================================
// The comparison (renderer.cpp)
// ============================================================================

// The first column from `column` to `last` that needs sending, or last + 1.
int NextToSend(const Render& render, int row, int column, int last);

// How many of the row's cells from `first` to `last` need sending, counted up
// to `enough`.
int CountToSend(const Render& render, int row, int first, int last, int enough);

}  // namespace keldra::renderer_parts
