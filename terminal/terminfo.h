// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Keldra Project Team
// The few facts the program takes from the terminal's terminfo entry, read
// with libunibilium, whose header no other file needs to see.
#pragma once

#include "terminal/line_drawing.h"

namespace keldra {

struct TerminfoFacts {
  bool found = false;  // the entry was found and read
  int colours = 0;     // its `colors`; 0 when it has none
  bool bce = false;    // its `bce`: erasing fills cells with the current paper
  // Its `smacs`, `rmacs` and `acsc`: the line drawing of a terminal that does
  // not take UTF-8.
  LineDrawing line_drawing;
};

// The line drawing that `enter` and `leave` (smacs and rmacs, either may be
// null) and `pieces` (acsc, pairs of a DEC letter and the terminal's byte)
// describe; padding ($<2>) is passed over. Anything but a known switch gives
// none, and a pair that is not printable ASCII is left out.
LineDrawing LineDrawingFrom(const char* enter, const char* leave, const char* pieces);

// Reads the entry of terminal type `type` from the terminfo database. Prints
// nothing and writes nothing to any terminal; an unknown type, a type with a
// slash in it (a path, not a name) or a missing database gives an entry that was
// not found. Allocates, so it runs at start only, and frees what it read before
// it returns.
TerminfoFacts ReadTerminfo(const char* type);

}  // namespace keldra
