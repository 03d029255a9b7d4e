// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Keldra Project Team
// The end-to-end harness itself, driven with /bin/sh scripts: if it misreads a
// colour, a cursor or an exit status, every end-to-end test misjudges the program.
#include "tests/support/pty_session.h"

#include <signal.h>

#include <ostream>

#include <gtest/gtest.h>

namespace keldra::testing {
namespace {

// Runs small shell scripts through PtySession and checks that the session reports what each script
// is known to have done. Shell packs a script into options, the session starts it, and the test
// then waits for text, a change of state or the exit before it reads the screen, the modes or the
// output files. Scripts whose screen is examined in detail mostly end in a sleep, so the program
// is still running at that moment.
SessionOptions Shell(const std::string& script) {
  SessionOptions options;
  options.program = "/bin/sh";
  options.arguments = {"-c", script};
  return options;
}

TEST(PtySession, ReadsTextCursorAndTheSizeOfTheWindow) {
  PtySession session(Shell("stty size; printf '\\033[5;10Hhello\\033[12;40H'; sleep 5"));
  ASSERT_TRUE(session.WaitForText("hello"));
  // The cursor move is sent after "hello", so finding the text does not yet mean that the cursor
  // has arrived.
  session.Settle();
  EXPECT_EQ(session.Row(1).substr(0, 5), "25 80");
  // The escape sequence names the row first, the session the column first: 5;10 is column 10 of
  // row 5, and the five letters fill columns 10 to 14.
  EXPECT_EQ(session.Text(10, 14, 5), "hello");
  EXPECT_EQ(session.Glyph(9, 5), U' ');
  EXPECT_EQ(session.Cursor(), std::make_pair(40, 12));
}

TEST(PtySession, MapsAnsiAndTrueColoursBackToPcColourNumbers) {
  // SGR 31 (ANSI red) is PC 4, 43 (ANSI yellow paper) is PC 6 brown, 95 bright
  // magenta PC 13; true colour AA5500 is brown, 55FFFF light cyan.
  PtySession session(
      Shell("printf 'D\\033[31;43mA\\033[95;40mB\\033[38;2;170;85;0;48;2;85;255;255mC\\033[0mE'; "
            "sleep 5"));
  ASSERT_TRUE(session.WaitForText("DABCE"));
  // -1 stands for the terminal's default colour, before any colour is set and again after the
  // reset.
  EXPECT_EQ(session.Colours(1, 1), (CellColours{-1, -1}));
  EXPECT_EQ(session.Colours(2, 1), (CellColours{4, 6}));
  EXPECT_EQ(session.Colours(3, 1), (CellColours{13, 0}));
  EXPECT_EQ(session.Colours(4, 1), (CellColours{6, 11}));
  EXPECT_EQ(session.Colours(5, 1), (CellColours{-1, -1}));
}

TEST(PtySession, ReadsLineDrawingGlyphsAsUtf8) {
  // The octal bytes 342 225 224 are E2 95 94, the UTF-8 form of U+2554; three bytes must end up in
  // one cell.
  PtySession session(Shell("printf '\\342\\225\\224\\342\\225\\220\\342\\225\\227'; sleep 5"));
  ASSERT_TRUE(session.WaitForText("╔═╗"));
  EXPECT_EQ(session.Glyph(1, 1), U'╔');
}

// Raw mode lets dd read a reply that has no line end, and -echo keeps that reply off the screen.
// ESC [ 7 ; 3 3 R is exactly the seven bytes dd waits for.
TEST(PtySession, AnswersTheCursorPositionReport) {
  // The program's first question to the terminal; without the reply it would hang.
  PtySession session(
      Shell("stty raw -echo; printf '\\033[7;33H\\033[6n'; dd bs=1 count=7 2>/dev/null | od -c | "
            "head -1"));
  ASSERT_TRUE(session.WaitForText("033   [   7   ;   3   3   R"));
  EXPECT_EQ(session.WaitForExit(), 0);
}

TEST(PtySession, TypedBytesReachTheProgram) {
  PtySession session(Shell("read line; echo \"got <$line>\""));
  session.Type("abc\r");
  // The terminal may echo the typed "abc" itself, so only the text around it proves that the
  // script read the line.
  ASSERT_TRUE(session.WaitForText("got <abc>"));
  EXPECT_EQ(session.WaitForExit(), 0);
}

// A signal number of 0 means that the script ends by itself.
struct ExitCase {
  const char* script;
  int signal_number;
  int status;
};

void PrintTo(const ExitCase& exit_case, std::ostream* out) {
  *out << exit_case.script;
}

class PtySessionExit : public ::testing::TestWithParam<ExitCase> {};

TEST_P(PtySessionExit, ReportsTheStatusOr128PlusTheSignal) {
  PtySession session(Shell(GetParam().script));
  if (GetParam().signal_number != 0) {
    // Gives the shell time to become sleep through exec, so that the signal ends the very process
    // whose status is reported.
    session.Settle(200);
    session.Signal(GetParam().signal_number);
  }
  EXPECT_EQ(session.WaitForExit(), GetParam().status);
}

INSTANTIATE_TEST_SUITE_P(Statuses, PtySessionExit,
                         ::testing::Values(ExitCase{"exit 0", 0, 0}, ExitCase{"exit 3", 0, 3},
                                           ExitCase{"exec sleep 30", SIGTERM, 128 + SIGTERM},
                                           ExitCase{"exec sleep 30", SIGHUP, 128 + SIGHUP}),
                         [](const ::testing::TestParamInfo<ExitCase>& exit_case) {
                           // Test names must be unique within the suite, so two rows with the same
                           // status would clash.
                           return "Status" + std::to_string(exit_case.param.status);
                         });

TEST(PtySession, SeesTerminalModesThatAreNotPutBack) {
  PtySession changed(Shell("stty raw -echo"));
  EXPECT_EQ(changed.WaitForExit(), 0);
  EXPECT_FALSE(changed.TerminalModesRestored());
  EXPECT_TRUE(changed.TerminalRaw());

  // stty -g prints the settings in a form that stty accepts back as an argument.
  PtySession restored(Shell("saved=$(stty -g); stty raw -echo; stty \"$saved\""));
  EXPECT_EQ(restored.WaitForExit(), 0);
  EXPECT_TRUE(restored.TerminalModesRestored()) << restored.TerminalModesDifference();
}

// The system discards SIGTSTP's default stop for a process in an orphaned process group, so this
// also checks how the session sets up its job.
TEST(PtySession, ProgramIsAForegroundJobThatCanBeStopped) {
  PtySession session(Shell("exec sleep 30"));
  session.Settle(100);
  session.Signal(SIGTSTP);
  ASSERT_TRUE(session.WaitForStopped());
  // A stopped process does not act on SIGTERM until it is continued, so this has to come first.
  session.Signal(SIGCONT);
  EXPECT_TRUE(session.WaitForContinued());
  session.Signal(SIGTERM);
  EXPECT_EQ(session.WaitForExit(), 128 + SIGTERM);
}

TEST(PtySession, TellsWhetherTheRestoreCameLast) {
  PtySession good(Shell("printf '\\033[?7l\\033[?25l\\033[3;3Hx\\033[0m\\033[?7h\\033[?25h'"));
  good.WaitForExit();
  EXPECT_TRUE(good.RestoreSentLast());
  EXPECT_TRUE(good.CursorVisible());

  PtySession late(Shell("printf '\\033[?25h\\033[3;3Hx'"));
  late.WaitForExit();
  EXPECT_FALSE(late.RestoreSentLast());

  // The cursor is shown last here, but line wrap, turned off by ?7l, is never turned back on;
  // showing the cursor is not enough.
  PtySession wrap_left_off(Shell("printf '\\033[?7l\\033[3;3Hx\\033[?25h'"));
  wrap_left_off.WaitForExit();
  EXPECT_FALSE(wrap_left_off.RestoreSentLast());
}

TEST(PtySession, RunsWithoutAnyTerminal) {
  PtySession session([] {
    SessionOptions options = Shell(
        "test -t 0 || echo no-tty; echo oops >&2; cat quendar.txt; "
        "(exec 3</dev/tty) 2>/dev/null || exit 9");
    options.terminal = false;
    options.question_file = "Q";
    return options;
  }());
  // Status 9 means that /dev/tty could not be opened: the program has no controlling terminal, not
  // just redirected streams.
  EXPECT_EQ(session.WaitForExit(), 9);
  EXPECT_EQ(session.ReadFile("stdout.txt"), "no-tty\nQ");
  EXPECT_NE(session.ReadFile("stderr.txt").find("oops"), std::string::npos);
}

TEST(PtySession, SetsTheEnvironmentAndRedirectsStandardOutput) {
  SessionOptions options = Shell("echo \"$TERM $LANG ${LC_ALL-unset} ${EXTRA-none}\"; pwd");
  options.environment = {"EXTRA=1", "LANG"};
  options.stdout_file = "out.txt";
  PtySession session(options);
  EXPECT_EQ(session.WaitForExit(), 0);
  const std::string out = session.ReadFile("out.txt");
  // $LANG expands to nothing, hence the two spaces. ${LC_ALL-unset} gives its word only for a
  // variable that is not set at all, not for an empty one.
  EXPECT_EQ(out.substr(0, out.find('\n')), "xterm-256color  unset 1");
  EXPECT_NE(out.find(session.Directory()), std::string::npos);
}

TEST(QuestionFile, HoldsA180StatementsWithCrLfLineEnds) {
  const std::string file = MakeQuestionFile("GL");
  EXPECT_EQ(file.substr(0, 30), "Statement 1\r\nG\r\nStatement 2\r\nL");
  std::size_t lines = 0;
  for (std::size_t at = file.find("\r\n"); at != std::string::npos;
       at = file.find("\r\n", at + 2)) {
    ++lines;
  }
  // 180 statements of two lines each, a text and a category.
  EXPECT_EQ(lines, 360u);
}

}  // namespace
}  // namespace keldra::testing
