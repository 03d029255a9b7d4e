// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Keldra Project Team
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "engine/program_state.h"
#include "screens/title.h"

namespace keldra {
namespace {

// Each case starts from the empty line LoadQuestionBank leaves behind.
class BuildCreditTest : public ::testing::Test {
 protected:
  void SetUp() override {
    State.credit_line.Clear();
    for (char& c : State.credit_chars) c = '\0';
  }
  void TearDown() override { SetUp(); }

  static std::string Line() { return std::string(State.credit_line.View()); }
};

TEST_F(BuildCreditTest, UnscramblesTheStoredCredit) {
  BuildCredit();
  EXPECT_EQ(Line(), "The Keldra Project Team");
  EXPECT_EQ(std::string(State.credit_chars + 1, kCreditLength), "The Keldra Project Team");
}

TEST_F(BuildCreditTest, ASecondCallAddsNothing) {
  BuildCredit();
  BuildCredit();
  EXPECT_EQ(Line(), "The Keldra Project Team");
}

// The line appends and does not clear: what it already holds comes first, and the
// credit is cut where the line is full.
TEST_F(BuildCreditTest, AppendsToWhatTheLineHoldsAndCutsAt23) {
  State.credit_line.Assign("ABC");
  BuildCredit();
  EXPECT_EQ(Line(), "ABCThe Keldra Project T");
}

struct WordCase {
  const char* name;
  std::uint16_t high_byte;  // put in front of every character
  std::uint8_t mask;
  char first;  // the character each case's words are made from
};

class BuildCreditWordsTest : public BuildCreditTest,
                             public ::testing::WithParamInterface<WordCase> {};

// Whatever characters the words give, control codes and NUL included, the line
// ends up exactly 23 characters long and only the low byte of each word counts.
TEST_P(BuildCreditWordsTest, KeepsTheLowByteOfEveryWord) {
  const WordCase& c = GetParam();
  CreditWordTable words = {0xFFFF};  // slot 0 is never read
  std::string expected;
  for (int i = 1; i <= kCreditLength; ++i) {
    const auto character = static_cast<std::uint8_t>(c.first + i - 1);
    expected.push_back(static_cast<char>(character));
    words[i] = static_cast<std::uint16_t>((c.high_byte << 8) | (character ^ c.mask));
  }
  BuildCreditFrom(words, c.mask);
  ASSERT_EQ(State.credit_line.length, kCreditLength);
  EXPECT_EQ(Line(), expected);
  EXPECT_EQ(std::string(State.credit_chars + 1, kCreditLength), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Words, BuildCreditWordsTest,
    ::testing::Values(WordCase{"PlainLettersNoMask", 0x00, 0x00, 'A'},
                      WordCase{"HighBytesSet", 0xFF, 0x5A, 'a'},
                      WordCase{"NulAndControlCodes", 0x80, 0xFF, '\0'},
                      WordCase{"TopOfCodePage", 0x12, 0x81, static_cast<char>(0xE9)}),
    [](const ::testing::TestParamInfo<WordCase>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace keldra
