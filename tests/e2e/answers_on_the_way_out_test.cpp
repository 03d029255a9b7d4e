// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Keldra Project Team
// The ways out and the terminal's answers, over a link that delays each way:
// an answer of any length ends the wait for it, answers that came while nothing
// read keys are not thrown away and waited for again, keys typed after the way
// out are the shell's, and a key typed after a half answer counts.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "tests/support/keldra_steps.h"
#include "tests/support/pty_session.h"

namespace keldra::testing {
namespace {

using Clock = std::chrono::steady_clock;

constexpr char kInterruptKey[] = "\x1c";
// What xterm 379 answers to the device-attributes query: 35 bytes.
constexpr char kXtermAttributes[] = "\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c";
constexpr char kCountdownText[] = "Please Wait.....";

// A link of `delay_ms` each way to a terminal that answers as xterm does.
SessionOptions XtermBehind(int delay_ms) {
  SessionOptions options;
  options.question_file = MakeQuestionFile();
  options.reply_delay_ms = delay_ms;
  options.output_delay_ms = delay_ms;
  options.attributes_answer = kXtermAttributes;
  return options;
}

// Lets `milliseconds` pass with the session pumped: what the link holds goes on.
void PumpFor(PtySession& session, int milliseconds) {
  const auto until = Clock::now() + std::chrono::milliseconds(milliseconds);
  session.WaitUntil([&] { return Clock::now() >= until; }, milliseconds + 1000);
}

// Milliseconds from `take` to the program's end; -1 when it did not end.
template <typename Take>
long MillisecondsToExit(PtySession& session, Take take, int* status) {
  const auto start = Clock::now();
  take();
  *status = session.WaitForExit(5000);
  if (*status < 0) return -1;
  return static_cast<long>(
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

// xterm's answer is longer than any key: it still ends the wait for it, so the
// interrupt key at the first dialog waits only for what the link still holds.
TEST(WaysOutOverALink, XtermsLongAnswerEndsTheWaitForIt) {
  constexpr int kDelayMs = 50;
  PtySession session(XtermBehind(kDelayMs));
  ASSERT_TRUE(session.WaitForText(kMonitorPrompt)) << session.Screen();
  int status = 0;
  const long elapsed = MillisecondsToExit(session, [&] { session.Type(kInterruptKey); }, &status);
  EXPECT_EQ(status, 255);
  EXPECT_GE(elapsed, 0);
  EXPECT_LE(elapsed, kDelayMs + 10) << "the way out waited for an answer that had come";
  session.DeliverHeldReplies();
  EXPECT_EQ(session.TakePendingInput(), "") << "an answer was left for the shell";
}

// The countdown reads no keys, so the answers wait in the terminal's queue
// with nothing reading them; the interrupt key takes them before it drops the
// queued keys, and ends at the countdown's next write.
TEST(WaysOutOverALink, TheInterruptKeyTakesTheAnswersThatCameDuringTheCountdown) {
  constexpr int kDelayMs = 150;
  PtySession session(XtermBehind(kDelayMs));
  ASSERT_TRUE(session.WaitForText(kMonitorPrompt)) << session.Screen();
  session.Type("yn");
  ASSERT_TRUE(session.WaitForText(kCountdownText)) << session.Screen();
  // The link carries the answers meanwhile: they reach the program's queue.
  PumpFor(session, 2 * kDelayMs);
  int status = 0;
  const long elapsed = MillisecondsToExit(session, [&] { session.Type(kInterruptKey); }, &status);
  EXPECT_EQ(status, 255);
  EXPECT_GE(elapsed, 0);
  EXPECT_LE(elapsed, kDelayMs + 120) << "the way out waited for answers it had thrown away";
  session.DeliverHeldReplies();
  EXPECT_EQ(session.TakePendingInput(), "") << "an answer was left for the shell";
}

// Once the answers are in, the way out reads nothing more: what the person
// types after it waits for the shell, as after any program.
TEST(WaysOutOverALink, KeysTypedAfterTheWayOutAreTheShells) {
  PtySession session(XtermBehind(0));
  ASSERT_TRUE(session.WaitForText(kMonitorPrompt)) << session.Screen();
  session.Settle(100);
  session.Type(kInterruptKey);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  session.Type("ls\r");
  EXPECT_EQ(session.WaitForExit(), 255);
  const std::string pending = session.TakePendingInput();
  EXPECT_TRUE(pending == "ls\r" || pending == "ls\n") << ::testing::PrintToString(pending);
  EXPECT_TRUE(session.TerminalModesRestored()) << session.TerminalModesDifference();
}

// A terminal whose answer stops half way: the y typed a moment later cannot
// continue a cursor report or a device-attributes answer, so it is the key it
// is and answers the first dialog.
class AfterAHalfAnswer : public ::testing::TestWithParam<const char*> {};

TEST_P(AfterAHalfAnswer, TheNextYIsAKey) {
  SessionOptions options;
  options.question_file = MakeQuestionFile();
  options.stray_reply = GetParam();
  PtySession session(options);
  ASSERT_TRUE(session.WaitForText(kMonitorPrompt)) << session.Screen();
  session.DeliverHeldReplies();
  PumpFor(session, 100);
  session.Type("y");
  EXPECT_TRUE(session.WaitForText(kReportFilePrompt, 2000)) << session.Screen();
  session.Type(kInterruptKey);
  EXPECT_EQ(session.WaitForExit(), 255);
}

INSTANTIATE_TEST_SUITE_P(Halves, AfterAHalfAnswer,
                         ::testing::Values("\x1b[1", "\x1b[?6", "\x1b[12;"),
                         [](const auto& param_info) {
                           const std::string half = param_info.param;
                           if (half == "\x1b[1") return std::string("CursorReportRow");
                           if (half == "\x1b[?6") return std::string("DeviceAttributes");
                           return std::string("CursorReportColumn");
                         });

}  // namespace
}  // namespace keldra::testing
