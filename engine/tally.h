// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Keldra Project Team
// The tally of answers: which of the 20 categories a chosen statement counts in.
#pragma once

#include "engine/program_state.h"

namespace keldra {

// The 20 category letters in the order of the Tally's counters.
inline constexpr char kCategoryLetters[] = "GLITVSRDCENAPXBOZKFW";

// The counter position (1 to 20) of a category letter, or 0 when the character
// is not one of the 20 upper-case letters.
int CategoryPosition(Category category);

// Adds one to the counter of the category; any other character counts nowhere.
void CountChoice(Category category);

}  // namespace keldra
