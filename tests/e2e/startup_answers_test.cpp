// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Keldra Project Team
// The start-up questions go out with the first dialog, which is drawn without
// waiting for their answers; the answers are taken from the keys whenever they
// come. Whatever the terminal answers, at once, late, half, twice, out of order
// or never, and on every way out: nothing reaches the shell, every key counts,
// and the terminal is given back as it was. Before the first dialog nothing has
// been asked, so a way out then sends nothing at all.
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

constexpr char kInterruptKey[] = "\x1c";
constexpr char kAttributesQuery[] = "\x1b[c";

// Once the program has ended or stopped and the late answers have all been
// sent: nothing waits to be read by whatever reads the terminal next, and the
// terminal has the user's modes, cursor visible.
void ExpectNothingLeftForTheShell(PtySession& session, const std::string& what) {
  session.DeliverHeldReplies();
  EXPECT_EQ(session.TakePendingInput(), "") << what << ": answers left as typed text";
  EXPECT_TRUE(session.TerminalModesRestored()) << what << ": " << session.TerminalModesDifference();
  EXPECT_TRUE(session.CursorVisible()) << what;
}

SessionOptions AnswersAfter(int delay_ms) {
  SessionOptions options;
  options.question_file = MakeQuestionFile();
  options.reply_delay_ms = delay_ms;
  return options;
}

// ---------------------------------------------------------------------------
// The same first dialog, answered at once or late
// ---------------------------------------------------------------------------

struct TerminalKind {
  const char* name;
  Rgb paper;
  int box_glyph_cells;
};

void PrintTo(const TerminalKind& kind, std::ostream* out) {
  *out << kind.name;
}

class LateAnswers : public ::testing::TestWithParam<TerminalKind> {
 protected:
  SessionOptions Options(int delay_ms) const {
    SessionOptions options = AnswersAfter(delay_ms);
    options.default_ink = {0, 0, 0};
    options.default_paper = GetParam().paper;
    options.box_glyph_cells = GetParam().box_glyph_cells;
    options.screen_before = "user@host:~$ ls\r\nquendar.txt\r\n";
    return options;
  }
};

// The first dialog is on the screen before a late terminal has even had the
// questions back, and once the answers are in, the screen is the one a prompt
// terminal shows: the glyph probe decided the frames. Nothing of the answers
// was taken as a key: Y still answers the dialog.
TEST_P(LateAnswers, GiveTheSameFirstDialogAsPromptOnes) {
  PtySession prompt(Options(0));
  ASSERT_TRUE(prompt.WaitForText(kMonitorPrompt)) << prompt.Screen();
  prompt.Settle();
  PtySession late(Options(300));
  ASSERT_TRUE(late.WaitForText(kMonitorPrompt, 250)) << "the first dialog waited for the answers";
  late.DeliverHeldReplies();
  late.Settle();
  EXPECT_EQ(late.Output(), prompt.Output());
  EXPECT_TRUE(TakePicture(late) == TakePicture(prompt)) << late.Screen();
  EXPECT_EQ(late.Cursor(), prompt.Cursor());
  late.Type("Y");
  EXPECT_TRUE(late.WaitForText(kReportFilePrompt)) << late.Screen();
}

