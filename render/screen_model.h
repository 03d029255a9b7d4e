// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Keldra Project Team
// The screen model: what the program has drawn, cell by cell, with no I/O at all.
//
// It applies the console's writing rules (wrap at the last column, scroll at the
// last row, CR, LF, BS, BEL, every other byte shown as its code page 437 glyph).
// The renderer turns the difference between this model and what the terminal
// shows into bytes; the model itself knows nothing of escape sequences. Every
// change is recorded as a dirty span of its row, so that a render compares only
// the cells that may have changed rather than the whole screen.
//
// Each row ends in a tail of cells that are all alike (a clear's blanks, or the
// unknown cells of a fresh model), kept as one cell and the column it starts at:
// a clear costs a row, not its cells, whatever the window's width, and the cells
// beyond the tail's start are not touched until something is written there.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "base/colour.h"

namespace keldra {

inline constexpr int kMaxColumns = 255;
inline constexpr int kMaxRows = 255;

// Plain bytes without default values: the cell arrays below sit in static storage,
// and a constructor filling them would make every page of them resident. All-zero
// bytes (Cell{}) are an unknown cell.
struct Cell {
  std::uint8_t glyph;  // code page 437 code
  Colour ink;          // 0-15 or kDefaultColour
  Colour paper;        // 0-7 or kDefaultColour
  bool known;          // false until the program draws the cell

  bool operator==(const Cell&) const = default;
};

static_assert(sizeof(Cell) == 4, "a cell is compared as one 32-bit word");

// The bits of a cell's word that hold its ink.
inline constexpr std::uint32_t kCellInkBits = std::bit_cast<std::uint32_t>(Cell{0, 0xFF, 0, false});

// Two cells look the same on a screen: the same glyph and paper, and the same ink
// unless the glyph is a blank, whose ink does not show. The cells are compared
// as words, so that the common case (equal or different in the glyph) is one
// comparison; `known` is a bool and so always 0 or 1 in its byte.
inline bool LooksSame(const Cell& a, const Cell& b) {
  const std::uint32_t differing = std::bit_cast<std::uint32_t>(a) ^ std::bit_cast<std::uint32_t>(b);
  return differing == 0 || (a.glyph == ' ' && (differing & ~kCellInkBits) == 0);
}

// The uniform end of a row: every column from `from` on holds `cell`; from is
// columns + 1 for a row with no tail.
struct RowTail {
  std::int16_t from;
  Cell cell;
};

// Gives the tail's cells from its start up to (not including) `column` cells of
// their own in `cells` (the row's cells), so that the tail starts at `column`.
// The model and the renderer's shadow keep their rows this way alike.
void ShortenRowTail(RowTail& tail, Cell* cells, int column);

// The columns of one row that changed since the renderer last looked, first to
// last inclusive; first_column 0 (all-zero bytes) is a row with no change.
struct DirtySpan {
  std::uint8_t first_column;
  std::uint8_t last_column;
};
static_assert(kMaxColumns <= 255, "a dirty span holds a column in one byte");

struct ScreenModel {
  int columns = 80;
  int rows = 25;
  int cursor_column = 1;  // 1-based
  int cursor_row = 1;     // 1-based
  Colour ink = kDefaultColour;
  Colour paper = kDefaultColour;
  // Scrolls made since the renderer last looked; it replays them on the terminal.
  int pending_scrolls = 0;
  // Beeps asked for since the renderer last looked.
  int pending_bells = 0;
  // The rows holding changes since the renderer last looked, first to last; 0 for
  // none. A row in the range may still have no change of its own.
  int dirty_first_row = 0;
  int dirty_last_row = 0;
  DirtySpan dirty[kMaxRows];          // [row - 1]
  RowTail tails[kMaxRows];            // [row - 1]
  Cell cells[kMaxRows][kMaxColumns];  // [row - 1][column - 1], before the row's tail

  Cell At(int column, int row) const {
    const RowTail& tail = tails[row - 1];
    return column >= tail.from ? tail.cell : cells[row - 1][column - 1];
  }
  const RowTail& TailOf(int row) const { return tails[row - 1]; }
  const DirtySpan& DirtyIn(int row) const { return dirty[row - 1]; }
};

// A fresh model of the given size (clamped to the maximum), every cell unknown,
// no change pending, the cursor where the terminal reported it, the terminal's
// default colours. Only the cells of that size are touched.
void ResetModel(ScreenModel& model, int columns, int rows, int cursor_column, int cursor_row);

// The renderer has sent the changes of rows `first_row` to `last_row`: they are no
// longer dirty. Rows outside the range keep their changes.
void ModelMarkClean(ScreenModel& model, int first_row, int last_row);

// The console operations on the model. Positions are 1-based (column, row).
void ModelClearScreen(ScreenModel& model);
void ModelPlaceCursor(ScreenModel& model, int column, int row);
void ModelClearLineTail(ScreenModel& model);
void ModelSetInk(ScreenModel& model, Colour colour);
void ModelSetPaper(ScreenModel& model, Colour colour);
// The console's own colour change, kDefaultColour (the terminal's own) included:
// the start-up colours, and the terminal's colours at the end.
void ModelUseColours(ScreenModel& model, Colour ink, Colour paper);
// One byte by the writing rules.
void ModelWrite(ScreenModel& model, std::uint8_t byte);
// A text by the writing rules, as ModelWrite byte by byte would write it; each
// run of glyphs on one row is stored at once.
void ModelWriteText(ScreenModel& model, const std::uint8_t* bytes, std::size_t length);

}  // namespace keldra
