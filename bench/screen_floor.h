// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Keldra Project Team
// The least bytes that turn one terminal screen into another, from the cells a
// terminal emulator shows before and after.
//
// The floor sends each changed cell's glyph in UTF-8, one cursor move (CUP, in its
// shortest form) in front of each run of changed cells in a row, one colour change (SGR) wherever
// the colours a cell needs differ from those last set, and one cursor move at the
// end when the cursor must stand elsewhere. A blank's ink does not show, so only
// its paper counts.
#pragma once

#include <cstddef>

#include "tests/support/pty_session.h"

namespace keldra::bench {

inline constexpr int kColumns = 80;
inline constexpr int kRows = 25;

struct SnapshotCell {
  char32_t glyph = U' ';
  int ink = -1;  // PC colour numbers; -1 the terminal's default
  int paper = -1;
  bool operator==(const SnapshotCell&) const = default;
};

struct Snapshot {
  SnapshotCell cells[kRows][kColumns];  // [row - 1][column - 1]
  int cursor_column = 1;
  int cursor_row = 1;
};

Snapshot TakeSnapshot(const testing::PtySession& session);

// The colours last set on the terminal, carried from one screen to the next.
struct Pen {
  int ink = -1;
  int paper = -1;
};

// The floor's bytes from `before` to `after`; updates `pen` to the colours it
// leaves set.
std::size_t FloorBytes(const Snapshot& before, const Snapshot& after, Pen& pen);

}  // namespace keldra::bench
