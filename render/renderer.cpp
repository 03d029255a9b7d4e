// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Keldra Project Team
// The renderer: the difference between the screen model and the terminal's shadow,
// in reading order and in as few bytes as that allows.
//
// Rows go out top to bottom and each row left to right, and a line of text that
// changed goes out whole, so that a screen reader hears it as a person reads it.
// Each cell goes out in its own colours; the terminal's wrap is never used.
// This file compares the model with the shadow and walks the rows; the cursor's
// moves and the erases are in renderer_moves.cpp, the colours' SGR in
// renderer_colours.cpp and the glyphs' bytes in renderer_glyphs.cpp, with what
// they share in renderer_parts.h.

#include "render/renderer.h"

#include <algorithm>
#include <cstdint>
#include <initializer_list>

#include "render/renderer_parts.h"

namespace keldra {

namespace renderer_parts {

static_assert(kRenderBufferSize >= kWorstRenderBytes, "a full screen must fit one render");
static_assert(kMinRenderBufferSize >=
                  kMaxPreambleBytes + kMaxMoveBytes + kMaxLineDrawingOffBytes + kMaxCellBytes,
              "the smallest buffer holds the preamble, one cell and the final move");

// ============================================================================
// The comparison
// ============================================================================

namespace {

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

}  // namespace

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

namespace {

// ============================================================================
// Writing a cell
// ============================================================================

// The cell at its place: the move there when the cursor is not known to stand
// there already, its colours, its glyph; the shadow follows.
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

}  // namespace renderer_parts

using renderer_parts::EraseScreen;
using renderer_parts::kBlank;
using renderer_parts::LeaveLineDrawing;
using renderer_parts::MatchShadowSize;
using renderer_parts::Render;
using renderer_parts::RenderCells;
using renderer_parts::ReplayScrolls;
using renderer_parts::ShownAsIs;
using renderer_parts::SoundBells;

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
