// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Keldra Project Team
// The benchmarks' floor: a lower bound on the bytes that turn one screen into
// another. Each case gives the bound and a byte string that does the change, as
// short as a terminal allows: the bound may never exceed it.
#include "bench/screen_floor.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

namespace keldra::bench {
namespace {

// `before` and `after` start alike: blank in the default colours, cursor at (1, 1).
struct Screens {
  Snapshot before;
  Snapshot after;

  SnapshotCell& At(int column, int row) { return after.cells[row - 1][column - 1]; }
  void CursorAt(int column, int row) {
    before.cursor_column = after.cursor_column = column;
    before.cursor_row = after.cursor_row = row;
  }
};

struct FloorCase {
  const char* name;
  std::function<void(Screens&)> change;
  std::size_t floor;
  std::string shortest;  // bytes that make the change
};

std::ostream& operator<<(std::ostream& out, const FloorCase& c) { return out << c.name; }

class Floor : public ::testing::TestWithParam<FloorCase> {};

TEST_P(Floor, IsALowerBound) {
  Screens screens;
  GetParam().change(screens);
  const std::size_t floor = FloorBytes(screens.before, screens.after);
  EXPECT_EQ(floor, GetParam().floor);
  EXPECT_LE(floor, GetParam().shortest.size());
}

INSTANTIATE_TEST_SUITE_P(
    Changes, Floor,
    ::testing::Values(
        FloorCase{"NothingChanged", [](Screens&) {}, 0, ""},
        // The cursor stands at the run and ends after it.
        FloorCase{"ARunAtTheCursor",
                  [](Screens& s) {
                    s.CursorAt(5, 3);
                    s.after.cursor_column = 8;
                    for (int column = 5; column <= 7; ++column) s.At(column, 3).glyph = U'x';
                  },
                  3, "xxx"},
        // Elsewhere: a motion of two bytes at least.
        FloorCase{"ARunElsewhere",
                  [](Screens& s) {
                    s.CursorAt(8, 2);
                    s.after.cursor_row = 3;
                    for (int column = 5; column <= 7; ++column) s.At(column, 3).glyph = U'x';
                  },
                  3 + 2, "\x1b[3;5Hxxx"},
        // Column 1 and the tab stops are one control byte away.
        FloorCase{"ARunAtATabStop",
                  [](Screens& s) {
                    s.CursorAt(2, 4);
                    s.after.cursor_column = 18;
                    s.At(17, 4).glyph = U'x';
                  },
                  1 + 1, "\t\tx"},
        FloorCase{"ARunUnderAChangedCell",
                  [](Screens& s) {
                    s.CursorAt(1, 4);
                    s.after.cursor_row = 5;
                    s.after.cursor_column = 3;
                    s.At(1, 4).glyph = U'x';
                    s.At(2, 5).glyph = U'y';
                  },
                  2 + 1, "x\ny"},
        // Two runs with an unchanged cell between: that cell printed again, or a move.
        FloorCase{"TwoRunsOneApart",
                  [](Screens& s) {
                    s.CursorAt(10, 12);
                    s.after.cursor_column = 13;
                    s.At(10, 12).glyph = U'a';
                    s.At(12, 12).glyph = U'b';
                  },
                  3, "a b"},
        FloorCase{"GlyphsCountTheirUtf8Bytes",
                  [](Screens& s) {
                    s.CursorAt(2, 1);
                    s.At(1, 1).glyph = U'\u2550';
                  },
                  3 + 1, "\r\u2550"},
        // One colour set for all three; the first may be in force already.
        FloorCase{"OneColourSetIsFree",
                  [](Screens& s) {
                    s.CursorAt(1, 1);
                    s.after.cursor_column = 4;
                    for (int column = 1; column <= 3; ++column) s.At(column, 1) = {U'#', 2, 6};
                  },
                  3, "###"},
        FloorCase{"EachFurtherColourSetTakesAnSgr",
                  [](Screens& s) {
                    s.CursorAt(1, 1);
                    s.after.cursor_column = 4;
                    s.At(1, 1) = {U'#', 2, 6};
                    s.At(2, 1) = {U'#', 3, 6};
                    s.At(3, 1) = {U'#', 3, 1};
                  },
                  3 + 2 * 5, "#\x1b[36m#\x1b[44m#"},
        FloorCase{"TheTerminalsOwnColoursTakeAReset",
                  [](Screens& s) {
                    s.after.cursor_column = 3;
                    s.At(1, 1) = {U'#', 2, 6};
                    s.At(2, 1) = {U'#', -1, -1};
                  },
                  2 + 3, "#\x1b[m#"},
        // A blank's ink does not show; its paper is set with a glyph's when they share it.
        FloorCase{"ABlanksInkDoesNotShow", [](Screens& s) { s.At(1, 1) = {U' ', 5, -1}; }, 0, ""},
        FloorCase{"ABlankSharesTheGlyphsPaper",
                  [](Screens& s) {
                    s.after.cursor_column = 3;
                    s.At(1, 1) = {U'#', 2, 6};
                    s.At(2, 1) = {U' ', 5, 6};
                  },
                  2, "# "},
        // Many blanks of one paper: one erase. The cursor need not move for it.
        FloorCase{"AClearIsOneErase",
                  [](Screens& s) {
                    for (int row = 1; row <= kRows; ++row) {
                      for (int column = 1; column <= kColumns; ++column) s.At(column, row).paper = 1;
                    }
                  },
                  3, "\x1b[2J"},
        // The cursor sent elsewhere with nothing drawn: one byte at best (a tab).
        FloorCase{"TheCursorAloneMoves",
                  [](Screens& s) {
                    s.after.cursor_column = 9;
                  },
                  1, "\t"}),
    [](const ::testing::TestParamInfo<FloorCase>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace keldra::bench
