// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Keldra Project Team
#include "base/decimal.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace keldra {
namespace {

struct DecimalCase {
  int value;
  std::size_t width;
  const char* text;
};

// The screen's counts may go negative past 32767 answers to one category, and a
// width below the digits' count never cuts them.
TEST(FormatDecimal, WritesRightAlignedDigitsAndSign) {
  const DecimalCase cases[] = {
      {0, 0, "0"},
      {7, 2, " 7"},
      {42, 1, "42"},
      {100, 3, "100"},
      {-32768, 0, "-32768"},
      {-5, 4, "  -5"},
      {INT_MAX, 0, "2147483647"},
      {INT_MIN, 0, "-2147483648"},
  };
  for (const DecimalCase& c : cases) {
    char out[32];
    const std::size_t length = FormatDecimal(c.value, c.width, out);
    EXPECT_EQ(std::string(out, length), c.text) << c.value << " in " << c.width;
  }
}

}  // namespace
}  // namespace keldra
