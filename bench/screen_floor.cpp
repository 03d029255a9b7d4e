// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Keldra Project Team
#include "bench/screen_floor.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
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
  return (std::clamp(row, 1, kRows) - 1) * kColumns + (std::clamp(column, 1, kColumns) - 1);
}

// ---------------------------------------------------------------------------
// The cursor's travel
// ---------------------------------------------------------------------------

// A place for the cursor: a cell in reading order, 0 for the top left.
using Place = int;

int ColumnOf(Place place) { return place % kColumns + 1; }
int RowOf(Place place) { return place / kColumns + 1; }

int DecimalLength(int value) { return value >= 100 ? 3 : (value >= 10 ? 2 : 1); }

// CSI, a count and the final: the count left out when it is 1.
std::size_t CountedLength(int count) {
  return count == 1 ? 3 : 3 + static_cast<std::size_t>(DecimalLength(count));
}

// CUP with its parameters that are 1 left out (ESC [ H, ESC [ 7 H, ESC [ ; 5 H).
std::size_t PositionLength(int column, int row) {
  std::size_t length = 3;
  if (row != 1) length += static_cast<std::size_t>(DecimalLength(row));
  if (column != 1) length += 1 + static_cast<std::size_t>(DecimalLength(column));
  return length;
}

// The terminal's own tab stops, every eight columns; HT stops at the last column.
int NextTabStop(int column) {
  return std::min(kColumns, ((column - 1) / kTabWidth + 1) * kTabWidth + 1);
}
int PreviousTabStop(int column) {
  return column == 1 ? 1 : (column - 2) / kTabWidth * kTabWidth + 1;
}

// The tab stops (HT, or CBT leftwards) from `column` to `to`; 0 when no number
// of them lands there.
int TabsTo(int column, int to) {
  int count = 0;
  int c = column;
  while (c < to) {
    c = NextTabStop(c);
    ++count;
  }
  while (c > to) {
    c = PreviousTabStop(c);
    ++count;
  }
  return c == to ? count : 0;
}

// The cheapest motion along the cursor's row and along its column, whatever the
// count: CHA (HPA alike) or CUF/CUB (HPR alike), CHT/CBT; VPA or CUU/CUD (VPR).
std::size_t AlongRow(int column, int to) {
  std::size_t best = CountedLength(to);
  best = std::min(best, CountedLength(std::abs(to - column)));
  if (const int tabs = TabsTo(column, to); tabs > 0) {
    best = std::min(best, CountedLength(tabs));
    if (to > column) best = std::min(best, static_cast<std::size_t>(tabs));  // HT
  }
  return best;
}
std::size_t AlongColumn(int row, int to) {
  return std::min(CountedLength(to), CountedLength(std::abs(to - row)));
}

// Shortest byte counts from a set of places to every place, over the motions
// in FloorBytes' comment. CUP reaches any place from anywhere at the same cost,
// so a shortest path uses it at most once, first: it seeds every place.
class Travel {
 public:
  explicit Travel(const bool (&changed_blank)[kCells]) : changed_blank_(changed_blank) {}

  // Fills `distance` from `sources`, each with the bytes spent to stand there.
  void From(const std::vector<std::pair<Place, std::size_t>>& sources,
            std::size_t (&distance)[kCells]) const {
    constexpr std::size_t kFar = 64;
    std::vector<Place> buckets[kFar];
    std::size_t cheapest_source = kFar;
    for (const auto& [place, cost] : sources) cheapest_source = std::min(cheapest_source, cost);
    for (Place p = 0; p < kCells; ++p) {
      distance[p] = std::min(kFar - 1, cheapest_source + PositionLength(ColumnOf(p), RowOf(p)));
      buckets[distance[p]].push_back(p);
    }
    for (const auto& [place, cost] : sources) {
      if (cost >= distance[place]) continue;
      distance[place] = cost;
      buckets[cost].push_back(place);
    }
    for (std::size_t cost = 0; cost < kFar; ++cost) {
      for (std::size_t i = 0; i < buckets[cost].size(); ++i) {
        const Place p = buckets[cost][i];
        if (distance[p] != cost) continue;
        ForEachMotion(p, [&](Place to, std::size_t length) {
          if (cost + length < distance[to]) {
            distance[to] = cost + length;
            buckets[distance[to]].push_back(to);
          }
        });
      }
    }
  }

