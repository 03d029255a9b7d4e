// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Keldra Project Team
// The writing rules on the screen model, as cursor tables and small text snapshots.
#include "render/screen_model.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>

namespace keldra {
namespace {

// Drives the screen model through its free functions and compares the cursor, cells, dirty spans
// and counters with results worked out by hand. The fixture owns one model, reset to 80 by 25 with
// the cursor at column 1, row 1; tests place the cursor, write bytes or clear, then read the state
// back through Row, ExpectCursor or the model's fields. Columns and rows count from 1.
// Parameterised suites run one body over a table of cases, and the last suite fills two models,
// one by a whole text and one byte by byte, and expects them to match.
class ScreenModelTest : public ::testing::Test {
 protected:
  // After this reset every cell is unknown, so a dot in Row means that nothing has written there.
  // A test that needs another size or start calls ResetModel again.
  void SetUp() override { ResetModel(model(), 80, 25, 1, 1); }

  ScreenModel& model() { return *model_; }

  void Write(std::string_view text) {
    // The cast keeps codes above 127 in range: where char is signed, '\xff' is -1, and the cast
    // makes it 255.
    for (char c : text) ModelWrite(model(), static_cast<std::uint8_t>(c));
  }
  void WriteAt(int column, int row, std::string_view text) {
    // The position must be on the screen. Otherwise the cursor stays where it was and the text
    // lands there.
    ModelPlaceCursor(model(), column, row);
    Write(text);
  }

  // One row as text: an unknown cell shows as '.', a known one as its code.
  std::string Row(int row, int first_column = 1, int last_column = 80) const {
    std::string text;
    // Both bounds are included, so Row(4, 76, 80) gives five characters. A written full stop would
    // look like an unknown cell, so texts checked through Row should not contain one.
    for (int column = first_column; column <= last_column; ++column) {
      const Cell& cell = model_->At(column, row);
      text += cell.known ? static_cast<char>(cell.glyph) : '.';
    }
    return text;
  }

  void ExpectCursor(int column, int row) const {
    EXPECT_EQ(model_->cursor_column, column);
    EXPECT_EQ(model_->cursor_row, row);
  }

