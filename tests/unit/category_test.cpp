// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Keldra Project Team
#include <gtest/gtest.h>

#include <string_view>

#include "engine/program_state.h"
#include "engine/tally.h"

namespace keldra {
namespace {

// The counters' order is written out here, not read from the table under test.
TEST(CategoryPosition, FollowsTheDeclaredOrder) {
  const std::string_view order = "GLITVSRDCENAPXBOZKFW";
  // Positions count from 1, so 'G' at index 0 must give 1 and 'W' at index 19 must give 20.
  for (std::size_t i = 0; i < order.size(); ++i) {
    EXPECT_EQ(CategoryPosition(static_cast<Category>(order[i])), static_cast<int>(i + 1))
        << order[i];
  }
}

TEST(CategoryPosition, OnlyTheTwentyUpperCaseLettersAreCategories) {
  // An int counter is needed to cover all 256 byte values: a std::uint8_t would wrap from 255 to 0
  // and never end the loop.
  for (int code = 0; code < 256; ++code) {
    const bool category = code >= 'A' && code <= 'Z' && code != 'H' && code != 'J' && code != 'M' &&
                          code != 'Q' && code != 'U' && code != 'Y';
    EXPECT_EQ(CategoryPosition(static_cast<std::uint8_t>(code)) != 0, category) << code;
  }
}

TEST(CountChoice, AddsOneToTheCategoryAndNothingForOtherCharacters) {
  // The tally is global state, so it is zeroed first; counts left from elsewhere would break the
  // exact totals below.
  State.tally = {};
  CountChoice('P');
  CountChoice('P');
  CountChoice('W');
  for (std::uint8_t stray : {std::uint8_t{'g'}, std::uint8_t{26}, std::uint8_t{13},
                             std::uint8_t{'H'}, std::uint8_t{' '}}) {
    CountChoice(stray);
  }
  // The sum over positions 1 to kCategoryCount exposes a stray credited to another category, which
  // checking 'P' and 'W' alone would miss.
  int total = 0;
  for (int position = 1; position <= kCategoryCount; ++position)
    total += State.tally.counts[position];
  EXPECT_EQ(total, 3);
  EXPECT_EQ(State.tally.counts[CategoryPosition('P')], 2);
  EXPECT_EQ(State.tally.counts[CategoryPosition('W')], 1);
}

}  // namespace
}  // namespace keldra