 private:
  template <typename Visit>
  void ForEachMotion(Place p, Visit visit) const {
    const int column = ColumnOf(p);
    const int row = RowOf(p);
    auto at = [](int c, int r) { return (r - 1) * kColumns + (c - 1); };
    // Printing a cell again moves right by one for a byte at least; a changed
    // blank's byte is paid with the blanks already, so it moves for nothing,
    // either way. Printing the last column leaves the cursor there or, with
    // auto-wrap, pending for the next row's first cell: both are let go free.
    if (column < kColumns) {
      visit(p + 1, changed_blank_[p] ? 0 : 1);
    } else if (row < kRows) {
      visit(p + 1, 0);
    }
    if (column > 1) {
      visit(p - 1, changed_blank_[p - 1] ? 0 : 1);  // BS
    } else if (row > 1) {
      visit(p - 1, changed_blank_[p - 1] ? 0 : 1);  // BS with reverse wrap
    }
    visit(at(1, row), 1);  // CR
    if (row < kRows) {  // LF, VT, FF; with the terminal's ONLCR also to column 1
      visit(at(column, row + 1), 1);
      visit(at(1, row + 1), 1);
    }
    if (row > 1) visit(at(column, row - 1), 2);  // RI
    for (int c = 1; c <= kColumns; ++c) {
      if (c != column) visit(at(c, row), AlongRow(column, c));
    }
    for (int r = 1; r <= kRows; ++r) {
      if (r == row) continue;
      visit(at(column, r), AlongColumn(row, r));
      visit(at(1, r), CountedLength(std::abs(r - row)));  // CNL, CPL
    }
  }

  const bool (&changed_blank_)[kCells];
};


// Changed glyphs next to each other on a row, or with only changed blanks
// between them: printed in one go, the cursor needs bringing to the first only.
struct Stretch {
  Place entry;       // the first changed glyph
  Place last_glyph;
  Place exit;        // where printing the last glyph leaves the cursor
};

std::vector<Stretch> FindStretches(const bool (&changed)[kCells], const bool (&glyph)[kCells]) {
  std::vector<Stretch> stretches;
  for (int row = 0; row < kRows; ++row) {
    bool open = false;
    for (int column = 0; column < kColumns; ++column) {
      const Place p = row * kColumns + column;
      if (!changed[p]) {
        open = false;
      } else if (glyph[p]) {
        if (!open) stretches.push_back({p, p, p});
        open = true;
        stretches.back().last_glyph = p;
      }
    }
  }
  for (Stretch& stretch : stretches) {
    stretch.exit = ColumnOf(stretch.last_glyph) < kColumns ? stretch.last_glyph + 1 : stretch.last_glyph;
  }
  return stretches;
}

// The cheapest assignment of rows to columns (the Hungarian method), square.
std::size_t CheapestAssignment(const std::vector<std::vector<std::size_t>>& cost) {
  const int n = static_cast<int>(cost.size());
  if (n == 0) return 0;
  using Long = long long;
  const Long kInfinite = std::numeric_limits<Long>::max() / 4;
  std::vector<Long> u(n + 1), v(n + 1), way(n + 1), least(n + 1);
  std::vector<int> match(n + 1, 0);
  std::vector<bool> used(n + 1);
  for (int i = 1; i <= n; ++i) {
    match[0] = i;
    int j0 = 0;
    std::fill(least.begin(), least.end(), kInfinite);
    std::fill(used.begin(), used.end(), false);
    do {
      used[j0] = true;
      const int i0 = match[j0];
      Long delta = kInfinite;
      int j1 = 0;
      for (int j = 1; j <= n; ++j) {
        if (used[j]) continue;
        const Long reduced = static_cast<Long>(cost[i0 - 1][j - 1]) - u[i0] - v[j];
        if (reduced < least[j]) {
          least[j] = reduced;
          way[j] = j0;
        }
        if (least[j] < delta) {
          delta = least[j];
          j1 = j;
        }
      }
      for (int j = 0; j <= n; ++j) {
        if (used[j]) {
          u[match[j]] += delta;
          v[j] -= delta;
        } else {
          least[j] -= delta;
        }
      }
      j0 = j1;
    } while (match[j0] != 0);
    do {
      const int j1 = static_cast<int>(way[j0]);
      match[j0] = match[j1];
      j0 = j1;
    } while (j0 != 0);
  }
  std::size_t total = 0;
  for (int j = 1; j <= n; ++j) total += cost[match[j] - 1][j - 1];
  return total;
}

// The cheapest order: from the start through every stretch, each whole, to the end.
std::size_t CheapestOrder(const std::vector<std::vector<std::size_t>>& legs) {
  const int n = static_cast<int>(legs.size()) - 1;  // legs[0] leaves the start; column n is the end
  if (n == 0) return legs[0][0];
  const std::size_t kInfinite = std::numeric_limits<std::size_t>::max() / 4;
  const std::size_t masks = std::size_t{1} << n;
  std::vector<std::size_t> best(masks * n, kInfinite);  // [visited][last]
  for (int k = 0; k < n; ++k) best[(std::size_t{1} << k) * n + k] = legs[0][k];
  for (std::size_t mask = 1; mask < masks; ++mask) {
    for (int last = 0; last < n; ++last) {
      const std::size_t so_far = best[mask * n + last];
      if (so_far == kInfinite) continue;
      for (int next = 0; next < n; ++next) {
        if (mask & (std::size_t{1} << next)) continue;
        std::size_t& into = best[(mask | (std::size_t{1} << next)) * n + next];
        into = std::min(into, so_far + legs[last + 1][next]);
      }
    }
  }
  std::size_t cheapest = kInfinite;
  for (int last = 0; last < n; ++last) {
    cheapest = std::min(cheapest, best[(masks - 1) * n + last] + legs[last + 1][n]);
  }
  return cheapest;
}

