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
// - the cursor's travel, below.
// These are different bytes: glyphs printed last in their cells, blanks and
// erases, SGRs, and what is left: motions and every other print.
//
// The travel. Call a stretch the changed glyphs of a row next to each other or
// with only changed blanks between them. The last print of each changed glyph
// either follows the print of the cell before it or comes straight after a
// motion; so the glyphs go out in pieces of stretches, and between one piece's
// last glyph and the next piece's first the cursor is carried by motions and
// prints that are not the last of a glyph: a leg. A leg from place x to place y
// costs at least D(x, y), the shortest path over these moves, with their real
// lengths (a count of 1 left out):
//   CR, LF (VT, FF alike; also to column 1, for a terminal that adds the CR),
//   BS (at column 1 to the row above, for a terminal that wraps back), HT to the
//   terminal's tab stops every eight columns, RI; CUF, CUB, CUU, CUD, CNL, CPL,
//   CHA, VPA, CHT, CBT with any count (HPR, VPR, HPA alike), CUP (HVP alike,
//   ESC [ H); IND and NEL are never shorter than LF;
//   printing a cell again: a byte, one place right; a changed blank for nothing,
//   right or left, as its byte is counted with the blanks; at the last column
//   for nothing to the next row's first, as auto-wrap may do.
// D takes the triangle inequality: D(x, z) <= D(x, y) + D(y, z).
// With every stretch printed whole, the legs go from the start through each
// stretch (entered at its first glyph, left just after its last) to where the
// cursor must end: the cheapest such order, exact over every order when there
// are few stretches, bounds them. A piece boundary inside a stretch, at place
// t, adds a leg out of t and a leg into t; joining the two (x -> t, t -> y
// become x -> y) never costs more, by the triangle inequality, and leaves a
// path from the start to the end with cycles beside it. So any order of any
// pieces costs at least either the cheapest whole order, or an assignment of
// exits to entries (the Hungarian method) in which one leg goes by way of a
// place t inside a stretch: D(x, t) + D(t, y), taken at the best t. In such an
// assignment a leg straight from the start to the end, or from a single glyph
// back to itself, is always such a joined leg, and is charged so. With many
// stretches only the assignment is taken. The cruder count this replaced (a
// byte or two for each run of changed glyphs, a byte for the cursor's end)
// bounds the same bytes, and the larger of the two is taken.
//
// What is not counted, as the bound is for the moves above: sequences that move
// what is on the screen (scrolling, inserting and deleting lines or characters)
// and REP; tab stops other than the terminal's own (HTS, TBC), scrolling
// margins and origin mode (DECSTBM, DECOM), which a program would set once and
// use on later screens; and the saved cursor (DECSC, DECRC), with which ESC 7
// at the start and ESC 8 at the end bring the cursor back for four bytes. A C1
// control takes two bytes in UTF-8, as its ESC form does. A blank's ink does
// not show, so only its paper counts.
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
