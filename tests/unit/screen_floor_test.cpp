// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Keldra Project Team
// The benchmarks' floor: a lower bound on the bytes that turn one screen into
// another. Each case gives the bound and a byte string that does the change, as
// short as a terminal allows, played on libvterm to prove it does: the bound
// may never exceed it. For single glyphs a search over libvterm's own motions
// finds the shortest string, which the bound may not exceed either.
#include "bench/screen_floor.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <queue>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/terminal_screen.h"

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
  std::string shortest;   // bytes that make the change
  std::string in_force = "";  // colours set before, not counted
};

std::unique_ptr<testing::TerminalScreen> BlankTerminal(const Snapshot& before) {
  auto terminal = testing::MakeTerminalScreen(testing::Emulator::Libvterm, kColumns, kRows);
  char move[16];
  std::snprintf(move, sizeof move, "\x1b[%d;%dH", before.cursor_row, before.cursor_column);
  terminal->Feed(move);
  return terminal;
}

// What the terminal shows, as the floor reads it.
Snapshot Shown(const testing::TerminalScreen& terminal) {
  Snapshot shown;
  for (int row = 1; row <= kRows; ++row) {
    for (int column = 1; column <= kColumns; ++column) {
      const testing::ScreenCell cell = terminal.CellAt(column, row);
      shown.cells[row - 1][column - 1] = {cell.glyph, testing::PcColourOf(cell.ink),
                                          testing::PcColourOf(cell.paper)};
    }
  }
  std::tie(shown.cursor_column, shown.cursor_row) = terminal.Cursor();
  return shown;
}

// Cells and cursor alike; a blank's ink does not show.
::testing::AssertionResult LooksLike(const Snapshot& shown, const Snapshot& wanted) {
  for (int row = 1; row <= kRows; ++row) {
    for (int column = 1; column <= kColumns; ++column) {
      const SnapshotCell& a = shown.cells[row - 1][column - 1];
      const SnapshotCell& b = wanted.cells[row - 1][column - 1];
      if (a.glyph != b.glyph || a.paper != b.paper || (b.glyph != U' ' && a.ink != b.ink)) {
        return ::testing::AssertionFailure() << "cell " << column << "," << row << " differs";
      }
    }
  }
  if (shown.cursor_column != wanted.cursor_column || shown.cursor_row != wanted.cursor_row) {
    return ::testing::AssertionFailure() << "cursor at " << shown.cursor_column << ","
                                         << shown.cursor_row;
  }
  return ::testing::AssertionSuccess();
}

std::ostream& operator<<(std::ostream& out, const FloorCase& c) { return out << c.name; }

class Floor : public ::testing::TestWithParam<FloorCase> {};

