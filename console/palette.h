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

  constexpr Colour operator[](Slot slot) const { return slots[static_cast<int>(slot)]; }
  constexpr Colour& operator[](Slot slot) { return slots[static_cast<int>(slot)]; }
};

namespace scheme_detail {

constexpr Palette MakeColourScheme() {
  Palette scheme;
  scheme[Slot::AccentInk] = kPcGreen;
  scheme[Slot::PlainInk] = kPcLightGrey;
  scheme[Slot::HighlightInk] = kPcYellow;
  scheme[Slot::MarkerInk] = kPcLightMagenta;
  scheme[Slot::BodyInk] = kPcCyan;
  scheme[Slot::FramePaper] = kPcBrown;
  // Black paper is stored as dark grey: SetBackground keeps the low three bits.
  scheme[Slot::PlainPaper] = kPcDarkGrey;
  scheme[Slot::HeadingInk] = kPcLightBlue;
  return scheme;
}

constexpr Palette MakeMonoScheme() {
  Palette scheme;
  scheme[Slot::AccentInk] = kPcLightGrey;
  scheme[Slot::PlainInk] = kPcLightGrey;
  scheme[Slot::HighlightInk] = kPcLightGrey;
  scheme[Slot::MarkerInk] = kPcWhite;
  scheme[Slot::BodyInk] = kPcLightGrey;
  scheme[Slot::FramePaper] = kPcDarkGrey;  // shown as black
  scheme[Slot::PlainPaper] = kPcDarkGrey;  // shown as black
  scheme[Slot::HeadingInk] = kPcWhite;
  return scheme;
}

}  // namespace scheme_detail

inline constexpr Palette ColourScheme = scheme_detail::MakeColourScheme();
inline constexpr Palette MonoScheme = scheme_detail::MakeMonoScheme();

}  // namespace keldra
