// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Keldra Project Team
// A window smaller than the screens, at the start and in the middle of a test:
// the program says so in one line, waits with the typed keys queued, and goes
// on or repaints exactly once the window is large enough. And the locale's name
// alone decides between Unicode glyphs and ASCII stand-ins.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/keldra_steps.h"
#include "tests/support/pty_session.h"

namespace keldra::testing {
namespace {

constexpr char kLine80x24[] =
    "Keldra needs 80x25; this window is 80x24. Enlarge it, or press Ctrl-\\ to leave.";
// What a shell had shown before the program was started, the cursor on row 4.
constexpr char kShellScreen[] = "$ ls\r\nnotes.txt  quendar.txt\r\n$ keldra\r\n";

SessionOptions Keldra(int columns = 80, int rows = 25) {
  SessionOptions options;
  options.question_file = MakeQuestionFile();
  options.columns = columns;
  options.rows = rows;
  options.screen_before = kShellScreen;
  return options;
}

void ExpectTerminalAsTheUserHadIt(const PtySession& session) {
  EXPECT_TRUE(session.TerminalModesRestored()) << session.TerminalModesDifference();
  EXPECT_TRUE(session.CursorVisible());
  EXPECT_TRUE(session.RestoreSentLast());
}

bool RowsBlank(const PtySession& session, int first, int last, int columns) {
  for (int row = first; row <= last; ++row) {
    if (session.Text(1, columns, row) != std::string(static_cast<std::size_t>(columns), ' ')) {
      return false;
    }
  }
  return true;
}

// ---------------------------------------------------------------------------
// At the start
// ---------------------------------------------------------------------------

TEST(SmallWindowAtStart, WaitsOnTheCursorRowAndGoesOnOnceEnlarged) {
  PtySession session(Keldra(80, 24));
  ASSERT_TRUE(session.WaitForText(kLine80x24)) << session.Screen();
  // Only the cursor's row is used: the shell's lines stay as they were.
  EXPECT_EQ(Trimmed(session.Row(4)), kLine80x24);
  EXPECT_EQ(Trimmed(session.Row(1)), "$ ls");
  EXPECT_EQ(Trimmed(session.Row(3)), "$ keldra");
  session.Settle();
  EXPECT_FALSE(session.Exited());

  session.Resize(80, 25);
  ASSERT_TRUE(session.WaitForText(kMonitorPrompt)) << session.Screen();
  EXPECT_EQ(session.Screen().find("Keldra needs"), std::string::npos) << session.Screen();
  ASSERT_TRUE(AnswerStartup(session)) << session.Screen();
  ASSERT_TRUE(WaitForQuestion(session, 1)) << session.Screen();
  session.Type("\x1c");
  EXPECT_EQ(session.WaitForExit(), 255);
  ExpectTerminalAsTheUserHadIt(session);
}

// Every size change while waiting shows the line again, shortened to fit.
TEST(SmallWindowAtStart, TheLineFollowsTheWindowAndKeysStayQueued) {
  PtySession session(Keldra(80, 24));
  ASSERT_TRUE(session.WaitForText(kLine80x24)) << session.Screen();
  session.Type("N");  // the answer to the monitor dialog, typed early
  session.Resize(50, 20);
  ASSERT_TRUE(session.WaitForText("Needs 80x25, now 50x20; Ctrl-\\ quits")) << session.Screen();
  session.Resize(100, 30);
  // The early N answered the monitor dialog; the report file dialog is next.
  ASSERT_TRUE(session.WaitForText(kReportFilePrompt)) << session.Screen();
  session.Type("\x1c");
  EXPECT_EQ(session.WaitForExit(), 255);
}

TEST(SmallWindowAtStart, TheInterruptKeyLeavesWithTheTerminalRestored) {
  PtySession session(Keldra(80, 24));
  ASSERT_TRUE(session.WaitForText(kLine80x24)) << session.Screen();
  session.Type("\x1c");
  EXPECT_EQ(session.WaitForExit(), 255);
  // The line stays, to say why the program ended; the "^C" goes under it.
  EXPECT_EQ(Trimmed(session.Row(4)), kLine80x24);
  EXPECT_EQ(Trimmed(session.Row(5)), "^C");
  EXPECT_EQ(session.Cursor(), std::make_pair(1, 6));
  ExpectTerminalAsTheUserHadIt(session);
}

// ---------------------------------------------------------------------------
// In the middle of a test
// ---------------------------------------------------------------------------

class SmallWindowDuringTest : public ::testing::Test {
 protected:
  // Shrinks the window, checks the waiting line is all the screen shows, then
  // enlarges it again.
  void ShrinkAndWait(int columns, int rows, const std::string& line) {
    session_.Resize(columns, rows);
    ASSERT_TRUE(session_.WaitForText(line)) << session_.Screen();
    EXPECT_EQ(Trimmed(session_.Row(1)), line);
    EXPECT_TRUE(RowsBlank(session_, 2, rows, columns)) << session_.Screen();
  }