constexpr std::size_t kMostStretchesInOrder = 14;

// The cursor's travel from `start` through every stretch to `end`.
std::size_t TravelBytes(const std::vector<Stretch>& stretches, Place start, Place end,
                        const bool (&changed_blank)[kCells]) {
  const Travel travel(changed_blank);
  const std::size_t n = stretches.size();
  auto exit_of = [&](std::size_t i) { return i == 0 ? start : stretches[i - 1].exit; };
  auto entry_of = [&](std::size_t j) { return j == n ? end : stretches[j].entry; };

  // Where a piece may end and the next begin: a stretch's cells after its first.
  std::vector<Place> splits;
  for (const Stretch& stretch : stretches) {
    for (Place p = stretch.entry + 1; p <= stretch.last_glyph; ++p) splits.push_back(p);
  }

  // legs[i][j]: from the start (i 0) or a stretch's exit (i k + 1) to a
  // stretch's entry (j k) or the end (j n); through[i][j] the same by way of a
  // place where a stretch is split.
  std::vector<std::vector<std::size_t>> legs(n + 1, std::vector<std::size_t>(n + 1));
  std::vector<std::vector<std::size_t>> through(n + 1, std::vector<std::size_t>(n + 1));
  std::size_t distance[kCells];
  std::size_t by_a_split[kCells];
  for (std::size_t i = 0; i <= n; ++i) {
    travel.From({{exit_of(i), 0}}, distance);
    std::vector<std::pair<Place, std::size_t>> seeds;
    for (Place p : splits) seeds.push_back({p, distance[p]});
    if (!seeds.empty()) travel.From(seeds, by_a_split);
    for (std::size_t j = 0; j <= n; ++j) {
      legs[i][j] = distance[entry_of(j)];
      through[i][j] = seeds.empty() ? legs[i][j] : std::max(legs[i][j], by_a_split[entry_of(j)]);
    }
  }
  if (n == 0) return legs[0][0];

  // Legs no order of whole stretches has and only pieces give: from the start
  // straight to the end, or from a single glyph back to itself.
  legs[0][n] = through[0][n];
  for (std::size_t k = 0; k < n; ++k) {
    if (stretches[k].entry == stretches[k].last_glyph) legs[k + 1][k] = through[k + 1][k];
  }
  const std::size_t assignment = CheapestAssignment(legs);
  if (n > kMostStretchesInOrder) return assignment;
  if (splits.empty()) return CheapestOrder(legs);

  // Pieces in any order cost at least an assignment with one leg by way of a split.
  std::size_t pieces = std::numeric_limits<std::size_t>::max();
  for (std::size_t i = 0; i <= n; ++i) {
    for (std::size_t j = 0; j <= n; ++j) {
      std::vector<std::vector<std::size_t>> rest;
      for (std::size_t r = 0; r <= n; ++r) {
        if (r == i) continue;
        rest.emplace_back();
        for (std::size_t c = 0; c <= n; ++c) {
          if (c != j) rest.back().push_back(legs[r][c]);
        }
      }
      pieces = std::min(pieces, through[i][j] + CheapestAssignment(rest));
    }
  }
  return std::min(CheapestOrder(legs), pieces);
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

  // ... and left where it must stand.
  const int end = IndexOf(after.cursor_column, after.cursor_row);
  // Printing moves it, so after any glyph it must be brought back, unless the
  // last cell printed stands just before that place.
  const bool after_a_change = end > 0 && changed[end - 1];
  if (!after_a_change && (end != start || run_starts > 0)) arrivals += 1;

  // Both counts are bounds on the same bytes: the travel over the real motions
  // is the tighter one wherever the cursor goes far.
  bool changed_blank[kCells];
  bool changed_glyph[kCells];
  for (int i = 0; i < kCells; ++i) {
    changed_glyph[i] = is_glyph_change(i);
    changed_blank[i] = changed[i] && !changed_glyph[i];
  }
  const std::size_t travel =
      TravelBytes(FindStretches(changed, changed_glyph), start, end, changed_blank);
  bytes += std::max(arrivals, travel);
  return bytes;
}

}  // namespace keldra::bench
