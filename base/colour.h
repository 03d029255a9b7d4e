// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Keldra Project Team
// Colour numbers of the PC text screen and the terminal's own default colour.
#pragma once

#include "base/palette_slots.h"

namespace keldra {

// The sixteen text-mode colours: 0 black, 1 blue, 2 green, 3 cyan, 4 red, 5 magenta,
// 6 brown, 7 light grey, 8 dark grey, 9 light blue, 10 light green, 11 light cyan,
// 12 light red, 13 light magenta, 14 yellow, 15 white. (Colour, the number, is
// the palette's: base/palette_slots.h.)

inline constexpr Colour kPcBlack = 0;
inline constexpr Colour kPcBlue = 1;
inline constexpr Colour kPcGreen = 2;
inline constexpr Colour kPcCyan = 3;
inline constexpr Colour kPcRed = 4;
inline constexpr Colour kPcMagenta = 5;
inline constexpr Colour kPcBrown = 6;
inline constexpr Colour kPcLightGrey = 7;
inline constexpr Colour kPcDarkGrey = 8;
inline constexpr Colour kPcLightBlue = 9;
inline constexpr Colour kPcLightGreen = 10;
inline constexpr Colour kPcLightCyan = 11;
inline constexpr Colour kPcLightRed = 12;
inline constexpr Colour kPcLightMagenta = 13;
inline constexpr Colour kPcYellow = 14;
inline constexpr Colour kPcWhite = 15;
inline constexpr int kPcColours = 16;

// The dark eight (0 to 7) have a bright twin eight numbers up (8 to 15).
constexpr bool IsBright(Colour colour) {
  return colour >= kPcDarkGrey && colour <= kPcWhite;
}

// Stands for the terminal's own foreground or background colour: the colours the
// screen shows until the program first sets one.
inline constexpr Colour kDefaultColour = 0xFF;

// A paper colour keeps only the low three bits of the number: 8 gives black, 14 brown.
constexpr Colour PaperOf(Colour colour) {
  return static_cast<Colour>(colour & 0x07);
}

}  // namespace keldra