  PtySession session_{Keldra()};
};

TEST_F(SmallWindowDuringTest, AQuestionComesBackExactAndKeysTypedMeanwhileCount) {
  ASSERT_TRUE(AnswerStartup(session_)) << session_.Screen();
  ASSERT_TRUE(WaitForQuestion(session_, 1));
  const Picture before = TakePicture(session_);

  ShrinkAndWait(80, 24, kLine80x24);
  session_.Resize(80, 25);
  EXPECT_TRUE(session_.WaitUntil([&] { return TakePicture(session_) == before; }))
      << session_.Screen();
  EXPECT_EQ(session_.Cursor(), std::make_pair(71, 19));

  // A key typed while the window is too small is answered once it is large.
  ShrinkAndWait(79, 25, "Keldra needs 80x25; this is 79x25. Enlarge it, or press Ctrl-\\.");
  session_.Type("2");
  session_.Settle();
  EXPECT_EQ(Trimmed(session_.Row(1)),
            "Keldra needs 80x25; this is 79x25. Enlarge it, or press Ctrl-\\.");
  session_.Resize(80, 25);
  EXPECT_TRUE(WaitForQuestion(session_, 2)) << session_.Screen();
}

TEST_F(SmallWindowDuringTest, TheNameLineComesBackExactWithWhatWasTyped) {
  ASSERT_TRUE(session_.WaitForText(kMonitorPrompt));
  session_.Type("Y");
  ASSERT_TRUE(session_.WaitForText(kReportFilePrompt));
  session_.Type("Y");
  ASSERT_TRUE(session_.WaitForText(kFileNamePrompt));
  session_.TypeAndSettle("abc");
  const Picture before = TakePicture(session_);
  const std::pair<int, int> cursor = session_.Cursor();

  ShrinkAndWait(60, 20, "Needs 80x25, now 60x20; Ctrl-\\ quits");
  session_.Resize(80, 25);
  EXPECT_TRUE(session_.WaitUntil([&] { return TakePicture(session_) == before; }))
      << session_.Screen();
  EXPECT_EQ(session_.Cursor(), cursor);
  session_.TypeAndSettle("d");
  EXPECT_NE(session_.Screen().find("abcd"), std::string::npos) << session_.Screen();
}

TEST_F(SmallWindowDuringTest, TheInterruptKeyWhileWaitingLeavesWithStatus255) {
  ASSERT_TRUE(AnswerStartup(session_)) << session_.Screen();
  ASSERT_TRUE(WaitForQuestion(session_, 1));
  ShrinkAndWait(80, 24, kLine80x24);
  session_.Type("\x1c");
  EXPECT_EQ(session_.WaitForExit(), 255);
  EXPECT_EQ(Trimmed(session_.Row(1)), kLine80x24);
  EXPECT_EQ(Trimmed(session_.Row(2)), "^C");
  ExpectTerminalAsTheUserHadIt(session_);
}

// ---------------------------------------------------------------------------
// The locale
// ---------------------------------------------------------------------------

struct LocaleCase {
  const char* name;
  std::vector<std::string> environment;
  bool unicode;
};

class LocaleName : public ::testing::TestWithParam<LocaleCase> {};

// The monitor dialog's double frame: box glyphs, or the terminal's own line
// drawing (xterm's entry has it) with not one byte beyond ASCII sent.
TEST_P(LocaleName, DecidesBetweenUnicodeAndAsciiGlyphs) {
  SessionOptions options = Keldra();
  options.environment = GetParam().environment;
  PtySession session(options);
  ASSERT_TRUE(session.WaitForText(kMonitorPrompt)) << session.Screen();
  session.Settle();
  const std::string screen = session.Screen();
  if (GetParam().unicode) {
    EXPECT_NE(screen.find("╔═"), std::string::npos) << screen;
  } else {
    EXPECT_NE(screen.find("┌─"), std::string::npos) << screen;
    const std::string& sent = session.Output();
    EXPECT_TRUE(std::all_of(sent.begin(), sent.end(),
                            [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        << screen;
  }
  session.Type("\x1c");
  EXPECT_EQ(session.WaitForExit(), 255);
}

// xx_YY is a locale no machine has installed.
INSTANTIATE_TEST_SUITE_P(
    Cases, LocaleName,
    ::testing::Values(LocaleCase{"NamedButMissingUtf8", {"LANG=xx_YY.UTF-8"}, true},
                      LocaleCase{"LowerCaseSpelling", {"LANG=xx_YY.utf8"}, true},
                      LocaleCase{"PlainC", {"LANG=C"}, false},
                      LocaleCase{"LcAllOverridesLang", {"LC_ALL=C", "LANG=xx_YY.UTF-8"}, false},
                      LocaleCase{"LcCtypeOverridesLang",
                                 {"LC_CTYPE=xx_YY.UTF-8", "LANG=C"},
                                 true}),
    [](const ::testing::TestParamInfo<LocaleCase>& c) { return c.param.name; });

}  // namespace
}  // namespace keldra::testing
