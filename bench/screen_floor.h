// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Keldra Project Team
// A lower bound on the bytes that turn one terminal screen into another, from
// the cells a terminal emulator shows before and after.
//
// Whatever a program sends, in whatever order, it pays at least:
// - each changed cell that is not a blank: its glyph in UTF-8 (nothing else puts
//   a glyph on the screen);
// - the changed blanks of each paper: one byte a blank, or one erase (ED, EL or
//   ECH, at least three bytes) for all of them, whichever is less;
// - one colour change (SGR) for each set of colours the changed cells need (ink
//   and paper for a glyph, the paper alone for a blank): three bytes (ESC [ m)
//   for the terminal's own colours, five (ESC [ 3 2 m) for any other; the
//   dearest may already be in force;
// - to bring the cursor to each run of changed glyphs whose left neighbour is
//   unchanged: the unchanged cells before it printed again, or a motion, one
//   byte (CR to column 1, HT to a tab stop, LF from just under a changed cell)
//   or two at least from anywhere else; nothing when it starts there;
// - one byte to leave the cursor where it must stand, unless it stands there
//   already (nothing printed, and it started there) or just after a changed cell.
// Sequences that move what is already on the screen (scrolling, inserting and
// deleting lines or characters) and REP are not counted: the program uses none
// of them, and a screen of questions is no scrolled copy of the one before.
// A blank's ink does not show, so only its paper counts.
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

// The lower bound's bytes from `before` to `after`.
std::size_t FloorBytes(const Snapshot& before, const Snapshot& after);

}  // namespace keldra::bench
