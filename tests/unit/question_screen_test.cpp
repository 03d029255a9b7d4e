// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Keldra Project Team
// The question screen goes out in one write, and the interrupt key keeps its
// rule all the same: an interrupt pending as the screen starts is acted on
// after its first piece, the question's number, not after the whole screen.
// Run in a child process of its own, with the program's signal handlers, on a
// pseudo-terminal; the child tells what its screen held when it ended.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "console/console.h"
#include "engine/program_state.h"
#include "screens/question.h"
#include "tests/support/pty_console.h"

namespace keldra {
namespace {

// At the end: row 12 of the console's screen, on standard error.
void TellRow12() {
  std::string text;
  for (int column = 1; column <= 80; ++column) {
    const Cell cell = ConsoleScreen().At(column, 12);
    text += cell.known ? static_cast<char>(cell.glyph) : '.';
  }
  std::fprintf(stderr, "row 12: [%s]\n", text.c_str());
}

[[noreturn]] void DrawSecondQuestionAfterAnInterrupt() {
  // The program's signal handlers; the two screens fit the pseudo-terminal's
  // buffer, so nothing need read them.
  testing::PtyConsoleOptions options;
  options.signal_handlers = true;
  options.drain = false;
  if (!testing::PtyConsole::Start(options)) std::_Exit(3);
  for (int statement = 1; statement <= 4; ++statement) {
    State.question_bank.texts[statement].Assign("Statement " + std::to_string(statement));
  }
  DrawQuestion(1);
  std::atexit(TellRow12);
  raise(SIGINT);
  DrawQuestion(2);
  std::_Exit(0);  // not reached: the interrupt ends the program
}

TEST(QuestionScreenInterrupt, PendingAsTheScreenStartsStopsAfterItsFirstPiece) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Question 2's number over question 1's (the frame's side in column 6), then
  // "^C"; question 1's texts stay.
  EXPECT_EXIT(DrawSecondQuestionAfterAnInterrupt(), ::testing::ExitedWithCode(255),
              "row 12: \\[\\.{5}.\\.2\\^C---- 1\\. Statement 1 ");
}

}  // namespace
}  // namespace keldra
