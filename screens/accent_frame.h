// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Keldra Project Team
// The double frame in the scheme's accent colours, shared by the question screen
// and the closing dialog.
#pragma once

#include <cstdint>

namespace keldra {

// DrawFrame in AccentInk on FramePaper, then PlainInk on PlainPaper for what follows.
void DrawAccentFrame(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2);

}  // namespace keldra
