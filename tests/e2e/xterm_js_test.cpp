// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Keldra Project Team
// A whole test read back from xterm.js, the terminal of most web consoles,
// beside the same test read back from libvterm: every cell of the settled
// screens, glyph and colours, and the cursor must be the same on both. The
// one place they differ is the ink of an erased cell: erasing in a paper of
// the program's own (where terminfo says the terminal does), libvterm keeps the
// ink in force and xterm.js its default. Neither is wrong, since a blank shows
// no ink, so the pictures compare a blank by its paper alone.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/support/keldra_steps.h"
#include "tests/support/pty_session.h"

namespace keldra::testing {
namespace {

struct Checkpoint {
  std::string name;
  Picture picture;
  std::pair<int, int> cursor;
};

// The first cell where two pictures differ, for the failure message.
std::string FirstDifference(const Picture& a, const Picture& b) {
  for (int row = 0; row < 25; ++row) {
    if (a.rows[row] != b.rows[row]) {
      return "row " + std::to_string(row + 1) + ":\n  " + a.rows[row] + "\n  " + b.rows[row];
    }
    for (int column = 0; column < 80; ++column) {
      const CellColours& x = a.colours[row * 80 + column];
      const CellColours& y = b.colours[row * 80 + column];
      if (!(x == y)) {
        return "colours at (" + std::to_string(column + 1) + "," + std::to_string(row + 1) +
               "): ink " + std::to_string(x.ink) + "/" + std::to_string(y.ink) + " paper " +
               std::to_string(x.paper) + "/" + std::to_string(y.paper);
      }
    }
  }
  return "";
}

// Question 1, question 46 and the report of a whole test with answers 1 and 2
// in turn, then the end, read from the given emulator.
std::vector<Checkpoint> WholeTest(Emulator emulator) {
  SessionOptions options;
  options.question_file = MakeQuestionFile();
  options.emulator = emulator;
  PtySession session(options);
  std::vector<Checkpoint> seen;
  auto take = [&](const char* name) {
    session.Settle();
    seen.push_back({name, TakePicture(session), session.Cursor()});
  };
  const auto answer = [](int question) { return question % 2 == 1 ? '1' : '2'; };
  EXPECT_TRUE(AnswerStartup(session)) << session.Screen();
  EXPECT_TRUE(WaitForQuestion(session, 1)) << session.Screen();
  take("question 1");
  EXPECT_TRUE(AnswerQuestions(session, 1, 45, answer)) << session.Screen();
  EXPECT_TRUE(WaitForQuestion(session, 46)) << session.Screen();
  take("question 46");
  EXPECT_TRUE(AnswerQuestions(session, 46, 90, answer)) << session.Screen();
  EXPECT_TRUE(WaitForReport(session)) << session.Screen();
  take("the report");
  EXPECT_NE(session.Screen().find("ROUGH REPORT"), std::string::npos) << session.Screen();
  EXPECT_TRUE(CloseReport(session)) << session.Screen();
  session.Type("n");
  EXPECT_EQ(session.WaitForExit(), 0);
  EXPECT_TRUE(session.TerminalModesRestored()) << session.TerminalModesDifference();
  EXPECT_TRUE(session.CursorVisible()) << EmulatorName(emulator);
  return seen;
}

TEST(XtermJs, AWholeTestShowsTheSameCellsAsOnLibvterm) {
  KELDRA_NEED_XTERM_JS();
  const std::vector<Checkpoint> libvterm = WholeTest(Emulator::Libvterm);
  const std::vector<Checkpoint> xterm_js = WholeTest(Emulator::XtermJs);
  ASSERT_EQ(libvterm.size(), xterm_js.size());
  for (std::size_t i = 0; i < libvterm.size(); ++i) {
    EXPECT_EQ(libvterm[i].picture, xterm_js[i].picture)
        << libvterm[i].name << ": " << FirstDifference(libvterm[i].picture, xterm_js[i].picture);
    EXPECT_EQ(libvterm[i].cursor, xterm_js[i].cursor) << libvterm[i].name;
  }
}

// The start in an 80x24 window and a shrink in the middle, on xterm.js: the
// waiting line, then the question exactly as before.
TEST(XtermJs, ASmallWindowIsWaitedOutAndTheScreenComesBack) {
  KELDRA_NEED_XTERM_JS();
  SessionOptions options;
  options.question_file = MakeQuestionFile();
  options.emulator = Emulator::XtermJs;
  options.rows = 24;
  PtySession session(options);
  const std::string line =
      "Keldra needs 80x25; this window is 80x24. Enlarge it, or press Ctrl-\\ to leave.";
  ASSERT_TRUE(session.WaitForText(line)) << session.Screen();
  session.Resize(80, 25);
  ASSERT_TRUE(AnswerStartup(session)) << session.Screen();
  ASSERT_TRUE(WaitForQuestion(session, 1)) << session.Screen();
  const Picture before = TakePicture(session);
  session.Resize(80, 24);
  ASSERT_TRUE(session.WaitForText(line)) << session.Screen();
  session.Resize(80, 25);
  EXPECT_TRUE(session.WaitUntil([&] { return TakePicture(session) == before; }))
      << session.Screen();
  EXPECT_EQ(session.Cursor(), std::make_pair(71, 19));
  session.Type("\x1c");
  EXPECT_EQ(session.WaitForExit(), 255);
  EXPECT_TRUE(session.TerminalModesRestored()) << session.TerminalModesDifference();
}

}  // namespace
}  // namespace keldra::testing