 private:
  // GoogleTest builds a new fixture object for each test, so no cells, colours or counters carry
  // over from one test to the next.
  std::unique_ptr<ScreenModel> model_ = std::make_unique<ScreenModel>();
};

TEST_F(ScreenModelTest, StartsUnknownInTheTerminalsColoursAtTheReportedCursor) {
  ResetModel(model(), 80, 25, 7, 12);
  ExpectCursor(7, 12);
  EXPECT_EQ(model().ink, kDefaultColour);
  EXPECT_EQ(model().paper, kDefaultColour);
  EXPECT_EQ(Row(12), std::string(80, '.'));
  EXPECT_FALSE(model().At(80, 25).known);
}

TEST_F(ScreenModelTest, ResetClampsTheSizeAndTheCursor) {
  // Each value is brought to its nearest limit: 0 rows become 1, and the cursor is then held
  // within the clamped size, giving row 1 for -3. ModelPlaceCursor differs, as it ignores a
  // position off the screen.
  ResetModel(model(), 1000, 0, 2000, -3);
  EXPECT_EQ(model().columns, kMaxColumns);
  EXPECT_EQ(model().rows, 1);
  ExpectCursor(kMaxColumns, 1);
}

TEST_F(ScreenModelTest, CharacterTakesTheCurrentColoursAndAdvances) {
  ModelSetInk(model(), 14);
  ModelSetPaper(model(), 1);
  ModelPlaceCursor(model(), 10, 3);
  Write("A");
  const Cell expected{'A', 14, 1, true};
  EXPECT_EQ(model().At(10, 3), expected);
  ExpectCursor(11, 3);
}

struct CursorCase {
  const char* name;
  int start_column, start_row;
  // A view with its own length, because code 0 must be able to be a case: built from a plain "\0"
  // literal it would be empty and write nothing.
  std::string_view bytes;
  int column, row;
};

// WithParamInterface adds only the parameter. TestWithParam would bring in a second
// ::testing::Test base beside the one from ScreenModelTest.
class CursorRuleTest : public ScreenModelTest, public ::testing::WithParamInterface<CursorCase> {};

TEST_P(CursorRuleTest, MovesTheCursorByTheWritingRules) {
  const CursorCase& c = GetParam();
  ModelPlaceCursor(model(), c.start_column, c.start_row);
  Write(c.bytes);
  ExpectCursor(c.column, c.row);
}

// The wrap happens as soon as column 80 is written, not when the next character comes: "x" at 80,3
// already leaves the cursor at 1,4. At 80,25 the same wrap scrolls, so the row stays 25. The case
// names become test names, so they must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    WritingRules, CursorRuleTest,
    ::testing::Values(CursorCase{"WrapAfterColumn80", 80, 3, "x", 1, 4},
                      CursorCase{"WrapInTheLastRowScrolls", 80, 25, "x", 1, 25},
                      CursorCase{"LineFeedKeepsTheColumn", 30, 5, "\n", 30, 6},
                      CursorCase{"LineFeedOnTheLastRowKeepsRowAndColumn", 30, 25, "\n", 30, 25},
                      CursorCase{"CarriageReturnKeepsTheRow", 30, 5, "\r", 1, 5},
                      CursorCase{"EndLine", 30, 5, "\r\n", 1, 6},
                      CursorCase{"BackspaceMovesLeft", 30, 5, "\b", 29, 5},
                      CursorCase{"BackspaceInColumn1DoesNothing", 1, 5, "\b", 1, 5},
                      CursorCase{"BackspaceDoesNotGoBackOverARowEnd", 1, 6, "\b\b", 1, 6},
                      CursorCase{"BellLeavesTheCursor", 30, 5, "\a", 30, 5},
                      CursorCase{"TabIsAGlyph", 30, 5, "\t", 31, 5},
                      CursorCase{"EscapeIsAGlyph", 30, 5, "\x1b", 31, 5},
                      CursorCase{"NulIsAGlyph", 30, 5, std::string_view("\0", 1), 31, 5},
                      CursorCase{"Code255IsAGlyph", 30, 5, "\xff", 31, 5}),
    [](const ::testing::TestParamInfo<CursorCase>& param) { return param.param.name; });

TEST_F(ScreenModelTest, BackspaceNeverErases) {
  ModelPlaceCursor(model(), 1, 2);
  // "abc" leaves the cursor in column 4 and the two backspaces take it to column 2, so the X below
  // replaces the b.
  Write("abc\b\b");
  EXPECT_EQ(Row(2, 1, 4), "abc.");
  ExpectCursor(2, 2);
  Write("X");
  EXPECT_EQ(Row(2, 1, 4), "aXc.");
}

TEST_F(ScreenModelTest, ControlCodesShowAsGlyphsAndOnlyFourActInstead) {
  ModelPlaceCursor(model(), 1, 1);
  for (int code = 0; code < 32; ++code) {
    // BEL, BS, LF and CR act instead of showing, so they take no cell. Up to code 6 the column is
    // the code plus 1; once all four are skipped it is the code minus 3, which puts 27 in column
    // 24.
    if (code == 7 || code == 8 || code == 10 || code == 13) continue;
    ModelWrite(model(), static_cast<std::uint8_t>(code));
  }
  ModelWrite(model(), 127);
  // 28 control codes and DEL, each in its own cell.
  ExpectCursor(30, 1);
  EXPECT_EQ(model().At(1, 1).glyph, 0);
  EXPECT_EQ(model().At(7, 1).glyph, 6);
  EXPECT_EQ(model().At(8, 1).glyph, 9);    // after BEL and BS were skipped
  EXPECT_EQ(model().At(10, 1).glyph, 12);  // LF skipped before it
  EXPECT_EQ(model().At(11, 1).glyph, 14);  // CR skipped before it
  EXPECT_EQ(model().At(24, 1).glyph, 27);
  EXPECT_EQ(model().At(29, 1).glyph, 127);
  EXPECT_EQ(model().pending_bells, 0);
}

TEST_F(ScreenModelTest, BellsAreCountedForTheRenderer) {
  Write("\a\a");
  EXPECT_EQ(model().pending_bells, 2);
  EXPECT_FALSE(model().At(1, 1).known);
}

TEST_F(ScreenModelTest, TextWrapsFromColumn80ToTheNextRow) {
  ModelPlaceCursor(model(), 78, 4);
  // Columns 78 to 80 take "abc" and the wrap carries "de" to row 5. That is not the last row, so
  // nothing scrolls.
  Write("abcde");
  EXPECT_EQ(Row(4, 76, 80), "..abc");
  EXPECT_EQ(Row(5, 1, 4), "de..");
  ExpectCursor(3, 5);
  EXPECT_EQ(model().pending_scrolls, 0);
}

TEST_F(ScreenModelTest, WritingInTheLastCellScrollsTheWholeScreenUpOneRow) {
  ModelSetInk(model(), 2);
  ModelPlaceCursor(model(), 1, 1);
  Write("top");
  ModelPlaceCursor(model(), 1, 2);
  Write("second");
  ModelSetInk(model(), 7);
  ModelSetPaper(model(), 4);
  ModelPlaceCursor(model(), 79, 25);
  // The y goes in column 79 and the z in column 80 of the last row, which scrolls at once. Both
  // are therefore found on row 24, with the cursor on a fresh row 25.
  Write("yz");

  EXPECT_EQ(model().pending_scrolls, 1);
  ExpectCursor(1, 25);
  EXPECT_EQ(Row(1, 1, 8), "second..");  // the top row is lost
  EXPECT_EQ(Row(24, 77, 80), "..yz");
  EXPECT_EQ(Row(25), std::string(80, ' '));
  // The row scrolled in takes the colours current at the scroll, ink 7 and paper 4, and its cells
  // count as known.
  const Cell blank{' ', 7, 4, true};
  EXPECT_EQ(model().At(40, 25), blank);
  // Cells keep their own colours as they move up.
  EXPECT_EQ(model().At(1, 1).ink, 2);
}

TEST_F(ScreenModelTest, LineFeedOnTheLastRowScrollsAndCounts) {
  ModelPlaceCursor(model(), 5, 25);
  Write("\n\n\n");
  EXPECT_EQ(model().pending_scrolls, 3);
  ExpectCursor(5, 25);
  for (int row = 23; row <= 25; ++row) EXPECT_EQ(Row(row), std::string(80, ' '));
  // Row 22 now holds what was row 25, which was never written, so it is still unknown. Only the
  // three rows scrolled in are known blanks.
  EXPECT_EQ(Row(22), std::string(80, '.'));
}

TEST_F(ScreenModelTest, PlaceCursorOffTheScreenLeavesTheCursor) {
  ModelPlaceCursor(model(), 12, 7);
  const int off_screen[][2] = {{0, 5}, {81, 5}, {10, 26}, {10, 0}, {255, 255}};
  for (const auto& position : off_screen) {
    ModelPlaceCursor(model(), position[0], position[1]);
    ExpectCursor(12, 7);
  }
  // Writing shows that the kept position is the one in use, not merely the one reported.
  Write("Q");
  EXPECT_EQ(model().At(12, 7).glyph, 'Q');
}

TEST_F(ScreenModelTest, PlaceCursorReachesTheCorners) {
  // The last cell can hold the cursor without any wrap or scroll; only writing there causes them.
  ModelPlaceCursor(model(), 80, 25);
  ExpectCursor(80, 25);
  ModelPlaceCursor(model(), 1, 1);
  ExpectCursor(1, 1);
}

struct PaperCase {
  Colour requested;
  Colour paper;
};

class SetPaperTest : public ScreenModelTest, public ::testing::WithParamInterface<PaperCase> {};

TEST_P(SetPaperTest, KeepsTheLowThreeBitsAndNotTheInk) {
  // Ink 11 needs a fourth bit, so it would change to 3 if the paper's three-bit mask reached it.
  // For the paper, 14 is 1110 in binary and keeps 110, which is 6.
  ModelSetInk(model(), 11);
  ModelSetPaper(model(), GetParam().requested);
  EXPECT_EQ(model().paper, GetParam().paper);
  EXPECT_EQ(model().ink, 11);
}

INSTANTIATE_TEST_SUITE_P(Papers, SetPaperTest,
                         ::testing::Values(PaperCase{8, 0}, PaperCase{14, 6}, PaperCase{6, 6},
                                           PaperCase{0, 0}, PaperCase{15, 7}, PaperCase{255, 7}),
                         [](const ::testing::TestParamInfo<PaperCase>& param) {
                           // The requested colour makes the name, so it may appear only once in
                           // the list.
                           return "Paper" + std::to_string(param.param.requested);
                         });

TEST_F(ScreenModelTest, SetInkKeepsThePaper) {
  ModelSetPaper(model(), 6);
  ModelSetInk(model(), 14);
  EXPECT_EQ(model().ink, 14);
  EXPECT_EQ(model().paper, 6);
}

TEST_F(ScreenModelTest, ClearScreenAfterBrownPaperMakesEveryCellKnownAndBrown) {
  ModelSetInk(model(), 14);
  ModelSetPaper(model(), 6);
  // The cursor starts away from the corner, to show that clearing covers the cells before it too
  // and then moves it to 1,1.
  ModelPlaceCursor(model(), 40, 20);
  ModelClearScreen(model());
  ExpectCursor(1, 1);
  const Cell brown{' ', 14, 6, true};
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      // ASSERT stops at the first wrong cell instead of reporting up to 2000 of them.
      ASSERT_EQ(model().At(column, row), brown) << column << "," << row;
    }
  }
}

