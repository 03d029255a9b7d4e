// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Keldra Project Team
#include "bench/screen_floor.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace keldra::bench {

namespace {

constexpr std::size_t kShortestErase = 3;  // ESC [ K, ESC [ J, ESC [ X
// ESC [ m gives the terminal's own colours; any other colour takes a parameter
// of two digits at least (ESC [ 3 2 m).
constexpr std::size_t kShortestReset = 3;
constexpr std::size_t kShortestColourChange = 5;
constexpr int kTabWidth = 8;
constexpr int kCells = kColumns * kRows;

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

// The cells in reading order, 0 for the top left.
const SnapshotCell& CellAt(const Snapshot& snapshot, int index) {
  return snapshot.cells[index / kColumns][index % kColumns];
}

int IndexOf(int column, int row) {
  return (row - 1) * kColumns + (column - 1);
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

std::size_t FloorBytes(const Snapshot& before, const Snapshot& after) {
  bool changed[kCells];
  for (int i = 0; i < kCells; ++i) changed[i] = CellChanged(CellAt(before, i), CellAt(after, i));

  std::size_t bytes = 0;
  std::vector<std::pair<int, int>> glyph_colours;  // (ink, paper) of changed glyphs
  std::vector<std::pair<int, std::size_t>> blanks;  // (paper, count) of changed blanks
  for (int i = 0; i < kCells; ++i) {
    if (!changed[i]) continue;
    const SnapshotCell& cell = CellAt(after, i);
    if (IsBlank(cell.glyph)) {
      auto found = std::find_if(blanks.begin(), blanks.end(),
                                [&](const auto& entry) { return entry.first == cell.paper; });
      if (found == blanks.end()) {
        blanks.push_back({cell.paper, 1});
      } else {
        ++found->second;
      }
      continue;
    }
    bytes += Utf8Bytes(cell.glyph);
    const std::pair<int, int> colours{cell.ink, cell.paper};
    if (std::find(glyph_colours.begin(), glyph_colours.end(), colours) == glyph_colours.end()) {
      glyph_colours.push_back(colours);
    }
  }

  // Blanks, and the colours: a paper that some glyph needs anyway is set with it.
  // The dearest set may be in force already.
  std::vector<std::size_t> colour_changes;
  auto change_cost = [](int ink, int paper) {
    return ink == -1 && paper == -1 ? kShortestReset : kShortestColourChange;
  };
  for (const auto& [ink, paper] : glyph_colours) colour_changes.push_back(change_cost(ink, paper));
  for (const auto& [paper, count] : blanks) {
    bytes += std::min(count, kShortestErase);
    const bool set_with_a_glyph =
        std::any_of(glyph_colours.begin(), glyph_colours.end(),
                    [&, paper = paper](const auto& colours) { return colours.second == paper; });
    if (!set_with_a_glyph) colour_changes.push_back(change_cost(-1, paper));
  }
  std::sort(colour_changes.begin(), colour_changes.end());
  for (std::size_t i = 0; i + 1 < colour_changes.size(); ++i) bytes += colour_changes[i];

  // The cursor, brought to each run of glyphs whose left neighbour is unchanged:
  // by printing the unchanged cells before it again, or by a motion. One control
  // byte moves it only to column 1 (CR), to a tab stop (HT), or one row down
  // (LF) from where printing the cell above and to the left left it; from
  // anywhere else a motion takes two bytes at least. The cursor may start at a
  // run, which then costs nothing.
  const int start = IndexOf(before.cursor_column, before.cursor_row);
  std::size_t run_starts = 0;
  std::size_t arrivals = 0;
  auto is_glyph_change = [&](int i) { return changed[i] && !IsBlank(CellAt(after, i).glyph); };
  for (int i = 0; i < kCells; ++i) {
    if (!is_glyph_change(i) || (i > 0 && changed[i - 1])) continue;
    ++run_starts;
    const int column = i % kColumns + 1;
    int gap_start = i;
    while (gap_start > 0 && !changed[gap_start - 1] && gap_start != start) --gap_start;
    const bool gap_reached_free = gap_start == start || (gap_start > 0 && changed[gap_start - 1]);
    const std::size_t reprint =
        static_cast<std::size_t>(i - gap_start) + (gap_reached_free ? 0 : 1);
    const int above = i - kColumns;
    const bool line_feed_free =
        above >= 0 && (above == start || (column > 1 && changed[above - 1]));
    const bool one_control = column == 1 || (column - 1) % kTabWidth == 0 || line_feed_free;
    arrivals += std::min<std::size_t>(reprint, one_control ? 1 : 2);
  }
  bytes += arrivals;

  // ... and left where it must stand.
  const int end = IndexOf(after.cursor_column, after.cursor_row);
  // Printing moves it, so after any glyph it must be brought back, unless the
  // last cell printed stands just before that place.
  const bool after_a_change = end > 0 && changed[end - 1];
  if (!after_a_change && (end != start || run_starts > 0)) bytes += 1;
  return bytes;
}

}  // namespace keldra::bench
