// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Keldra Project Team
// The palette's record: eight colour numbers, one per slot. The run's state
// holds it; the console draws with it and names the colours and its schemes.
#pragma once

#include <cstdint>

namespace keldra {

// A colour of the PC text screen by its number, 0 to 15 (base/colour.h names
// them), or the terminal's own default colour.
using Colour = std::uint8_t;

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

  constexpr Colour operator[](Slot slot) const { return slots[static_cast<int>(slot)]; }
  constexpr Colour& operator[](Slot slot) { return slots[static_cast<int>(slot)]; }
};

}  // namespace keldra
