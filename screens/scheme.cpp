// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Keldra Project Team
#include "screens/scheme.h"

#include "console/console.h"
#include "console/frame.h"
#include "engine/program_state.h"

namespace keldra {

// RunSetup assigns the palette from the monitor answer, so colours set earlier don't follow that
// choice.
void Ink(Slot slot) {
  SetForeground(State.palette[slot]);
}

void Paper(Slot slot) {
  SetBackground(State.palette[slot]);
}

void DrawAccentFrame(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2) {
  Ink(Slot::AccentInk);
  Paper(Slot::FramePaper);
  DrawFrame(x1, y1, x2, y2, 'D');
  // The frame's colours stay in force until changed; without this reset, text written next would
  // take them on.
  Ink(Slot::PlainInk);
  Paper(Slot::PlainPaper);
}

}  // namespace keldra
