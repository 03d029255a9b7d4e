// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Keldra Project Team
// The palette's two constant schemes.
#pragma once

#include "base/colour.h"
#include "base/palette_slots.h"

namespace keldra {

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
