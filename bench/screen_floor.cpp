// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Keldra Project Team
#include "bench/screen_floor.h"

namespace keldra::bench {

namespace {

std::size_t Digits(int value) {
  std::size_t digits = 1;
  while (value >= 10) {
    value /= 10;
    ++digits;
  }
  return digits;
}

// ESC [ row ; column H in its shortest form: a parameter of 1 may be left out,
// and both together (ESC [ H).
std::size_t CursorMoveBytes(int column, int row) {
  if (column == 1 && row == 1) return 3;
  if (column == 1) return 3 + Digits(row);
  if (row == 1) return 4 + Digits(column);
  return 4 + Digits(row) + Digits(column);
}

std::size_t Utf8Bytes(char32_t c) {
  if (c < 0x80) return 1;
  if (c < 0x800) return 2;
  if (c < 0x10000) return 3;
  return 4;
}

bool IsBlank(char32_t c) {
  return c == U' ';
}

bool CellChanged(const SnapshotCell& before, const SnapshotCell& after) {
  if (before.glyph != after.glyph || before.paper != after.paper) return true;
  return !IsBlank(after.glyph) && before.ink != after.ink;
}

// ESC [ then one two-digit code per colour that changes, joined by ';', then m.
// Every colour the program uses, the defaults included (39, 49), takes two digits.
std::size_t ColourChangeBytes(const SnapshotCell& cell, Pen& pen) {
  const bool ink_changes = !IsBlank(cell.glyph) && cell.ink != pen.ink;
  const bool paper_changes = cell.paper != pen.paper;
  if (ink_changes) pen.ink = cell.ink;
  if (paper_changes) pen.paper = cell.paper;
  if (ink_changes && paper_changes) return 8;
  if (ink_changes || paper_changes) return 5;
  return 0;
}

}  // namespace

Snapshot TakeSnapshot(const testing::PtySession& session) {
  Snapshot snapshot;
  for (int row = 1; row <= kRows; ++row) {
    for (int column = 1; column <= kColumns; ++column) {
      const testing::CellColours colours = session.Colours(column, row);
      snapshot.cells[row - 1][column - 1] = {session.Glyph(column, row), colours.ink,
                                             colours.paper};
    }
  }
  const auto [column, row] = session.Cursor();
  snapshot.cursor_column = column;
  snapshot.cursor_row = row;
  return snapshot;
}

std::size_t FloorBytes(const Snapshot& before, const Snapshot& after, Pen& pen) {
  std::size_t bytes = 0;
  int cursor_column = 0;  // where the terminal's cursor stands after the last cell sent
  int cursor_row = 0;
  for (int row = 1; row <= kRows; ++row) {
    for (int column = 1; column <= kColumns; ++column) {
      const SnapshotCell& was = before.cells[row - 1][column - 1];
      const SnapshotCell& now = after.cells[row - 1][column - 1];
      if (!CellChanged(was, now)) continue;
      if (column != cursor_column || row != cursor_row) bytes += CursorMoveBytes(column, row);
      bytes += ColourChangeBytes(now, pen);
      bytes += Utf8Bytes(now.glyph);
      cursor_column = column + 1;
      cursor_row = row;
    }
  }
  const bool cursor_moved =
      after.cursor_column != before.cursor_column || after.cursor_row != before.cursor_row;
  const bool cursor_left_elsewhere =
      cursor_row == 0 ? cursor_moved
                      : after.cursor_column != cursor_column || after.cursor_row != cursor_row;
  if (cursor_left_elsewhere) bytes += CursorMoveBytes(after.cursor_column, after.cursor_row);
  return bytes;
}

}  // namespace keldra::bench
