// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Keldra Project Team
// DrawFrame: a rectangle of single or double code page 437 line characters.
#pragma once

#include <cstdint>

namespace keldra {

// One character choosing the line set: 'S' single lines, 'D' double lines.
using FrameStyle = char;

// Draws the frame with corners (x1, y1) and (x2, y2) in the current ink and paper.
// The corners come first (top-left, bottom-left, bottom-right, top-right), then the
// vertical sides row by row, then the horizontal sides column by column; the inside
// is not touched and the cursor stays after the last character. Any style other
// than 'S' or 'D' draws nothing.
void DrawFrame(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2,
               FrameStyle style);

}  // namespace keldra
