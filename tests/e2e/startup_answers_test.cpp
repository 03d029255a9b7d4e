// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Keldra Project Team
// The start-up questions go out at once and their answers are collected when
// first needed, while the question file loads. A terminal that answers late
// still gets the screens it would have got at once, and every way out taken
// while answers are on their way reads them first: none reaches the shell as
// typed text, and the terminal is given back as it was.
#include <signal.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/keldra_steps.h"
#include "tests/support/pty_session.h"

namespace keldra::testing {
namespace {

// Well inside the program's quarter-second wait, and long enough for the test
// to take its way out before the answers come.
constexpr int kLateAnswerMs = 120;
constexpr char kCursorQuery[] = "\x1b[6n";

bool QueriesSent(PtySession& session) {
  return session.WaitUntil(
      [&] { return session.Output().find(kCursorQuery) != std::string::npos; });
}

// Once the program has ended or stopped and the late answers have all been
// sent: nothing waits to be read by whatever reads the terminal next, and the
// terminal has the user's modes, cursor visible.
void ExpectNothingLeftForTheShell(PtySession& session, const std::string& what) {
  session.DeliverHeldReplies();
  EXPECT_EQ(session.TakePendingInput(), "") << what << ": answers left as typed text";
  EXPECT_TRUE(session.TerminalModesRestored()) << what << ": " << session.TerminalModesDifference();
  EXPECT_TRUE(session.CursorVisible()) << what;
}

// ---------------------------------------------------------------------------
// The same first screen, answered at once or late
// ---------------------------------------------------------------------------

struct TerminalKind {
  const char* name;
  Rgb paper;
  bool wide_glyphs;
};

void PrintTo(const TerminalKind& kind, std::ostream* out) {
  *out << kind.name;
}

class LateAnswers : public ::testing::TestWithParam<TerminalKind> {
 protected:
  SessionOptions Options(int delay_ms) const {
    SessionOptions options;
    options.question_file = MakeQuestionFile();
    options.default_ink = {0, 0, 0};
    options.default_paper = GetParam().paper;
    options.box_glyphs_wide = GetParam().wide_glyphs;
    options.reply_delay_ms = delay_ms;
    // The cursor stands on row 3, under the shell's lines.
    options.screen_before = "user@host:~$ ls\r\nquendar.txt\r\n";
    return options;
  }
};

// The same bytes and the same picture: the background's answer decided the
// colours, the glyph probe the frames, the cursor report where the start stood.
TEST_P(LateAnswers, GiveTheSameFirstDialogAsPromptOnes) {
  PtySession prompt(Options(0));
  ASSERT_TRUE(prompt.WaitForText(kMonitorPrompt)) << prompt.Screen();
  prompt.Settle();
  PtySession late(Options(kLateAnswerMs));
  ASSERT_TRUE(late.WaitForText(kMonitorPrompt)) << late.Screen();
  late.Settle();
  EXPECT_EQ(late.Output(), prompt.Output());
  EXPECT_TRUE(TakePicture(late) == TakePicture(prompt)) << late.Screen();
  EXPECT_EQ(late.Cursor(), prompt.Cursor());
  // Nothing of the answers was taken as a key: Y still answers the dialog.
  late.Type("Y");
  EXPECT_TRUE(late.WaitForText(kReportFilePrompt)) << late.Screen();
}

INSTANTIATE_TEST_SUITE_P(Terminals, LateAnswers,
                         ::testing::Values(TerminalKind{"Dark", {0, 0, 0}, false},
                                           TerminalKind{"Light", {255, 255, 255}, false},
                                           TerminalKind{"WideBoxGlyphs", {0, 0, 0}, true}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// Keys typed while the answers are on their way keep their order around them:
// the Enter and N typed before the answers come answer the two dialogs.
TEST(LateAnswers, KeysTypedMeanwhileStayInOrder) {
  SessionOptions options;
  options.question_file = MakeQuestionFile();
  options.reply_delay_ms = kLateAnswerMs;
  PtySession session(options);
  ASSERT_TRUE(QueriesSent(session));
  session.Type("\rN");
  EXPECT_TRUE(session.WaitForText(kContinuePromptTail)) << session.Screen();
  session.Type("\x1c");
  EXPECT_EQ(session.WaitForExit(), 255);
}

// ---------------------------------------------------------------------------
// Every way out while the answers are on their way
// ---------------------------------------------------------------------------

struct WayOut {
  const char* name;
  // Puts the question file (or what stands for it) in place.
  std::function<void(const std::string& folder)> arrange;
  // Takes the way out, once the questions have gone to the terminal.
  std::function<void(PtySession&)> take;
  int status;
};

void PrintTo(const WayOut& way, std::ostream* out) {
  *out << way.name;
}

void EndlessFile(const std::string& folder) {
  std::filesystem::create_symlink("/dev/zero", folder + "/quendar.txt");
}
void FifoWithoutWriter(const std::string& folder) {
  mkfifo((folder + "/quendar.txt").c_str(), 0600);
}
void NoFile(const std::string&) {}

const WayOut kWaysOut[] = {
    {"MissingFileFailureReport", NoFile, [](PtySession&) {}, 2},
    {"InterruptKeyWhileReading", EndlessFile, [](PtySession& s) { s.Type("\x1c"); }, 255},
    {"SigintWhileReading", EndlessFile, [](PtySession& s) { s.Signal(SIGINT); }, 255},
    {"SigtermWhileReading", EndlessFile, [](PtySession& s) { s.Signal(SIGTERM); }, 128 + SIGTERM},
    {"SighupWhileReading", EndlessFile, [](PtySession& s) { s.Signal(SIGHUP); }, 128 + SIGHUP},
    // In the open of a FIFO nobody writes to, the handler itself gives the
    // terminal back.
    {"InterruptKeyInABlockedOpen", FifoWithoutWriter, [](PtySession& s) { s.Type("\x1c"); }, 255},
    {"SigtermInABlockedOpen", FifoWithoutWriter, [](PtySession& s) { s.Signal(SIGTERM); },
     128 + SIGTERM},
    {"SighupInABlockedOpen", FifoWithoutWriter, [](PtySession& s) { s.Signal(SIGHUP); },
     128 + SIGHUP},
};

// A session whose question file `arrange` makes in the session's folder, on a
// terminal that answers late.
SessionOptions LateAnswersAt(std::function<void(const std::string& folder)> arrange) {
  SessionOptions options;
  options.write_question_file = false;
  options.prepare = std::move(arrange);
  options.reply_delay_ms = kLateAnswerMs;
  return options;
}

class EndsWithAnswersOutstanding : public ::testing::TestWithParam<WayOut> {};

TEST_P(EndsWithAnswersOutstanding, LeavesNoAnswerForTheShell) {
  PtySession session(LateAnswersAt(GetParam().arrange));
  ASSERT_TRUE(QueriesSent(session));
  GetParam().take(session);
  EXPECT_EQ(session.WaitForExit(), GetParam().status) << session.Screen();
  ExpectNothingLeftForTheShell(session, GetParam().name);
}

INSTANTIATE_TEST_SUITE_P(Cases, EndsWithAnswersOutstanding, ::testing::ValuesIn(kWaysOut),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// A stop while the answers are on their way: while stopped the shell has the
// terminal, with no answer in its input; continued, the program goes on, and
// its end leaves nothing either.
class StoppedWithAnswersOutstanding
    : public ::testing::TestWithParam<std::pair<const char*, void (*)(const std::string&)>> {};

TEST_P(StoppedWithAnswersOutstanding, LeavesNoAnswerForTheShell) {
  PtySession session(LateAnswersAt(GetParam().second));
  ASSERT_TRUE(QueriesSent(session));
  session.Signal(SIGTSTP);
  ASSERT_TRUE(session.WaitForStopped());
  ExpectNothingLeftForTheShell(session, "while stopped");

  session.Signal(SIGCONT);
  ASSERT_TRUE(session.WaitForContinued());
  ASSERT_TRUE(session.WaitUntil([&] { return session.TerminalRaw(); }));
  session.Signal(SIGTERM);
  EXPECT_EQ(session.WaitForExit(), 128 + SIGTERM);
  ExpectNothingLeftForTheShell(session, "after the end");
}

INSTANTIATE_TEST_SUITE_P(Cases, StoppedWithAnswersOutstanding,
                         ::testing::Values(std::pair{"WhileReading", &EndlessFile},
                                           std::pair{"InABlockedOpen", &FifoWithoutWriter}),
                         [](const auto& param_info) { return std::string(param_info.param.first); });

}  // namespace
}  // namespace keldra::testing
