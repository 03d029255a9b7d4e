// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Keldra Project Team
// The console operations, frames and prompts, run in-process on a pseudo-terminal.
// The screen is checked in the console's model; the renderer's agreement with a
// real terminal emulator is the conformance test's job.
#include "console/console.h"

#include <gtest/gtest.h>

#include <string>

#include "console/frame.h"
#include "console/palette.h"
#include "console/prompts.h"
#include "tests/support/pty_console.h"

namespace keldra {
namespace {

using testing::PtyConsole;

// Plays the user at the terminal: the keys are queued here first, then the prompt under test runs
// in the same thread and finds them waiting. A prompt called before its keys would block the test.
// The cases share one running console, so each starts from the colours and blank screen that
// `SetUp` restores, and has to use up the keys it types. Results are read back through `RowText`,
// `Cursor` and `ConsoleScreen`.
void Type(const std::string& keys) {
  ASSERT_TRUE(PtyConsole::Type(keys));
}

// Both ends are included and columns count from 1. Each glyph becomes one raw byte, so
// line-drawing cells compare with literals such as "\xC9".
std::string RowText(int row, int from = 1, int to = 80) {
  std::string text;
  for (int column = from; column <= to; ++column) {
    text += static_cast<char>(ConsoleScreen().At(column, row).glyph);
  }
  return text;
}

std::pair<int, int> Cursor() {
  return {ConsoleScreen().cursor_column, ConsoleScreen().cursor_row};
}

class Console : public ::testing::Test {
 protected:
  // The console is one for the process: the suite starts it once.
  static void SetUpTestSuite() { ASSERT_TRUE(PtyConsole::Start()); }
  static void TearDownTestSuite() { PtyConsole::Stop(); }
  void SetUp() override {
    // The colours come before `ClearScreen`, which fills the screen with the current paper; a
    // colour left by an earlier case would otherwise spread into this one.
    SetForeground(7);
    SetBackground(0);
    ClearScreen();
  }
};

TEST_F(Console, PlacementOffTheScreenLeavesTheCursor) {
  for (auto [column, row] : {std::pair{0, 5}, {81, 5}, {10, 26}}) {
    // Writing the x moves the cursor on, so each round returns to 3,4 before the bad placement.
    PlaceCursor(3, 4);
    PlaceCursor(static_cast<std::uint8_t>(column), static_cast<std::uint8_t>(row));
    WriteText("x");
    EXPECT_EQ(ConsoleScreen().At(3, 4).glyph, 'x') << column << "," << row;
  }
}

TEST_F(Console, WriteNumberPadsToTheWidth) {
  struct Case {
    int value;
    unsigned width;
    const char* text;
  };
  // The width is a minimum and counts the sign: 7 in 2 gains one space and leaves the cursor in
  // column 3, while -12 in 2 is already three characters and stays whole.
  for (const Case& c : {Case{7, 2, " 7"}, Case{-12, 2, "-12"}, Case{40, 0, "40"},
                        Case{100, 2, "100"}, Case{0, 1, "0"}}) {
    ClearScreen();
    WriteNumber(c.value, c.width);
    EXPECT_EQ(RowText(1, 1, static_cast<int>(std::string(c.text).size())), c.text);
    EXPECT_EQ(Cursor().first, 1 + static_cast<int>(std::string(c.text).size()));
  }
}

TEST_F(Console, ClearScreenUsesTheCurrentPaper) {
  SetBackground(6);
  SetForeground(14);
  ClearScreen();
  EXPECT_EQ(ConsoleScreen().At(80, 25).paper, 6);
  EXPECT_EQ(ConsoleScreen().At(1, 1).ink, 14);
  EXPECT_EQ(Cursor(), std::pair(1, 1));
}

TEST_F(Console, DoubleFrameDrawsEveryPieceAndEndsAtTheLastOne) {
  PlaceCursor(20, 12);
  WriteText("inside");
  // Columns 14 to 62 leave 62 - 14 - 1 = 47 cells between the corners. The inside is not cleared,
  // so the text written first must survive.
  DrawFrame(14, 10, 62, 14, 'D');
  EXPECT_EQ(RowText(10, 14, 62), "\xC9" + std::string(47, '\xCD') + "\xBB");
  EXPECT_EQ(RowText(14, 14, 62), "\xC8" + std::string(47, '\xCD') + "\xBC");
  for (int row = 11; row <= 13; ++row) {
    EXPECT_EQ(ConsoleScreen().At(14, row).glyph, 0xBA);
    EXPECT_EQ(ConsoleScreen().At(62, row).glyph, 0xBA);
  }
  EXPECT_EQ(RowText(12, 20, 25), "inside");
  EXPECT_EQ(ConsoleScreen().At(15, 11).glyph, ' ');
  EXPECT_EQ(Cursor(), std::pair(62, 14));
}

TEST_F(Console, ABatchHoldsItsChangesUntilItEnds) {
  {
    // The object needs a name: an unnamed one would be destroyed at the semicolon, ending the
    // batch before the first write.
    const ConsoleBatch batch;
    WriteText("held-back");
    DrawFrame(2, 2, 6, 4, 'D');
    // Anything the batch had let out would reach the terminal before this marker.
    ASSERT_TRUE(PtyConsole::WriteAround("marker-after-the-writes"));
    ASSERT_TRUE(PtyConsole::Receives("marker-after-the-writes"));
    EXPECT_FALSE(PtyConsole::HasReceived("held-back"));
  }
  EXPECT_TRUE(PtyConsole::Receives("held-back"));
  EXPECT_EQ(RowText(2, 2, 6), "\xC9\xCD\xCD\xCD\xBB");
  // Outside a batch every write goes out before it returns.
  WriteText("sent-at-once");
  EXPECT_TRUE(PtyConsole::Receives("sent-at-once"));
}

TEST_F(Console, SingleFrameUsesSingleLines) {
  DrawFrame(2, 2, 4, 4, 'S');
  EXPECT_EQ(RowText(2, 2, 4), "\xDA\xC4\xBF");
  EXPECT_EQ(RowText(3, 2, 4), "\xB3 \xB3");
  EXPECT_EQ(RowText(4, 2, 4), "\xC0\xC4\xD9");
}

TEST_F(Console, FrameStylesOtherThanUpperSOrDDrawNothing) {
  for (char style : {'s', 'd', 'X'}) {
    PlaceCursor(5, 5);
    DrawFrame(1, 1, 10, 10, style);
    EXPECT_EQ(RowText(1, 1, 10), std::string(10, ' ')) << style;
    EXPECT_EQ(Cursor(), std::pair(5, 5)) << style;
  }
}

TEST_F(Console, NarrowFramesShowTheirCornersInDrawingOrder) {
  // Corners share cells here and the one drawn last stays: right over left in one column; in one
  // row, lower left over upper left but upper right over lower right.
  DrawFrame(5, 2, 5, 4, 'D');  // one column wide
  EXPECT_EQ(ConsoleScreen().At(5, 2).glyph, 0xBB);
  EXPECT_EQ(ConsoleScreen().At(5, 3).glyph, 0xBA);
  EXPECT_EQ(ConsoleScreen().At(5, 4).glyph, 0xBC);
  DrawFrame(10, 8, 13, 8, 'D');  // one row high
  EXPECT_EQ(RowText(8, 10, 13), "\xC8\xCD\xCD\xBB");
}

TEST_F(Console, AskChoiceIgnoresEverythingButOneAndTwo) {
  const std::string before = RowText(1);
  // The literal is split because a hex escape takes in every hex digit that follows: "\x1ba3"
  // would be a single escape.
  Type(
      "\r\x1b"
      "a3\x03"
      "0\x1b[A2");
  // True stands for 2 and false for 1.
  EXPECT_TRUE(AskChoice());
  Type("x1");
  EXPECT_FALSE(AskChoice());
  EXPECT_EQ(RowText(1), before);
  EXPECT_EQ(Cursor(), std::pair(1, 1));
}

TEST_F(Console, AskYesNoTakesYesNoAndEnter) {
  struct Case {
    const char* keys;
    bool yes;
  };
  for (const Case& c : {Case{"y", true}, Case{"Y", true}, Case{"\r", true}, Case{"n", false},
                        Case{"N", false}, Case{"q 1\x1b[Bn", false},
                        Case{"\x03\x1a"
                             "Y",
                             true}}) {
    Type(c.keys);
    EXPECT_EQ(AskYesNo(), c.yes) << c.keys;
  }
}

TEST_F(Console, WaitForEnterWritesItsPromptAndWaitsForEnter) {
  Type("a 1\x1b[A\r");
  WaitForEnter(ColourScheme);
  EXPECT_EQ(RowText(24, 4, 30), "Press [\x11\xC4\xD9] to continue....");
  EXPECT_EQ(ConsoleScreen().At(4, 24).ink, 14);
  EXPECT_EQ(ConsoleScreen().ink, 7);  // PlainInk for what follows
  EXPECT_EQ(Cursor(), std::pair(31, 24));
}

TEST_F(Console, ReadLineKeepsTheFirstCharactersAndEchoes) {
  PlaceCursor(15, 21);
  // Fifteen keys for twelve places: all fifteen are echoed, in columns 15 to 29, but only the
  // first twelve are kept.
  Type("ABCDEFGHIJKLMNO\r");
  FixedText<12> name;
  ReadLine(12, name);
  EXPECT_EQ(std::string(name.View()), "ABCDEFGHIJKL");
  EXPECT_EQ(RowText(21, 15, 29), "ABCDEFGHIJKLMNO");
  EXPECT_EQ(Cursor(), std::pair(1, 22));
}

TEST_F(Console, ReadLineIgnoresTwoCodeKeysWhole) {
  // The cursor-up key gives 0 and then 72, which is 'H': it must not be typed.
  Type("a\x1b[Ab\x1bOPc\r");
  // If second codes leaked through, the line would read "aHb;c", as F1 gives 0 and then 59, the
  // semicolon.
  FixedText<12> name;
  ReadLine(12, name);
  EXPECT_EQ(std::string(name.View()), "abc");
}

TEST_F(Console, ReadLineEnterAloneGivesTheEmptyLine) {
  Type("\r");
  FixedText<12> name;
  // The old text shows that Enter alone empties the line instead of leaving it as it was.
  name.Assign("old");
  ReadLine(12, name);
  EXPECT_EQ(name.length, 0);
}

TEST_F(Console, WaitKeyHandsOutTheSecondCodeOfATwoCodeKey) {
  Type("\x1b[15~z");
  EXPECT_EQ(WaitKey(), 0);
  EXPECT_EQ(WaitKey(), 63);  // F5
  EXPECT_EQ(WaitKey(), 'z');
}

TEST_F(Console, PauseKeepsTypedKeysQueued) {
  Type("12");
  Pause(30);
  EXPECT_EQ(WaitKey(), '1');
  EXPECT_EQ(WaitKey(), '2');
}

}  // namespace
}  // namespace keldra
