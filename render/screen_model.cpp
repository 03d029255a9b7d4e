// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Keldra Project Team
// The screen model: the console's writing rules applied to fixed storage.
#include "render/screen_model.h"

#include <algorithm>

namespace keldra {

namespace {

constexpr std::uint8_t kBell = 7;
constexpr std::uint8_t kBackspace = 8;
constexpr std::uint8_t kLineFeed = 10;
constexpr std::uint8_t kCarriageReturn = 13;
constexpr std::uint8_t kBlank = ' ';
constexpr std::uint8_t kInkBits = 0x0F;

// The counters only tell the renderer how much to replay; past these a render
// cannot show more (a full screen of scrolls repaints everything anyway).
constexpr int kMaxPendingScrolls = kMaxRows;
constexpr int kMaxPendingBells = 255;

int Clamp(int value, int low, int high) {
  return value < low ? low : (value > high ? high : value);
}

Cell BlankCell(const ScreenModel& model) {
  return {kBlank, model.ink, model.paper, true};
}

Cell& CellAt(ScreenModel& model, int column, int row) {
  return model.cells[row - 1][column - 1];
}

void MarkDirty(ScreenModel& model, int row, int first_column, int last_column) {
  DirtySpan& span = model.dirty[row - 1];
  if (span.first_column == 0 || first_column < span.first_column) {
    span.first_column = static_cast<std::uint8_t>(first_column);
  }
  if (last_column > span.last_column) span.last_column = static_cast<std::uint8_t>(last_column);
  if (model.dirty_first_row == 0 || row < model.dirty_first_row) model.dirty_first_row = row;
  if (row > model.dirty_last_row) model.dirty_last_row = row;
}

void ShortenTail(ScreenModel& model, int row, int column) {
  ShortenRowTail(model.tails[row - 1], model.cells[row - 1], column);
}

// The row from `first_column` on becomes its tail of blanks.
void BlankRow(ScreenModel& model, int row, int first_column) {
  ShortenTail(model, row, first_column);
  model.tails[row - 1] = {static_cast<std::int16_t>(first_column), BlankCell(model)};
  MarkDirty(model, row, first_column, model.columns);
}

// The changes move up with the rows that hold them; the top row's are lost with it.
void ScrollDirtySpans(ScreenModel& model) {
  for (int row = 1; row < model.rows; ++row) model.dirty[row - 1] = model.dirty[row];
  model.dirty[model.rows - 1] = {};
  if (model.dirty_first_row > 1) --model.dirty_first_row;
  if (model.dirty_last_row > 1) --model.dirty_last_row;
}

// Moving down from the last row: the top row is lost, the rows below move up, and
// the new bottom row is blank in the current colours.
void ScrollUp(ScreenModel& model) {
  for (int row = 1; row < model.rows; ++row) {
    const RowTail& below = model.tails[row];
    std::copy_n(&CellAt(model, 1, row + 1), below.from - 1, &CellAt(model, 1, row));
    model.tails[row - 1] = below;
  }
  ScrollDirtySpans(model);
  BlankRow(model, model.rows, 1);
  if (model.pending_scrolls < kMaxPendingScrolls) ++model.pending_scrolls;
}

void MoveDown(ScreenModel& model) {
  if (model.cursor_row < model.rows) {
    ++model.cursor_row;
  } else {
    ScrollUp(model);
  }
}

// The bytes the writing rules act on rather than show.
bool IsControl(std::uint8_t byte) {
  return byte == kCarriageReturn || byte == kLineFeed || byte == kBackspace || byte == kBell;
}

// How many of the bytes from `bytes` on are glyphs, up to `limit`.
int GlyphRunLength(const std::uint8_t* bytes, int limit) {
  int length = 0;
  while (length < limit && !IsControl(bytes[length])) ++length;
  return length;
}

// `count` glyphs from the cursor on, all on the cursor's row (count is at most
// the columns left), then the cursor past them. A cell that already shows the
// glyph is left as it is, but the whole run is marked dirty, once, changed or
// not: the renderer sends a line of text that changed whole, as far as the
// program wrote it since the last render, so it must know what was written
// again as well as what changed.
void ShowGlyphRun(ScreenModel& model, const std::uint8_t* codes, int count) {
  const int row = model.cursor_row;
  const int first = model.cursor_column;
  RowTail& tail = model.tails[row - 1];
  Cell* cells = model.cells[row - 1];
  for (int i = 0; i < count; ++i) {
    const int column = first + i;
    const Cell cell{codes[i], model.ink, model.paper, true};
    if (LooksSame(column >= tail.from ? tail.cell : cells[column - 1], cell)) continue;
    if (column >= tail.from) {
      // Mostly the cell just left of the tail is written, and nothing is to be filled.
      if (column > tail.from) ShortenRowTail(tail, cells, column);
      tail.from = static_cast<std::int16_t>(column + 1);
    }
    cells[column - 1] = cell;
  }
  if (count > 0) MarkDirty(model, row, first, first + count - 1);
  if (first + count <= model.columns) {
    model.cursor_column = first + count;
  } else {
    model.cursor_column = 1;
    MoveDown(model);
  }
}

}  // namespace

void ShortenRowTail(RowTail& tail, Cell* cells, int column) {
  const int from = tail.from;
  if (from >= column || from < 1) return;  // a tail never starts left of column 1
  std::fill(cells + (from - 1), cells + (column - 1), tail.cell);
  tail.from = static_cast<std::int16_t>(column);
}

void ResetModel(ScreenModel& model, int columns, int rows, int cursor_column, int cursor_row) {
  model.columns = Clamp(columns, 1, kMaxColumns);
  model.rows = Clamp(rows, 1, kMaxRows);
  model.cursor_column = Clamp(cursor_column, 1, model.columns);
  model.cursor_row = Clamp(cursor_row, 1, model.rows);
  model.ink = kDefaultColour;
  model.paper = kDefaultColour;
  model.pending_scrolls = 0;
  model.pending_bells = 0;
  model.dirty_first_row = 0;
  model.dirty_last_row = 0;
  std::fill_n(model.dirty, model.rows, DirtySpan{});
  std::fill_n(model.tails, model.rows, RowTail{1, Cell{}});
}

void ModelMarkClean(ScreenModel& model, int first_row, int last_row) {
  if (model.dirty_first_row == 0) return;
  const int first = first_row > model.dirty_first_row ? first_row : model.dirty_first_row;
  const int last = last_row < model.dirty_last_row ? last_row : model.dirty_last_row;
  for (int row = first; row <= last; ++row) model.dirty[row - 1] = {};
  // Only a clean end of the range can be dropped; the rows beyond keep theirs.
  if (first == model.dirty_first_row && last == model.dirty_last_row) {
    model.dirty_first_row = 0;
    model.dirty_last_row = 0;
  } else if (first == model.dirty_first_row && last >= first) {
    model.dirty_first_row = last + 1;
  } else if (last == model.dirty_last_row && last >= first) {
    model.dirty_last_row = first - 1;
  }
}

void ModelClearScreen(ScreenModel& model) {
  for (int row = 1; row <= model.rows; ++row) BlankRow(model, row, 1);
  model.cursor_column = 1;
  model.cursor_row = 1;
}

void ModelPlaceCursor(ScreenModel& model, int column, int row) {
  if (column < 1 || column > model.columns || row < 1 || row > model.rows) return;
  model.cursor_column = column;
  model.cursor_row = row;
}

void ModelClearLineTail(ScreenModel& model) {
  BlankRow(model, model.cursor_row, model.cursor_column);
}

// The PC's attribute keeps four bits of ink; the bit above would be blinking,
// which is never on.
void ModelSetInk(ScreenModel& model, Colour colour) {
  model.ink = static_cast<Colour>(colour & kInkBits);
}

void ModelSetPaper(ScreenModel& model, Colour colour) {
  model.paper = PaperOf(colour);
}

void ModelUseColours(ScreenModel& model, Colour ink, Colour paper) {
  model.ink = ink;
  model.paper = paper;
}

void ModelWrite(ScreenModel& model, std::uint8_t byte) {
  switch (byte) {
    case kCarriageReturn:
      model.cursor_column = 1;
      break;
    case kLineFeed:
      MoveDown(model);
      break;
    case kBackspace:
      if (model.cursor_column > 1) --model.cursor_column;
      break;
    case kBell:
      if (model.pending_bells < kMaxPendingBells) ++model.pending_bells;
      break;
    default:
      ShowGlyphRun(model, &byte, 1);
      break;
  }
}

void ModelWriteText(ScreenModel& model, const std::uint8_t* bytes, std::size_t length) {
  std::size_t done = 0;
  while (done < length) {
    if (IsControl(bytes[done])) {
      ModelWrite(model, bytes[done]);
      ++done;
      continue;
    }
    const std::size_t left = length - done;
    const int columns_left = model.columns - model.cursor_column + 1;
    const int limit = left < static_cast<std::size_t>(columns_left) ? static_cast<int>(left)
                                                                    : columns_left;
    const int run = GlyphRunLength(bytes + done, limit);
    ShowGlyphRun(model, bytes + done, run);
    done += static_cast<std::size_t>(run);
  }
}

}  // namespace keldra
