// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Keldra Project Team
// Colour numbers of the PC text screen and the terminal's own default colour.
#pragma once

#include <cstdint>

namespace keldra {

// The sixteen text-mode colours: 0 black, 1 blue, 2 green, 3 cyan, 4 red, 5 magenta,
// 6 brown, 7 light grey, 8 dark grey, 9 light blue, 10 light green, 11 light cyan,
// 12 light red, 13 light magenta, 14 yellow, 15 white.
using Colour = std::uint8_t;

// Stands for the terminal's own foreground or background colour: the colours the
// screen shows until the program first sets one.
inline constexpr Colour kDefaultColour = 0xFF;

// A paper colour keeps only the low three bits of the number: 8 gives black, 14 brown.
constexpr Colour PaperOf(Colour colour) {
  return static_cast<Colour>(colour & 0x07);
}

}  // namespace keldra