TEST_F(ScreenModelTest, ClearLineTailInColumn1BlanksTheWholeRow) {
  ModelPlaceCursor(model(), 1, 9);
  Write("some text");
  ModelPlaceCursor(model(), 1, 9);
  ModelClearLineTail(model());
  EXPECT_EQ(Row(9), std::string(80, ' '));
  EXPECT_EQ(Row(8), std::string(80, '.'));
  EXPECT_EQ(Row(10), std::string(80, '.'));
  ExpectCursor(1, 9);
}

TEST_F(ScreenModelTest, ClearLineTailBlanksFromTheCursorInTheCurrentColours) {
  ModelPlaceCursor(model(), 1, 9);
  Write("keep this");
  ModelSetPaper(model(), 2);
  // Column 6 holds the t of "this". The space in column 5 was written before the paper changed and
  // lies before the cursor, so it keeps the default paper.
  ModelPlaceCursor(model(), 6, 9);
  ModelClearLineTail(model());
  EXPECT_EQ(Row(9, 1, 10), "keep      ");
  EXPECT_EQ(model().At(5, 9).paper, kDefaultColour);
  EXPECT_EQ(model().At(6, 9).paper, 2);
  EXPECT_EQ(model().At(80, 9).paper, 2);
  ExpectCursor(6, 9);
}

