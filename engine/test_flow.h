// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Keldra Project Team
// The test flow: the loop over test takers, the question screen and the counting
// of answers. The program's main sequence around it is in app/main.cpp.
#pragma once

#include <cstdint>

#include "engine/program_state.h"

namespace keldra {

// The 20 category letters in the order of the Tally's counters.
inline constexpr char kCategoryLetters[] = "GLITVSRDCENAPXBOZKFW";

// The counter position (1 to 20) of a category letter, or 0 when the character
// is not one of the 20 upper-case letters.
int CategoryPosition(Category category);

// Adds one to the counter of the category; any other character counts nowhere.
void CountChoice(Category category);

// Asks questions `first` to `last` on a freshly cleared screen.
void AskQuestions(std::int16_t first, std::int16_t last);

// The closing dialog; true when another person wants to take the test.
bool AskAnotherPerson();

// One complete test per test taker until nobody else wants one.
void RunTestLoop();

}  // namespace keldra
