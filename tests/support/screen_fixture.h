// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Keldra Project Team
// The program state the screen tests draw every screen from, in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/palette_slots.h"
#include "engine/program_state.h"
#include "engine/report.h"
#include "engine/tally.h"
#include "screens/title.h"
#include "tests/support/worked_example.h"

namespace keldra::testing {

// The question bank, credit and tally every screen is drawn from: statements
// "Statement N", except that question 46's first one is 60 characters long, as
// long as the program keeps, to show where the frame covers it; the worked
// example's tally, and the palette given.
inline void UseScreenFixture(const Palette& palette) {
  State = {};
  State.palette = palette;
  for (int index = 1; index <= kStatementCount; ++index) {
    StatementText& text = State.question_bank.texts[index];
    text.Clear();
    const std::string statement =
        index == 91 ? "Statement 91, long enough to run on under the question frame"
                    : "Statement " + std::to_string(index);
    for (char c : statement) text.Append(c);
    State.question_bank.categories[index] =
        static_cast<Category>(kCategoryLetters[(index - 1) % kCategoryCount]);
  }
  BuildCredit();
  for (std::size_t i = 0; i < kWorkedExampleLetters.size(); ++i) {
    State.tally.counts[CategoryPosition(kWorkedExampleLetters[i])] =
        static_cast<std::int16_t>(kWorkedExampleCounts[i]);
  }
  ComputeTraitTotals();
}

}  // namespace keldra::testing
