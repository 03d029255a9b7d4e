// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Keldra Project Team
// Every way the program can end leaves the terminal as the user had it: the same
// modes as before the start, the cursor visible, auto-wrap back on. And where no
// usable terminal is found, the program says so on standard error and draws nothing.
#include <signal.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "tests/support/keldra_steps.h"
#include "tests/support/pty_session.h"

namespace keldra::testing {
namespace {

SessionOptions Keldra() {
  SessionOptions options;
  options.question_file = MakeQuestionFile();
  return options;
}

void ExpectTerminalAsTheUserHadIt(const PtySession& session) {
  EXPECT_TRUE(session.TerminalModesRestored()) << session.TerminalModesDifference();
  EXPECT_TRUE(session.CursorVisible());
  EXPECT_TRUE(session.RestoreSentLast());
}

// ---------------------------------------------------------------------------
// Ending a test in progress
// ---------------------------------------------------------------------------

struct ExitPath {
  const char* name;
  std::function<void(PtySession&)> end;
  int status;
};

void SendSignal(PtySession& session, int signal_number) {
  session.Signal(signal_number);
}

void SendInterruptKeyAndForwardedCopies(PtySession& session) {
  session.Type("\x1c");
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
  while (std::chrono::steady_clock::now() < until) {
    session.Signal(SIGINT);
    std::this_thread::sleep_for(std::chrono::microseconds(20));
  }
}

void FinishTheTest(PtySession& session) {
  ASSERT_TRUE(AnswerQuestions(session, 3, 90, [](int) { return '1'; })) << session.Screen();
  ASSERT_TRUE(CloseReport(session)) << session.Screen();
  session.Type("N");
}

void PrintTo(const ExitPath& path, std::ostream* out) {
  *out << path.name;
}

class ExitPaths : public ::testing::TestWithParam<ExitPath> {};

TEST_P(ExitPaths, LeaveTheTerminalAsTheUserHadIt) {
  PtySession session(Keldra());
  ASSERT_TRUE(AnswerStartup(session)) << session.Screen();
  ASSERT_TRUE(AnswerQuestions(session, 1, 2, [](int) { return '2'; }));
  ASSERT_TRUE(WaitForQuestion(session, 3));
  ASSERT_TRUE(session.TerminalRaw());

  GetParam().end(session);
  EXPECT_EQ(session.WaitForExit(), GetParam().status) << session.Screen();
  ExpectTerminalAsTheUserHadIt(session);
}

INSTANTIATE_TEST_SUITE_P(
    Ways, ExitPaths,
    ::testing::Values(
        ExitPath{"NormalEnd", FinishTheTest, 0},
        ExitPath{"InterruptKey", [](PtySession& s) { s.Type("\x1c"); }, 255},
        ExitPath{"SigintFromOutside", [](PtySession& s) { SendSignal(s, SIGINT); }, 255},
        // A wrapper such as `timeout --foreground` forwards the interrupt it got
        // from the terminal too: the copies must not kill the program as it ends.
        ExitPath{"InterruptKeyAndForwardedCopies", SendInterruptKeyAndForwardedCopies, 255},
        // These restore the terminal and then die by the same signal.
        ExitPath{"Sigterm", [](PtySession& s) { SendSignal(s, SIGTERM); }, 128 + SIGTERM},
        ExitPath{"Sighup", [](PtySession& s) { SendSignal(s, SIGHUP); }, 128 + SIGHUP},
        ExitPath{"Sigquit", [](PtySession& s) { SendSignal(s, SIGQUIT); }, 128 + SIGQUIT},
        ExitPath{"Sigusr1", [](PtySession& s) { SendSignal(s, SIGUSR1); }, 128 + SIGUSR1},
        ExitPath{"Sigalrm", [](PtySession& s) { SendSignal(s, SIGALRM); }, 128 + SIGALRM},
        ExitPath{"Sigxcpu", [](PtySession& s) { SendSignal(s, SIGXCPU); }, 128 + SIGXCPU},
        ExitPath{"Sigsegv", [](PtySession& s) { SendSignal(s, SIGSEGV); }, 128 + SIGSEGV},
        ExitPath{"Sigabrt", [](PtySession& s) { SendSignal(s, SIGABRT); }, 128 + SIGABRT},
        ExitPath{"Sigsys", [](PtySession& s) { SendSignal(s, SIGSYS); }, 128 + SIGSYS}),
    [](const ::testing::TestParamInfo<ExitPath>& path) { return path.param.name; });

TEST(ExitPathFailureReport, MissingQuestionFileRestoresTheTerminal) {
  SessionOptions options = Keldra();
  options.write_question_file = false;
  PtySession session(options);
  EXPECT_EQ(session.WaitForExit(), 2);
  EXPECT_TRUE(session.TerminalModesRestored()) << session.TerminalModesDifference();
  EXPECT_TRUE(session.CursorVisible());
}

TEST(ExitPathSuspend, StopRestoresTheTerminalAndContinueRepaints) {
  PtySession session(Keldra());
  ASSERT_TRUE(AnswerStartup(session)) << session.Screen();
  ASSERT_TRUE(AnswerQuestions(session, 1, 2, [](int) { return '1'; }));
  ASSERT_TRUE(WaitForQuestion(session, 3));
  const std::string question_screen = session.Screen();

  session.Signal(SIGTSTP);
  ASSERT_TRUE(session.WaitForStopped()) << "the program did not stop";
  ExpectTerminalAsTheUserHadIt(session);

  // While it is stopped the shell uses the terminal.
  session.InjectOutput("\x1b[0m\x1b[2J\x1b[H$ jobs\r\n[1]+  Stopped   keldra\r\n$ fg\r\n");
  ASSERT_NE(session.Screen(), question_screen);

  session.Signal(SIGCONT);
  ASSERT_TRUE(session.WaitForContinued());
  EXPECT_TRUE(session.WaitUntil([&] { return session.Screen() == question_screen; }))
      << "not repainted:\n"
      << session.Screen();
  EXPECT_TRUE(session.TerminalRaw());
  EXPECT_EQ(session.Cursor(), std::make_pair(71, 19));

  // And the test goes on where it was.
  session.Type("2");
  EXPECT_TRUE(WaitForQuestion(session, 4)) << session.Screen();
  session.Type("\x1c");
  EXPECT_EQ(session.WaitForExit(), 255);
  ExpectTerminalAsTheUserHadIt(session);
}

// ---------------------------------------------------------------------------
// No usable terminal
// ---------------------------------------------------------------------------

struct Refusal {
  const char* name;
  std::function<void(SessionOptions&)> arrange;
  // What keldra(1)'s entry for the status given says of this case.
  const char* documented_as;
};

// The text of keldra(1)'s EXIT STATUS entry that lists `status`: the lines after
// a ".B" line naming it, up to the next entry or section.
std::string ManualEntryForStatus(int status) {
  std::ifstream page(KELDRA_SOURCE_DIR "/doc/keldra.1");
  bool in_section = false;
  bool in_entry = false;
  std::string entry;
  for (std::string line; std::getline(page, line);) {
    if (line.rfind(".SH", 0) == 0) {
      if (in_entry) break;
      in_section = line == ".SH EXIT STATUS";
      continue;
    }
    if (!in_section) continue;
    if (line == ".TP") {
      if (in_entry) break;
      continue;
    }
    if (line.rfind(".B ", 0) == 0 && entry.empty() && !in_entry) {
      std::istringstream codes(line.substr(3));
      for (std::string code; codes >> code;) in_entry = in_entry || code == std::to_string(status);
      continue;
    }
    if (in_entry) entry += line + " ";
  }
  return entry;
}

void PrintTo(const Refusal& refusal, std::ostream* out) {
  *out << refusal.name;
}

class NoUsableTerminal : public ::testing::TestWithParam<Refusal> {};

TEST_P(NoUsableTerminal, SaysSoOnOneLineAndDrawsNothing) {
  SessionOptions options = Keldra();
  options.stderr_file = "stderr.txt";
  GetParam().arrange(options);
  PtySession session(options);
  const int status = session.WaitForExit();
  EXPECT_NE(status, 0);
  EXPECT_NE(status, -1) << "still running:\n" << session.Screen();

  const std::string message = session.ReadFile("stderr.txt");
  EXPECT_GT(message.size(), 1u);
  EXPECT_EQ(message.find('\n'), message.size() - 1) << message;
  EXPECT_EQ(session.ReadFile("stdout.txt"), "");
  // Nothing reached the screen, and the modes were never touched.
  for (int row = 1; row <= options.rows; ++row) {
    EXPECT_EQ(session.Row(row), std::string(static_cast<std::size_t>(options.columns), ' '))
        << "row " << row;
  }
  if (options.terminal) {
    EXPECT_TRUE(session.TerminalModesRestored()) << session.TerminalModesDifference();
  }
  const std::string entry = ManualEntryForStatus(status);
  EXPECT_NE(entry.find(GetParam().documented_as), std::string::npos)
      << "keldra(1) on status " << status << ": " << entry << "\nthe program said: " << message;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NoUsableTerminal,
    ::testing::Values(
        Refusal{"NoTerminalAtAll", [](SessionOptions& o) { o.terminal = false; }, "none at all"},
        Refusal{"DumbTerminal", [](SessionOptions& o) { o.environment = {"TERM=dumb"}; },
                "TERM unset or dumb"},
        Refusal{"NoTermVariable", [](SessionOptions& o) { o.environment = {"TERM"}; },
                "TERM unset or dumb"},
        // ulimit -n 4 and 5: the terminal opens, but leaves no descriptors for
        // the pipe the signal handling needs beside it. (Under 4, a sanitized
        // build's own libraries cannot even be loaded.)
        Refusal{"FourOpenFiles", [](SessionOptions& o) { o.open_files_limit = 4; }, "too few open files"},
        Refusal{"FiveOpenFiles", [](SessionOptions& o) { o.open_files_limit = 5; }, "too few open files"}),
    [](const ::testing::TestParamInfo<Refusal>& refusal) { return refusal.param.name; });

TEST(LargerWindow, QuestionScreenStaysAtItsPlace) {
  SessionOptions options = Keldra();
  options.columns = 100;
  options.rows = 30;
  PtySession session(options);
  ASSERT_TRUE(AnswerStartup(session)) << session.Screen();
  EXPECT_EQ(session.Text(8, 29, 12), "1) ---- 1. Statement 1");
  EXPECT_EQ(session.Glyph(6, 7), U'╔');
  EXPECT_EQ(session.Glyph(71, 19), U'╝');
  session.Type("\x1c");
  EXPECT_EQ(session.WaitForExit(), 255);
  ExpectTerminalAsTheUserHadIt(session);
}

// ---------------------------------------------------------------------------
// kill -9: the one ending the program cannot hear
// ---------------------------------------------------------------------------

// Whether the terminal wraps: a line of 100 characters from the top left.
bool Wraps(PtySession& session) {
  session.RunInTerminal("printf '\\033[H\\033[2J%0100d' 0");
  return Trimmed(session.Row(2)) == std::string(20, '0');
}

std::string ManualPage() {
  std::ifstream page(KELDRA_SOURCE_DIR "/doc/keldra.1");
  std::ostringstream text;
  text << page.rdbuf();
  return text.str();
}

// What SIGKILL leaves, and what gives the terminal back as keldra(1) tells:
// `stty sane` the echo and line editing but not the terminal's own auto-wrap,
// `reset` both, and Ctrl-C as the interrupt character again.
TEST(KillNine, LeavesTheTerminalRawUntilReset) {
  PtySession session(Keldra());
  ASSERT_TRUE(AnswerStartup(session)) << session.Screen();
  session.Signal(SIGKILL);
  EXPECT_EQ(session.WaitForExit(), 128 + SIGKILL);
  EXPECT_TRUE(session.TerminalRaw());
  EXPECT_FALSE(Wraps(session)) << "auto-wrap is left off";

  ASSERT_EQ(session.RunInTerminal("stty sane"), 0);
  EXPECT_FALSE(session.TerminalRaw());
  EXPECT_FALSE(Wraps(session)) << "stty sane leaves auto-wrap off";

  ASSERT_EQ(session.RunInTerminal("TERM=xterm-256color reset"), 0);
  EXPECT_FALSE(session.TerminalRaw());
  EXPECT_TRUE(Wraps(session)) << session.Screen();
  EXPECT_TRUE(session.CursorVisible());
  ASSERT_EQ(session.RunInTerminal("stty -a > modes.txt"), 0);
  EXPECT_NE(session.ReadFile("modes.txt").find("intr = ^C"), std::string::npos)
      << session.ReadFile("modes.txt");

  const std::string page = ManualPage();
  EXPECT_NE(page.find("kill \\-9"), std::string::npos) << "keldra(1) tells of kill -9";
  EXPECT_NE(page.find(".BR reset (1)"), std::string::npos) << "and of reset";
}

}  // namespace
}  // namespace keldra::testing