TEST_F(ScreenModelTest, ClearLineTailInTheLastColumnBlanksOneCell) {
  ModelPlaceCursor(model(), 80, 3);
  // Clearing is not writing: the cursor stays in column 80 and does not wrap.
  ModelClearLineTail(model());
  EXPECT_EQ(Row(3, 78, 80), ".. ");
  ExpectCursor(80, 3);
}

// What the renderer is told to look at: the columns of each row written since it
// last looked, changed or not.
class DirtySpanTest : public ScreenModelTest {
 protected:
  void SetUp() override {
    ScreenModelTest::SetUp();
    ModelClearScreen(model());
    // Marking all the rows clean after the clear lets each test see only the spans made by its own
    // writes.
    ModelMarkClean(model(), 1, 25);
  }
  std::string Span(int row) {
    const DirtySpan& span = model().DirtyIn(row);
    // Columns count from 1, so a first column of 0 is free to mean that nothing in the row was
    // written.
    if (span.first_column == 0) return "clean";
    return std::to_string(span.first_column) + "-" + std::to_string(span.last_column);
  }
};

TEST_F(DirtySpanTest, WritingMarksTheCellsWrittenChangedOrNot) {
  WriteAt(10, 5, "abc");
  WriteAt(30, 5, "x");
  WriteAt(40, 7, "   ");  // blanks over blanks: no change, but written
  // A row has a single span, so the writes at 10-12 and 30 join and take in the untouched columns
  // between them. The row bounds work alike: 5 to 7 includes row 6, which is clean.
  EXPECT_EQ(Span(5), "10-30");
  EXPECT_EQ(Span(7), "40-42");
  EXPECT_EQ(Span(6), "clean");
  EXPECT_EQ(model().dirty_first_row, 5);
  EXPECT_EQ(model().dirty_last_row, 7);
}

