// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Keldra Project Team
// The run's colour scheme on screen: the ink and paper of a palette slot, and the
// double frame in the scheme's accent colours that the question screen and the
// closing dialog share.
#pragma once

#include <cstdint>

#include "console/palette.h"

namespace keldra {

// Ink or paper from a slot of the run's palette: every colour the program sets
// comes this way, read from State.palette at the moment it is set.
void Ink(Slot slot);
void Paper(Slot slot);

// DrawFrame in AccentInk on FramePaper, then PlainInk on PlainPaper for what follows.
void DrawAccentFrame(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2);

}  // namespace keldra
