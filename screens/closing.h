// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Keldra Project Team
// The closing dialog after each report: does another person want the test?
#pragma once

namespace keldra {

// Clears the screen and draws the dialog's frame and question.
void DrawAnotherPerson();

// Draws the dialog and waits; true when another person wants to take the test.
bool AskAnotherPerson();

}  // namespace keldra