TEST_F(DirtySpanTest, ChangesMoveUpWithTheirRowsWhenTheScreenScrolls) {
  WriteAt(10, 5, "abc");
  WriteAt(3, 1, "lost");
  ModelPlaceCursor(model(), 1, 25);
  // Each line feed scrolls once, so the span of row 5 ends on row 3, and rows 24 and 25 are new
  // and dirty over their full width.
  Write("\n\n");
  EXPECT_EQ(Span(3), "10-12");
  EXPECT_EQ(Span(5), "clean");
  EXPECT_EQ(Span(1), "clean");  // row 1's change went with the row
  EXPECT_EQ(Span(24), "1-80");
  EXPECT_EQ(Span(25), "1-80");
  EXPECT_EQ(model().dirty_last_row, 25);
}

TEST_F(DirtySpanTest, MarkingCleanKeepsTheRowsNotSent) {
  WriteAt(1, 2, "a");
  WriteAt(1, 4, "b");
  WriteAt(1, 9, "c");
  ModelMarkClean(model(), 1, 4);
  // The bound moves to just past the cleaned rows, though the next written row is 9. It limits
  // where dirty rows can be and does not promise that row 5 is one; 0 means that there are none.
  EXPECT_EQ(model().dirty_first_row, 5);
  EXPECT_EQ(Span(9), "1-1");
  ModelMarkClean(model(), 5, 25);
  EXPECT_EQ(model().dirty_first_row, 0);
  EXPECT_EQ(Span(9), "clean");
}

TEST_F(ScreenModelTest, SmallScreenWrapsAndScrollsAtItsOwnEdges) {
  ResetModel(model(), 4, 2, 1, 1);
  // "abcd" fills row 1 and "efgh" row 2; the h in the last cell scrolls, and "ij" goes on the new
  // row 2.
  Write("abcdefghij");
  EXPECT_EQ(Row(1, 1, 4), "efgh");
  EXPECT_EQ(Row(2, 1, 4), "ij  ");
  ExpectCursor(3, 2);
  EXPECT_EQ(model().pending_scrolls, 1);
}

// A text written at once must leave the model exactly as the same bytes written
// one by one: every cell as stored (a blank's ink included), the tails, the
// dirty spans, the cursor and the counters. Each case starts from a small
// scene of its own, so that runs meet tails, blanks of another ink, the last
// column and the last row.
struct TextRunCase {
  const char* name;
  int columns, rows, column, row;
  // Its length is taken up to the first NUL, so a case cannot contain code 0.
  const char* text;
};

class TextRunTest : public ::testing::TestWithParam<TextRunCase> {
 protected:
  // The scene: a cleared screen in white on blue with a word on row 2, clean,
  // then grey ink, so that blanks written over the clear look the same but differ.
  static void Prepare(ScreenModel& model, const TextRunCase& c) {
    ResetModel(model, c.columns, c.rows, 1, 1);
    ModelUseColours(model, 15, 1);
    ModelClearScreen(model);
    // On the one-column screen column 3 does not exist, so the cursor stays at 1,1 after the clear
    // and the word runs down the column, scrolling twice. Both models go through the same steps,
    // so the comparison still holds.
    ModelPlaceCursor(model, 3, 2);
    for (char ch : std::string_view("word")) ModelWrite(model, static_cast<std::uint8_t>(ch));
    ModelMarkClean(model, 1, c.rows);
    ModelSetInk(model, 7);
    ModelPlaceCursor(model, c.column, c.row);
  }