TEST_P(Floor, IsALowerBound) {
  Screens screens;
  GetParam().change(screens);
  const std::size_t floor = FloorBytes(screens.before, screens.after);
  EXPECT_EQ(floor, GetParam().floor);
  EXPECT_LE(floor, GetParam().shortest.size());
  // The before screens are blank in the terminal's colours.
  auto terminal = BlankTerminal(screens.before);
  terminal->Feed(GetParam().in_force);
  terminal->Feed(GetParam().shortest);
  EXPECT_TRUE(LooksLike(Shown(*terminal), screens.after)) << GetParam().name;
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
        // Elsewhere: the cheapest motion there, a line feed and three backspaces.
        FloorCase{"ARunElsewhere",
                  [](Screens& s) {
                    s.CursorAt(8, 2);
                    s.after.cursor_row = 3;
                    for (int column = 5; column <= 7; ++column) s.At(column, 3).glyph = U'x';
                  },
                  3 + 4, "\n\b\b\bxxx"},
        // Far away: the question's number from the frame's corner, up by CPL to
        // column 1, a tab and a backspace; back by a CUP.
        FloorCase{"AFarGlyphTakesACupEachWay",
                  [](Screens& s) {
                    s.CursorAt(71, 19);
                    s.At(8, 12).glyph = U'2';
                  },
                  1 + 6 + 8, "\x1b[7F\t\b2\x1b[19;71H"},
        // Two rows down: line feeds keep the column, backspaces bring it back.
        FloorCase{"TwoRowsDownAndBack",
                  [](Screens& s) {
                    s.CursorAt(21, 12);
                    s.after.cursor_column = 24;
                    s.after.cursor_row = 14;
                    for (int column = 21; column <= 23; ++column) {
                      s.At(column, 12).glyph = U'a';
                      s.At(column, 14).glyph = U'b';
                    }
                  },
                  6 + 5, "aaa\n\n\b\b\bbbb"},
        // Along the row, CHA beats both a CUP and a long CUF.
        FloorCase{"AlongTheRowByCha",
                  [](Screens& s) {
                    s.CursorAt(9, 12);
                    s.after.cursor_column = 44;
                    s.At(43, 12).glyph = U'x';
                    s.At(8, 12).glyph = U'y';
                  },
                  2 + 1 + 5, "\by\x1b[43Gx"},
        // The order is free: the far glyph first, when the way back is cheaper.
        FloorCase{"TheCheaperOrder",
                  [](Screens& s) {
                    s.CursorAt(1, 1);
                    s.after.cursor_column = 3;
                    s.At(1, 1).glyph = U'a';
                    s.At(2, 1).glyph = U'b';
                    s.At(1, 25).glyph = U'c';
                  },
                  3 + 5 + 3, "\x1b[25Hc\x1b[Hab"},
        // Column 1 and the tab stops are one control byte away.
        FloorCase{"ARunAtATabStop",
                  [](Screens& s) {
                    s.CursorAt(2, 4);
                    s.after.cursor_column = 18;
                    s.At(17, 4).glyph = U'x';
                  },
                  1 + 2, "\t\tx"},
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
                  3, "###", "\x1b[32;43m"},
        FloorCase{"EachFurtherColourSetTakesAnSgr",
                  [](Screens& s) {
                    s.CursorAt(1, 1);
                    s.after.cursor_column = 4;
                    s.At(1, 1) = {U'#', 2, 6};
                    s.At(2, 1) = {U'#', 3, 6};
                    s.At(3, 1) = {U'#', 3, 1};
                  },
                  3 + 2 * 5, "#\x1b[36m#\x1b[44m#", "\x1b[32;43m"},
        FloorCase{"TheTerminalsOwnColoursTakeAReset",
                  [](Screens& s) {
                    s.after.cursor_column = 3;
                    s.At(1, 1) = {U'#', 2, 6};
                    s.At(2, 1) = {U'#', -1, -1};
                  },
                  2 + 3, "#\x1b[m#", "\x1b[32;43m"},
        // A blank's ink does not show; its paper is set with a glyph's when they share it.
        FloorCase{"ABlanksInkDoesNotShow", [](Screens& s) { s.At(1, 1) = {U' ', 5, -1}; }, 0, ""},
        FloorCase{"ABlankSharesTheGlyphsPaper",
                  [](Screens& s) {
                    s.after.cursor_column = 3;
                    s.At(1, 1) = {U'#', 2, 6};
                    s.At(2, 1) = {U' ', 5, 6};
                  },
                  2, "# ", "\x1b[32;43m"},
        // Many blanks of one paper: one erase. The cursor need not move for it.
        FloorCase{"AClearIsOneErase",
                  [](Screens& s) {
                    for (int row = 1; row <= kRows; ++row) {
                      for (int column = 1; column <= kColumns; ++column) s.At(column, row).paper = 1;
                    }
                  },
                  3, "\x1b[2J", "\x1b[44m"},
        // The cursor sent elsewhere with nothing drawn: one byte at best (a tab).
        FloorCase{"TheCursorAloneMoves",
                  [](Screens& s) {
                    s.after.cursor_column = 9;
                  },
                  1, "\t"}),
    [](const ::testing::TestParamInfo<FloorCase>& param) { return std::string(param.param.name); });


// ---------------------------------------------------------------------------
// The shortest string for one glyph, found by search on libvterm
// ---------------------------------------------------------------------------

// Every motion the search may use, each as the bytes a program would send.
std::vector<std::string> Motions() {
  std::vector<std::string> motions = {"\r", "\n", "\b", "\t", "\x1bM", "\x1b" "D", "\x1b" "E"};
  auto counted = [&](char final, int most) {
    motions.push_back(std::string("\x1b[") + final);
    for (int n = 2; n <= most; ++n) motions.push_back("\x1b[" + std::to_string(n) + final);
  };
  for (char final : {'C', 'D', 'G'}) counted(final, kColumns);
  for (char final : {'A', 'B', 'E', 'F', 'd'}) counted(final, kRows);
  for (char final : {'I', 'Z'}) counted(final, kColumns / 8);
  return motions;
}

std::string CupTo(int column, int row) {
  std::string cup = "\x1b[";
  if (row != 1) cup += std::to_string(row);
  if (column != 1) {
    cup += ';';
    cup += std::to_string(column);
  }
  return cup + "H";
}

