// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Keldra Project Team
// The eight-slot colour palette and its two constant schemes.
#pragma once

#include <cstdint>

#include "console/colour.h"

namespace keldra {

// Palette slots, numbered 1 to 8 as the screens refer to them.
enum class Slot : std::uint8_t {
  AccentInk = 1,     // frames, credit line, trait lines, ideal counts
  PlainInk = 2,      // the ink in force while a prompt waits for a key
  HighlightInk = 3,  // question number, closing question, continue prompt, counts
  MarkerInk = 4,     // the "----" markers and the report's closing line
  BodyInk = 5,       // statements and help text
  FramePaper = 6,    // paper while a frame is drawn
  PlainPaper = 7,    // paper for all text after a frame
  HeadingInk = 8,    // title block and report headings
};

inline constexpr int kPaletteSlots = 8;

struct Palette {
  // Slot 0 is unused so that the table reads with the slot numbers above.
  Colour slots[kPaletteSlots + 1] = {};

  Colour operator[](Slot slot) const { return slots[static_cast<int>(slot)]; }
};

// Slots 6 and 7 hold 8 where black paper is meant; SetBackground keeps the low bits.
inline constexpr Palette ColourScheme = {{0, 2, 7, 14, 13, 3, 6, 8, 9}};
inline constexpr Palette MonoScheme = {{0, 7, 7, 7, 15, 7, 8, 8, 15}};

}  // namespace keldra