  static void ExpectSame(const ScreenModel& a, const ScreenModel& b) {
    EXPECT_EQ(a.cursor_column, b.cursor_column);
    EXPECT_EQ(a.cursor_row, b.cursor_row);
    EXPECT_EQ(a.pending_scrolls, b.pending_scrolls);
    EXPECT_EQ(a.pending_bells, b.pending_bells);
    EXPECT_EQ(a.dirty_first_row, b.dirty_first_row);
    EXPECT_EQ(a.dirty_last_row, b.dirty_last_row);
    for (int row = 1; row <= a.rows; ++row) {
      const RowTail& tail = a.TailOf(row);
      EXPECT_EQ(tail.from, b.TailOf(row).from) << "row " << row;
      EXPECT_EQ(tail.cell, b.TailOf(row).cell) << "row " << row;
      EXPECT_EQ(a.DirtyIn(row).first_column, b.DirtyIn(row).first_column) << "row " << row;
      EXPECT_EQ(a.DirtyIn(row).last_column, b.DirtyIn(row).last_column) << "row " << row;
      // The stored cells are compared directly, but only before the tail starts. From there on the
      // tail's one cell stands for the rest of the row, already compared above, and the array may
      // hold different leftovers.
      for (int column = 1; column < tail.from && column <= a.columns; ++column) {
        EXPECT_EQ(a.cells[row - 1][column - 1], b.cells[row - 1][column - 1])
            << "row " << row << " column " << column;
      }
    }
  }
};

TEST_P(TextRunTest, LeavesTheModelAsByteByByteWriting) {
  const TextRunCase& c = GetParam();
  auto whole = std::make_unique<ScreenModel>();
  auto bytewise = std::make_unique<ScreenModel>();
  Prepare(*whole, c);
  Prepare(*bytewise, c);
  const std::string_view text(c.text);
  ModelWriteText(*whole, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  for (char ch : text) ModelWrite(*bytewise, static_cast<std::uint8_t>(ch));
  ExpectSame(*whole, *bytewise);
}

// In ScrollsAtTheLastCell "xyz" fills columns 18 to 20 of the last row, which scrolls, and "uvw"
// starts the new row. In FullRowsAndMore 30 of the 36 characters fill all three rows and scroll
// once, leaving six for the last row.
INSTANTIATE_TEST_SUITE_P(
    Texts, TextRunTest,
    ::testing::Values(
        TextRunCase{"IntoATail", 80, 25, 10, 5, "Is you monitor VGA/CGA"},
        TextRunCase{"BlanksOfAnotherInkOverBlanks", 80, 25, 1, 5, "   a   b   "},
        TextRunCase{"OverAWordPartlyTheSame", 80, 25, 1, 2, "  wXrd  "},
        TextRunCase{"WrapsAtTheLastColumn", 20, 6, 15, 3, "abcdefghijklmnop"},
        TextRunCase{"ScrollsAtTheLastCell", 20, 6, 18, 6, "xyzuvw"},
        TextRunCase{"ControlBytesBetweenRuns", 20, 6, 5, 2, "ab\rcd\nef\bg\ah\r\n\n"},
        TextRunCase{"FullRowsAndMore", 10, 3, 1, 1, "0123456789abcdefghijklmnopqrstuvwxyz"},
        TextRunCase{"GlyphsBeyondAscii", 20, 6, 2, 4, "\xC9\xCD\xCD\xBB\x11\xC4\xD9\xFF\x01"},
        TextRunCase{"OneColumnScreen", 1, 3, 1, 1, "abcd"}),
    [](const ::testing::TestParamInfo<TextRunCase>& param) { return param.param.name; });

}  // namespace
}  // namespace keldra
