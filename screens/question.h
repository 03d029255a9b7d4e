// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Keldra Project Team
// The question screen: one question's two statements in the accent frame.
#pragma once

#include <cstdint>

namespace keldra {

// Draws question `question` (1 to 90) over the previous one: its number, the two
// statements of State.question_bank with their line tails cleared, then the frame.
void DrawQuestion(int question);

// The question screen's frame alone, in the scheme's accent colours.
void DrawQuestionFrame();

// Draws the question, waits for 1 or 2 and counts the chosen statement's category.
void AskQuestion(int question);

// Asks questions `first` to `last` on a freshly cleared screen.
void AskQuestions(std::int16_t first, std::int16_t last);

}  // namespace keldra
