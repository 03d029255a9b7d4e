// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Keldra Project Team
// The three key prompts every screen waits with.
#pragma once

#include "console/palette.h"

namespace keldra {

// Waits for 1 or 2, ignoring every other key; true for 2.
bool AskChoice();

// Waits for Y, y, Enter (true) or N, n (false), ignoring every other key.
bool AskYesNo();

// Writes "Press [◄─┘] to continue...." at (4, 24) in the palette's HighlightInk
// and sets PlainInk.
void DrawEnterPrompt(const Palette& palette);

// DrawEnterPrompt, then waits for Enter, ignoring every other key.
void WaitForEnter(const Palette& palette);

}  // namespace keldra