// Dijkstra over (cursor, glyph printed yet), each motion's effect read from
// libvterm: the cursor moved to its place, the motion fed, the cursor read
// back. Motions that would scroll, and printing in the last column, are left
// out, so what it finds is a real string, the shortest of those it tries.
std::string ShortestOnLibvterm(int start_column, int start_row, int column, int row, char glyph,
                               int end_column, int end_row) {
  auto terminal = testing::MakeTerminalScreen(testing::Emulator::Libvterm, kColumns, kRows);
  const std::vector<std::string> motions = Motions();
  auto place = [](int c, int r) { return (r - 1) * kColumns + (c - 1); };
  constexpr int kStates = 2 * kColumns * kRows;
  std::vector<std::size_t> cost(kStates, SIZE_MAX);
  std::vector<std::pair<int, std::string>> came_from(kStates);
  using Entry = std::pair<std::size_t, int>;
  std::priority_queue<Entry, std::vector<Entry>, std::greater<>> open;
  auto reach = [&](int state, std::size_t c, int from, const std::string& bytes) {
    if (c >= cost[state]) return;
    cost[state] = c;
    came_from[state] = {from, bytes};
    open.push({c, state});
  };
  bool cup_sent[2] = {false, false};
  std::vector<std::vector<int>> landing(kColumns * kRows);  // each motion's place from each place
  reach(place(start_column, start_row), 0, -1, "");
  const int goal = kColumns * kRows + place(end_column, end_row);
  while (!open.empty()) {
    const auto [c, state] = open.top();
    open.pop();
    if (c != cost[state]) continue;
    if (state == goal) break;
    const int printed = state / (kColumns * kRows);
    const int here = state % (kColumns * kRows);
    const int here_column = here % kColumns + 1;
    const int here_row = here / kColumns + 1;
    const int base = printed * kColumns * kRows;
    // A CUP costs the same from anywhere: from the cheapest state of a layer only.
    if (!cup_sent[printed]) {
      cup_sent[printed] = true;
      for (int r = 1; r <= kRows; ++r) {
        for (int col = 1; col <= kColumns; ++col) {
          const std::string cup = CupTo(col, r);
          reach(base + place(col, r), c + cup.size(), state, cup);
        }
      }
    }
    std::vector<int>& lands = landing[here];
    if (lands.empty()) {
      for (const std::string& motion : motions) {
        const bool scrolls = (here_row == kRows && (motion == "\n" || motion == "\x1b" "D" ||
                                                    motion == "\x1b" "E")) ||
                             (here_row == 1 && motion == "\x1bM");
        terminal->Feed(CupTo(here_column, here_row) + motion);
        const auto [to_column, to_row] = terminal->Cursor();
        lands.push_back(scrolls ? -1 : place(to_column, to_row));
      }
    }
    for (std::size_t m = 0; m < motions.size(); ++m) {
      if (lands[m] >= 0) reach(base + lands[m], c + motions[m].size(), state, motions[m]);
    }
    if (here_column == kColumns) continue;
    const bool on_glyph = here_column == column && here_row == row;
    if (!on_glyph || !printed) reach(base + here + 1, c + 1, state, " ");
    if (on_glyph && !printed) reach(kColumns * kRows + here + 1, c + 1, state, std::string(1, glyph));
  }
  std::string bytes;
  for (int state = goal; came_from[state].first >= 0; state = came_from[state].first) {
    bytes.insert(0, came_from[state].second);
  }
  return bytes;
}

struct GlyphCase {
  const char* name;
  int start_column, start_row;
  int column, row;
  int end_column, end_row;
};

std::ostream& operator<<(std::ostream& out, const GlyphCase& c) { return out << c.name; }

class FloorAgainstSearch : public ::testing::TestWithParam<GlyphCase> {};

// The search's string makes the change on libvterm; the floor may not exceed
// it, and away from the screen's edges, where the floor lets the cursor wrap
// for nothing, it is exact.
TEST_P(FloorAgainstSearch, NeverAboveTheShortestString) {
  const GlyphCase& c = GetParam();
  Screens screens;
  screens.before.cursor_column = c.start_column;
  screens.before.cursor_row = c.start_row;
  screens.after.cursor_column = c.end_column;
  screens.after.cursor_row = c.end_row;
  screens.At(c.column, c.row).glyph = U'x';
  const std::string shortest =
      ShortestOnLibvterm(c.start_column, c.start_row, c.column, c.row, 'x', c.end_column, c.end_row);
  auto terminal = BlankTerminal(screens.before);
  terminal->Feed(shortest);
  ASSERT_TRUE(LooksLike(Shown(*terminal), screens.after));
  EXPECT_EQ(FloorBytes(screens.before, screens.after), shortest.size());
}

INSTANTIATE_TEST_SUITE_P(
    OneGlyph, FloorAgainstSearch,
    ::testing::Values(GlyphCase{"TheQuestionsNumber", 71, 19, 8, 12, 71, 19},
                      GlyphCase{"TheNextStatement", 9, 12, 21, 14, 71, 19},
                      GlyphCase{"BackAlongTheRow", 60, 12, 21, 12, 22, 12},
                      GlyphCase{"NearATabStop", 3, 5, 18, 5, 30, 6},
                      GlyphCase{"UpAndLeft", 40, 20, 2, 3, 40, 20},
                      GlyphCase{"TheTopLeft", 50, 10, 1, 1, 50, 10}),
    [](const ::testing::TestParamInfo<GlyphCase>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace keldra::bench
