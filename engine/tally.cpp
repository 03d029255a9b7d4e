// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Keldra Project Team
#include "engine/tally.h"

namespace keldra {

int CategoryPosition(Category category) {
  for (int position = 1; position <= kCategoryCount; ++position) {
    if (static_cast<std::uint8_t>(kCategoryLetters[position - 1]) == category) return position;
  }
  return 0;
}

void CountChoice(Category category) {
  if (const int position = CategoryPosition(category)) ++State.tally.counts[position];
}

}  // namespace keldra