INSTANTIATE_TEST_SUITE_P(Terminals, LateAnswers,
                         ::testing::Values(TerminalKind{"Dark", {0, 0, 0}, 1},
                                           TerminalKind{"Light", {255, 255, 255}, 1},
                                           TerminalKind{"WideBoxGlyphs", {0, 0, 0}, 2},
                                           TerminalKind{"NotInUtf8Mode", {0, 0, 0}, 3}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// Keys typed while the answers are on their way keep their order around them:
// the Enter and N typed before the answers come answer the two dialogs.
TEST(LateAnswers, KeysTypedMeanwhileStayInOrder) {
  PtySession session(AnswersAfter(300));
  ASSERT_TRUE(session.WaitForText(kMonitorPrompt)) << session.Screen();
  session.Type("\rN");
  EXPECT_TRUE(session.WaitForText(kContinuePromptTail)) << session.Screen();
  session.Type(kInterruptKey);
  EXPECT_EQ(session.WaitForExit(), 255);
  ExpectNothingLeftForTheShell(session, "interrupt key");
}

// ---------------------------------------------------------------------------
// Answers that stop half way, come twice or out of order
// ---------------------------------------------------------------------------

struct OddAnswer {
  const char* name;
  std::string stray;  // sent right after the answers to the questions
  int cursor_report_extra_delay_ms;
};

void PrintTo(const OddAnswer& odd, std::ostream* out) {
  *out << odd.name;
}

const OddAnswer kOddAnswers[] = {
    {"HalfBackgroundAnswer", "\x1b]11;rgb:0000/00", 0},
    {"HalfCursorReport", "\x1b[12;", 0},
    {"AnsweredTwice", "\x1b[4;2R\x1b[?1;2c", 0},
    // Behind a multiplexer that answers the device attributes itself.
    {"CursorReportAfterTheAttributes", "", 300},
};

class OddAnswers : public ::testing::TestWithParam<OddAnswer> {
 protected:
  SessionOptions Options() const {
    SessionOptions options = AnswersAfter(0);
    options.stray_reply = GetParam().stray;
    options.cursor_report_extra_delay_ms = GetParam().cursor_report_extra_delay_ms;
    return options;
  }
};

// A key typed after a quiet moment counts, whatever came before it: a reply
// that stopped half way is given up, and swallows neither y nor Enter.
TEST_P(OddAnswers, TheKeysAfterThemCount) {
  PtySession session(Options());
  ASSERT_TRUE(session.WaitForText(kMonitorPrompt)) << session.Screen();
  session.DeliverHeldReplies();
  session.Settle(400);
  session.Type("y");
  ASSERT_TRUE(session.WaitForText(kReportFilePrompt)) << session.Screen();
  session.Settle(400);
  session.Type("\r");
  EXPECT_TRUE(session.WaitForText(kFileNamePrompt)) << session.Screen();
  session.Type(kInterruptKey);
  EXPECT_EQ(session.WaitForExit(), 255);
  ExpectNothingLeftForTheShell(session, GetParam().name);
}

// Ended at once, while they are still coming: nothing the program waited for is
// left for the shell. A way out reads no further than the last answer it waits
// for, so that keys typed after it are the shell's; a stray that the terminal
// sends after that last answer is in the keys' place. It either went with the
// program's keys or is left whole, never a piece of it.
TEST_P(OddAnswers, LeaveNothingForTheShellOnAWayOut) {
  PtySession session(Options());
  ASSERT_TRUE(session.WaitForText(kMonitorPrompt)) << session.Screen();
  session.Signal(SIGTERM);
  EXPECT_EQ(session.WaitForExit(), 128 + SIGTERM);
  if (GetParam().stray.empty()) {
    ExpectNothingLeftForTheShell(session, GetParam().name);
    return;
  }
  session.DeliverHeldReplies();
  const std::string left = session.TakePendingInput();
  EXPECT_TRUE(left.empty() || left == GetParam().stray) << GetParam().name << ": left " << left;
  EXPECT_TRUE(session.TerminalModesRestored()) << session.TerminalModesDifference();
  EXPECT_TRUE(session.CursorVisible());
}

INSTANTIATE_TEST_SUITE_P(Cases, OddAnswers, ::testing::ValuesIn(kOddAnswers),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// ---------------------------------------------------------------------------
// Every way out at the first dialog, with the answers still on their way
// ---------------------------------------------------------------------------

struct WayOut {
  const char* name;
  std::function<void(PtySession&)> take;
  int status;
};

const WayOut kWaysOut[] = {
    {"InterruptKey", [](PtySession& s) { s.Type(kInterruptKey); }, 255},
    {"Sigint", [](PtySession& s) { s.Signal(SIGINT); }, 255},
    {"Sigterm", [](PtySession& s) { s.Signal(SIGTERM); }, 128 + SIGTERM},
    {"Sighup", [](PtySession& s) { s.Signal(SIGHUP); }, 128 + SIGHUP},
    {"Sigquit", [](PtySession& s) { s.Signal(SIGQUIT); }, 128 + SIGQUIT},
};

class EndsAtTheFirstDialog
    : public ::testing::TestWithParam<std::tuple<WayOut, int>> {};

TEST_P(EndsAtTheFirstDialog, LeavesNoAnswerForTheShell) {
  const auto& [way, delay_ms] = GetParam();
  PtySession session(AnswersAfter(delay_ms));
  ASSERT_TRUE(session.WaitForText(kMonitorPrompt)) << session.Screen();
  way.take(session);
  EXPECT_EQ(session.WaitForExit(), way.status) << session.Screen();
  ExpectNothingLeftForTheShell(session, way.name);
}

INSTANTIATE_TEST_SUITE_P(Cases, EndsAtTheFirstDialog,
                         ::testing::Combine(::testing::ValuesIn(kWaysOut),
                                            ::testing::Values(300, 1000)),
                         [](const auto& param_info) {
                           return std::string(std::get<0>(param_info.param).name) + "After" +
                                  std::to_string(std::get<1>(param_info.param)) + "ms";
                         });

// A stop at the first dialog: while stopped the shell has the terminal, with no
// answer in its input; continued, the program goes on where it was.
TEST(StoppedAtTheFirstDialog, LeavesNoAnswerForTheShellAndGoesOn) {
  PtySession session(AnswersAfter(300));
  ASSERT_TRUE(session.WaitForText(kMonitorPrompt)) << session.Screen();
  session.Signal(SIGTSTP);
  ASSERT_TRUE(session.WaitForStopped());
  ExpectNothingLeftForTheShell(session, "while stopped");
  session.Signal(SIGCONT);
  ASSERT_TRUE(session.WaitForContinued());
  ASSERT_TRUE(session.WaitUntil([&] { return session.TerminalRaw(); }));
  session.Type("Y");
  EXPECT_TRUE(session.WaitForText(kReportFilePrompt)) << session.Screen();
  session.Signal(SIGTERM);
  EXPECT_EQ(session.WaitForExit(), 128 + SIGTERM);
  ExpectNothingLeftForTheShell(session, "after the end");
}

// ---------------------------------------------------------------------------
// Ways out before the first dialog: nothing was asked, nothing is sent
// ---------------------------------------------------------------------------

struct EarlyWayOut {
  const char* name;
  std::function<void(const std::string& folder)> arrange;
  std::function<void(PtySession&)> take;
  int status;
};

void PrintTo(const EarlyWayOut& way, std::ostream* out) {
  *out << way.name;
}

void EndlessFile(const std::string& folder) {
  std::filesystem::create_symlink("/dev/zero", folder + "/quendar.txt");
}
void FifoWithoutWriter(const std::string& folder) {
  mkfifo((folder + "/quendar.txt").c_str(), 0600);
}
void NoFile(const std::string&) {}
void Unreadable(const std::string& folder) {
  std::filesystem::create_directory(folder + "/quendar.txt");
}

// Gives the program a moment inside its loading, then takes the way out.
std::function<void(PtySession&)> AfterAMoment(std::function<void(PtySession&)> take) {
  return [take](PtySession& s) {
    s.Settle(200);
    take(s);
  };
}

const EarlyWayOut kEarlyWaysOut[] = {
    {"MissingFile", NoFile, [](PtySession&) {}, 2},
    {"UnreadableFile", Unreadable, [](PtySession&) {}, 5},
    // Lines that never end: read no further than a bound, then a read failure.
    {"EndlessFile", EndlessFile, [](PtySession&) {}, 162},
    {"InterruptKeyInABlockedOpen", FifoWithoutWriter,
     AfterAMoment([](PtySession& s) { s.Type("\x1c"); }), 255},
    {"SighupInABlockedOpen", FifoWithoutWriter,
     AfterAMoment([](PtySession& s) { s.Signal(SIGHUP); }), 128 + SIGHUP},
};

class EndsBeforeTheFirstDialog : public ::testing::TestWithParam<EarlyWayOut> {};

TEST_P(EndsBeforeTheFirstDialog, SendsNoQuestionAndLeavesNothing) {
  SessionOptions options;
  options.write_question_file = false;
  options.prepare = GetParam().arrange;
  options.reply_delay_ms = 300;
  PtySession session(options);
  GetParam().take(session);
  EXPECT_EQ(session.WaitForExit(), GetParam().status) << session.Screen();
  session.Settle(50);
  EXPECT_EQ(session.Output().find('\x1b'), std::string::npos)
      << GetParam().name << ": sent " << session.Output();
  ExpectNothingLeftForTheShell(session, GetParam().name);
}

INSTANTIATE_TEST_SUITE_P(Cases, EndsBeforeTheFirstDialog, ::testing::ValuesIn(kEarlyWaysOut),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// A stop during the loading and a continue: still nothing asked while stopped,
// and the dialog once continued.
TEST(StoppedWhileReading, AsksNothingBeforeTheFirstDialog) {
  SessionOptions options;
  options.write_question_file = false;
  options.prepare = FifoWithoutWriter;
  PtySession session(options);
  session.Settle(200);
  session.Signal(SIGTSTP);
  ASSERT_TRUE(session.WaitForStopped());
  EXPECT_EQ(session.Output().find(kAttributesQuery), std::string::npos);
  ExpectNothingLeftForTheShell(session, "while stopped");
  session.Signal(SIGCONT);
  ASSERT_TRUE(session.WaitForContinued());
  session.Signal(SIGTERM);
  EXPECT_EQ(session.WaitForExit(), 128 + SIGTERM);
  ExpectNothingLeftForTheShell(session, "after the end");
}

// ---------------------------------------------------------------------------
// The interrupt key before the terminal is raw
// ---------------------------------------------------------------------------

// Ctrl-\ pressed in the program's first moment, while the terminal still has
// the user's modes and the key is the terminal's quit key: it counts as the
// interrupt key, with its "^C" at the first write, not as SIGQUIT.
TEST(InterruptKeyAtTheStart, CountsAsTheInterruptKey) {
  SessionOptions options;
  options.question_file = MakeQuestionFile();
  options.quit_key_before_start = true;
  PtySession session(options);
  EXPECT_EQ(session.WaitForExit(), 255) << session.Screen();
  session.Settle(50);
  EXPECT_NE(session.Screen().find("^C"), std::string::npos) << session.Screen();
  ExpectNothingLeftForTheShell(session, "interrupt key at the start");
}

}  // namespace
}  // namespace keldra::testing
