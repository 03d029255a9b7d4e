// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Keldra Project Team
// Repainting from the screen model: Ctrl-L and a window resize bring back the
// screen exactly, after something else has scribbled over the terminal.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/keldra_steps.h"
#include "tests/support/pty_session.h"

namespace keldra::testing {
namespace {

// Question 1 on screen, then the terminal's contents spoiled behind the program's back.
class Repaint : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(AnswerStartup(session_));
    ASSERT_TRUE(WaitForQuestion(session_, 1));
    before_ = TakePicture(session_);
    session_.InjectOutput("\x1b[0m\x1b[2J\x1b[3;3Hscribbled\x1b[41m\x1b[20;1Hover");
    ASSERT_NE(TakePicture(session_), before_);
  }

  PtySession session_;
  Picture before_;
};

TEST_F(Repaint, CtrlLRedrawsTheScreenAndCountsAsNoAnswer) {
  session_.Type("\x0c");
  EXPECT_TRUE(session_.WaitUntil([&] { return TakePicture(session_) == before_; }));
  EXPECT_EQ(session_.Cursor(), std::make_pair(71, 19));
  // Still question 1: the key was ignored, the next answer moves on.
  session_.Type("1");
  EXPECT_TRUE(WaitForQuestion(session_, 2));
}

TEST_F(Repaint, AWindowResizeRedrawsTheScreen) {
  session_.Resize(90, 30);
  EXPECT_TRUE(session_.WaitUntil([&] { return TakePicture(session_) == before_; }));
  EXPECT_EQ(session_.Cursor(), std::make_pair(71, 19));
  session_.Type("2");
  EXPECT_TRUE(WaitForQuestion(session_, 2));
}

}  // namespace
}  // namespace keldra::testing
