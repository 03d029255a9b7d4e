// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Keldra Project Team
// The benchmarks' floor: the least bytes that turn one screen into another.
#include "bench/screen_floor.h"

#include <gtest/gtest.h>

namespace keldra::bench {
namespace {

class Floor : public ::testing::Test {
 protected:
  // `before` and `after` start alike: blank in the default colours, cursor at (1, 1).
  Snapshot before_;
  Snapshot after_;
  Pen pen_;

  SnapshotCell& At(int column, int row) { return after_.cells[row - 1][column - 1]; }
  void CursorAt(int column, int row) {
    before_.cursor_column = after_.cursor_column = column;
    before_.cursor_row = after_.cursor_row = row;
  }
};

TEST_F(Floor, AnUnchangedScreenCostsNothing) {
  EXPECT_EQ(FloorBytes(before_, after_, pen_), 0u);
}

TEST_F(Floor, ARunOfChangedCellsTakesOneMoveThenItsGlyphs) {
  CursorAt(8, 3);
  for (int column = 5; column <= 7; ++column) At(column, 3).glyph = U'x';
  // ESC[3;5H (6 bytes), three letters, and the cursor already stands after them.
  EXPECT_EQ(FloorBytes(before_, after_, pen_), 6u + 3u);
}

TEST_F(Floor, EachRunTakesItsOwnMove) {
  CursorAt(13, 12);
  At(10, 12).glyph = U'a';
  At(12, 12).glyph = U'b';
  EXPECT_EQ(FloorBytes(before_, after_, pen_), (8u + 1u) + (8u + 1u));
}

TEST_F(Floor, GlyphsCountTheirUtf8Bytes) {
  CursorAt(2, 1);
  At(1, 1).glyph = U'\u2550';                             // ═
  EXPECT_EQ(FloorBytes(before_, after_, pen_), 3u + 3u);  // ESC[H and the glyph
}

TEST_F(Floor, AColourChangeIsPaidOnceUntilTheColoursChangeAgain) {
  CursorAt(4, 1);
  for (int column = 1; column <= 3; ++column) At(column, 1) = {U'#', 2, 6};
  // ESC[H, one SGR setting ink and paper (ESC[32;43m, 8 bytes), three glyphs.
  EXPECT_EQ(FloorBytes(before_, after_, pen_), 3u + 8u + 3u);
  EXPECT_EQ(pen_.ink, 2);
  EXPECT_EQ(pen_.paper, 6);
}

TEST_F(Floor, ABlanksInkDoesNotShow) {
  At(1, 1) = {U' ', 5, -1};
  EXPECT_EQ(FloorBytes(before_, after_, pen_), 0u);
  At(1, 1) = {U' ', 5, 4};
  CursorAt(2, 1);
  EXPECT_EQ(FloorBytes(before_, after_, pen_), 3u + 5u + 1u);  // paper only: ESC[41m
}

TEST_F(Floor, MovesTakeTheirShortestForm) {
  CursorAt(80, 25);
  At(1, 7).glyph = U'a';   // ESC[7H
  At(30, 1).glyph = U'b';  // ESC[;30H
  // ... and the cursor back to where it waits: ESC[25;80H.
  EXPECT_EQ(FloorBytes(before_, after_, pen_), (4u + 1u) + (6u + 1u) + 8u);
}

TEST_F(Floor, TheCursorIsMovedWhenItMustStandElsewhere) {
  after_.cursor_column = 71;
  after_.cursor_row = 19;
  EXPECT_EQ(FloorBytes(before_, after_, pen_), 8u);  // ESC[19;71H
}

}  // namespace
}  // namespace keldra::bench
