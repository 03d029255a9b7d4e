// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Keldra Project Team
// The renderer's byte streams: where one encoding is the shortest, those bytes;
// where another is as short, what the bytes leave on libvterm and their length.
#include "render/renderer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <utility>
#include <string>
#include <string_view>
#include <vector>

#include "base/code_page_437.h"
#include "console/console.h"
#include "console/palette.h"
#include "engine/program_state.h"
#include "render/screen_model.h"
#include "screens/question.h"
#include "tests/support/bold_bright_screen.h"
#include "tests/support/memory_console.h"
#include "tests/support/terminal_screen.h"

namespace keldra {
namespace {

class RendererTest : public ::testing::Test {
 protected:
  void SetUp() override { Start(80, 25); }

  void Start(int columns, int rows, int cursor_column = 1, int cursor_row = 1) {
    ResetModel(*model_, columns, rows, cursor_column, cursor_row);
    ResetShadow(*shadow_, columns, rows);
    sent_.clear();
  }

  ScreenModel& model() { return *model_; }
  TerminalShadow& shadow() { return *shadow_; }

  void Write(std::string_view text) {
    for (char c : text) ModelWrite(*model_, static_cast<std::uint8_t>(c));
  }
  void WriteAt(int column, int row, std::string_view text) {
    ModelPlaceCursor(*model_, column, row);
    Write(text);
  }

  std::string Render(bool place_cursor = false) {
    const std::size_t length =
        RenderChanges(*model_, *shadow_, options, place_cursor, output_.data(), output_.size());
    sent_.append(output_.data(), length);
    return std::string(output_.data(), length);
  }
  std::string Repaint() {
    const std::size_t length =
        RenderRepaint(*model_, *shadow_, options, output_.data(), output_.size());
    sent_.append(output_.data(), length);
    return std::string(output_.data(), length);
  }

  // What the terminal was sent before the program's first render.
  void ShellLeaves(std::string_view bytes) { sent_.append(bytes); }

  // Renders, and expects the bytes to leave libvterm's screen (every glyph, its
  // ink and paper, the paper of every blank, the cursor) as `like` leaves it
  // after what was sent before, and to be exactly as long: for changes that
  // more than one encoding makes in as few bytes.
  void ExpectRendersLike(std::string_view like, bool place_cursor = false) {
    const std::string before = sent_;
    const std::string bytes = Render(place_cursor);
    const auto sent = Played(before + bytes);
    const auto wanted = Played(before + std::string(like));
    EXPECT_EQ(bytes.size(), like.size()) << ::testing::PrintToString(bytes) << " against "
                                         << ::testing::PrintToString(std::string(like));
    EXPECT_EQ(sent->Cursor(), wanted->Cursor()) << ::testing::PrintToString(bytes);
    int differing = 0;
    for (int row = 1; row <= model_->rows; ++row) {
      for (int column = 1; column <= model_->columns; ++column) {
        const testing::ScreenCell a = sent->CellAt(column, row);
        const testing::ScreenCell b = wanted->CellAt(column, row);
        const bool ink_shows = a.glyph != U' ' || b.glyph != U' ';
        if (a.glyph != b.glyph || a.paper != b.paper || a.bold != b.bold ||
            a.reverse != b.reverse || (ink_shows && a.ink != b.ink)) {
          if (differing++ == 0) {
            ADD_FAILURE() << "first difference at " << column << "," << row << " after "
                          << ::testing::PrintToString(bytes);
          }
        }
      }
    }
    EXPECT_EQ(differing, 0);
  }

  // The usual start: the screen cleared in the terminal's colours and shown.
  void StartCleared() {
    ModelClearScreen(model());
    Render(true);
  }

  RenderOptions options;

 private:
  std::unique_ptr<ScreenModel> model_ = std::make_unique<ScreenModel>();
  std::unique_ptr<TerminalShadow> shadow_ = std::make_unique<TerminalShadow>();
  std::vector<char> output_ = std::vector<char>(kRenderBufferSize);
  std::string sent_;  // every render since Start

 protected:
  const std::string& sent() const { return sent_; }

 private:
  // A terminal as the session leaves it (no wrap at the last column) after `bytes`.
  std::unique_ptr<testing::TerminalScreen> Played(const std::string& bytes) const {
    auto screen =
        testing::MakeTerminalScreen(testing::Emulator::Libvterm, model_->columns, model_->rows);
    screen->Feed("\x1b[?7l");
    screen->Feed(bytes);
    return screen;
  }
};

int Count(std::string_view haystack, std::string_view needle) {
  int count = 0;
  for (std::size_t at = haystack.find(needle); at != std::string_view::npos;
       at = haystack.find(needle, at + 1)) {
    ++count;
  }
  return count;
}

TEST_F(RendererTest, NothingDrawnSendsNothing) {
  EXPECT_EQ(Render(false), "");
  // The cursor is not known until it has been placed once.
  EXPECT_EQ(Render(true), "\x1b[H");
  EXPECT_EQ(Render(true), "");
}

TEST_F(RendererTest, ClearScreenInTheTerminalsColoursErasesWithResetColours) {
  ModelClearScreen(model());
  EXPECT_EQ(Render(true), "\x1b[0m\x1b[2J\x1b[H");
}

TEST_F(RendererTest, UnchangedCellsSendNothing) {
  StartCleared();
  WriteAt(3, 2, "Hi");
  ExpectRendersLike("\n\x1b[3GHi");
  WriteAt(3, 2, "Hi");
  ExpectRendersLike("", true);
}

TEST_F(RendererTest, CursorMovesUseTheShortForms) {
  StartCleared();
  WriteAt(9, 1, "a");
  WriteAt(1, 7, "b");
  WriteAt(12, 9, "c");
  // The blank before "c" keeps a screen reader from hearing "bc".
  ExpectRendersLike("\x1b[9Ga\x1b[7Hb\x1b[9;11H c");
}

TEST_F(RendererTest, TheCellRightOfTheLastWrittenNeedsNoMove) {
  StartCleared();
  WriteAt(10, 4, "ab");
  WriteAt(12, 5, "d");
  // The move to "d" takes the blank before it along, where a line feed is as
  // short: "ab" and "d" are heard apart.
  ExpectRendersLike("\x1b[4;10Hab\n\x1b[11G d", true);
}

// A gap of unchanged cells between two changes on a row: inside a line of text
// it is printed again whatever it holds, so that the line goes out in one run;
// a line-drawing piece ends the line, and is jumped where it costs as much as
// the move.
struct GapCase {
  const char* name;
  std::string_view gap;  // what the cells between hold, drawn and shown before
  Colour gap_ink;        // kDefaultColour: the gap in the colours of the change
  std::string_view expected;
};

class RendererGapTest : public RendererTest, public ::testing::WithParamInterface<GapCase> {};

TEST_P(RendererGapTest, TheGapsOfALineArePrintedAgain) {
  const GapCase& c = GetParam();
  StartCleared();
  if (c.gap_ink != kDefaultColour) ModelSetInk(model(), c.gap_ink);
  WriteAt(11, 4, c.gap);
  ModelSetInk(model(), 2);
  WriteAt(1, 5, "x");  // leaves the pen green
  Render(false);
  WriteAt(10, 4, "a");
  WriteAt(11 + static_cast<int>(c.gap.size()), 4, "b");
  ExpectRendersLike(c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Gaps, RendererGapTest,
    ::testing::Values(
        GapCase{"OneCell", "q", 2, "\x1b[4;10Haqb"},
        GapCase{"FourCells", "qwer", 2, "\x1b[4;10Haqwerb"},
        GapCase{"BlanksAsSpaces", "     ", 2, "\x1b[4;10Ha     b"},
        GapCase{"OtherColours", "q", 7, "\x1b[4;10Ha\x1b[37mq\x1b[32mb"},
        GapCase{"ABoxPieceEndsTheLine", "\xCD", 2, "\x1b[4;10Ha\x1b[Cb"}),
    [](const ::testing::TestParamInfo<GapCase>& param) { return param.param.name; });

// A screen reader runs the text after a cursor move on with the text before it,
// and takes the first character after a key for the key's echo: a line reached
// by a move then goes out after the blank before it (or before the frame's side
// in front of it). A line feed on the way sets it apart already.
struct ApartCase {
  const char* name;
  std::string_view before;  // written at (38, 13) and sent first; "" for nothing
  bool key_typed;           // a key is read after it
  int column, row;          // where the line goes
  std::string_view expected;
};

class RendererApartTest : public RendererTest, public ::testing::WithParamInterface<ApartCase> {};

TEST_P(RendererApartTest, ALineAfterAMoveIsHeardApart) {
  const ApartCase& c = GetParam();
  StartCleared();
  WriteAt(6, 12, "\xBA");  // a frame's side, which a reader does not speak
  WriteAt(71, 19, "\xBC");
  Render(false);
  if (!c.before.empty()) {
    WriteAt(38, 13, c.before);
    Render(false);
  }
  if (c.key_typed) NoteKeyTyped(shadow());
  WriteAt(c.column, c.row, "11)");
  ExpectRendersLike(c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, RendererApartTest,
    ::testing::Values(
        // "40" then "11)" would be heard as "4011)".
        ApartCase{"AfterTextOnTheSameRow", "40", false, 20, 13, "\x1b[19G 11)"},
        ApartCase{"ALineFeedIsABreak", "40", false, 2, 14, "\n\x1b[2G11)"},
        ApartCase{"NothingHeardBefore", "", false, 20, 13, "\x1b[13;20H11)"},
        // The blank before the frame's side, then the move past it.
        ApartCase{"AfterAKeyBesideAFrameSide", "", true, 7, 12, "\x1b[12;5H \x1b[C11)"},
        ApartCase{"AfterAKeyWithABlankBefore", "", true, 20, 13, "\x1b[13;19H 11)"}),
    [](const ::testing::TestParamInfo<ApartCase>& param) { return param.param.name; });

// Where the cursor is known to stand, the shortest move from there: CR, CR LF,
// CUF, CHA, LF with CHA after it, VPA; a CUP from afar.
struct MoveCase {
  const char* name;
  int from_column, from_row;  // where the last cell written left the cursor
  int to_column, to_row;
  std::string_view expected;
};

class RendererMoveTest : public RendererTest, public ::testing::WithParamInterface<MoveCase> {};

TEST_P(RendererMoveTest, TakesTheShortestMoveFromAKnownPlace) {
  const MoveCase& c = GetParam();
  StartCleared();
  // A frame's side: nothing a reader hears, so no blank goes before the "y".
  WriteAt(c.from_column - 1, c.from_row, "\xBA");
  Render(false);
  WriteAt(c.to_column, c.to_row, "y");
  ExpectRendersLike(std::string(c.expected) + "y");
}

INSTANTIATE_TEST_SUITE_P(
    Moves, RendererMoveTest,
    ::testing::Values(MoveCase{"ColumnOneByCr", 30, 5, 1, 5, "\r"},
                      MoveCase{"TheNextRowByCrLf", 30, 5, 1, 6, "\r\n"},
                      MoveCase{"TwoRowsDownByCrAndLineFeeds", 30, 5, 1, 7, "\r\n\n"},
                      MoveCase{"RightByCuf", 12, 5, 20, 5, "\x1b[8C"},
                      MoveCase{"LeftByCha", 40, 5, 20, 5, "\x1b[20G"},
                      MoveCase{"DownByLineFeedsThenCha", 60, 12, 21, 14, "\n\n\x1b[21G"},
                      MoveCase{"UpByVpa", 20, 14, 20, 3, "\x1b[3d"},
                      MoveCase{"FarByCup", 60, 3, 21, 20, "\x1b[20;21H"},
                      MoveCase{"HomeByCup", 60, 20, 1, 1, "\x1b[H"},
                      MoveCase{"ToTheLastRowByVpa", 10, 24, 10, 25, "\x1b[25d"}),
    [](const ::testing::TestParamInfo<MoveCase>& param) { return param.param.name; });

TEST_F(RendererTest, GapsTheProgramNeverDrewAreJumped) {
  WriteAt(10, 4, "a");
  WriteAt(12, 4, "b");
  ExpectRendersLike("\x1b[4;10H\x1b[0ma\x1b[Cb");
}

TEST_F(RendererTest, AfterTheLastColumnTheCursorIsMovedAbsolutely) {
  StartCleared();
  WriteAt(79, 1, "abc");
  ExpectRendersLike("\x1b[79Gab\x1b[2Hc", true);
}

TEST_F(RendererTest, WritingIntoTheLastColumnForgetsTheCursor) {
  StartCleared();
  WriteAt(80, 5, "z");
  ModelPlaceCursor(model(), 80, 5);
  // With auto-wrap off the terminal's cursor may or may not have stayed there.
  EXPECT_EQ(Render(true), "\x1b[5;80Hz\x1b[5;80H");
}

TEST_F(RendererTest, PlacingTheCursorMovesItOnlyWhenAsked) {
  StartCleared();
  ModelPlaceCursor(model(), 4, 24);
  ExpectRendersLike("");
  ExpectRendersLike("\x1b[24;4H", true);
}

TEST_F(RendererTest, EscapeAndOtherControlBytesGoOutAsTheirGlyphs) {
  StartCleared();
  WriteAt(1, 3, std::string_view("\x1b\t\0\x7f\xff", 5));
  EXPECT_EQ(Render(false), "\r\n\n\xE2\x86\x90\xE2\x97\x8B \xE2\x8C\x82 ");
}

TEST_F(RendererTest, FrameCharactersInUtf8AndInAscii) {
  StartCleared();
  WriteAt(1, 1, "\xC9\xCD\xBB");
  EXPECT_EQ(Render(false), "\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97");
  options.utf8 = false;
  WriteAt(1, 2, "\xBA\xC4\xBC\x11");
  EXPECT_EQ(Render(false), "\r\n|-+<");
}

// A terminal that is not UTF-8 gets its box pieces in its own line drawing,
// switched as its entry says: on before the first piece, off before the next
// letter and at the render's end; G1 made the line-drawing set once. A piece
// its entry lacks, and every other glyph, goes as its stand-in.
TEST_F(RendererTest, WithoutUtf8BoxPiecesGoInTheTerminalsLineDrawing) {
  struct Case {
    LineDrawingSwitch switch_by;
    const char* first;
    const char* second;
  };
  const Case cases[] = {
      {LineDrawingSwitch::DesignateG0, "\x1b(0lqk\x1b(B<\x1b(0qj\x1b(Bab",
       "\r\n\x1b(0x\x1b(B"},
      {LineDrawingSwitch::ShiftToG1, "\x1b)0\x0elqk\x0f<\x0eqj\x0f" "ab", "\r\n\x0ex\x0f"},
  };
  for (const Case& c : cases) {
    options = {};
    options.utf8 = false;
    options.line_drawing.switch_by = c.switch_by;
    for (const char piece : std::string_view("lqkjx")) {
      options.line_drawing.byte_of[static_cast<unsigned char>(piece)] = piece;
    }
    Start(80, 25);
    StartCleared();
    WriteAt(1, 1, "\xC9\xCD\xBB\x11\xC4\xD9" "ab");  // ╔═╗◄─┘ab
    EXPECT_EQ(Render(false), c.first);
    WriteAt(1, 2, "\xBA");  // ║, the line drawing ready already
    EXPECT_EQ(Render(false), c.second);
  }
  // Without the piece in the entry's acsc: the stand-in.
  options.line_drawing.byte_of[static_cast<int>('q')] = 0;
  WriteAt(1, 3, "\xCD");
  EXPECT_EQ(Render(false), "\r\n=");
}

// On a console whose font lacks a glyph, the prompt's ◄ goes as ◀ and a glyph
// with no near one as its stand-in; the rest in UTF-8 as ever.
TEST_F(RendererTest, GlyphsTheConsolesFontLacksGoAsNearGlyphsOrStandIns) {
  options.font.known = true;
  options.font.by_code[0x11] = FontGlyph::AsNearGlyph;
  options.font.by_code[0xB1] = FontGlyph::AsAsciiStandIn;
  StartCleared();
  WriteAt(1, 1, "[\x11\xC4\xD9]\xB1");  // [◄─┘]▒
  EXPECT_EQ(Render(false), "[\xE2\x97\x80\xE2\x94\x80\xE2\x94\x98]#");
}

struct ColourCase {
  const char* name;
  Colour ink, paper;
  const char* sequence;
};

class RendererColourTest : public RendererTest, public ::testing::WithParamInterface<ColourCase> {};

// From the terminal's own colours, one SGR with the parts that changed.
TEST_P(RendererColourTest, AnsiColoursByName) {
  StartCleared();
  const ColourCase& c = GetParam();
  if (c.ink != kDefaultColour) ModelSetInk(model(), c.ink);
  if (c.paper != kDefaultColour) ModelSetPaper(model(), c.paper);
  WriteAt(1, 1, "x");
  ExpectRendersLike(std::string(c.sequence) + "x");
}

INSTANTIATE_TEST_SUITE_P(
    Colours, RendererColourTest,
    ::testing::Values(ColourCase{"Black", 0, kDefaultColour, "\x1b[30m"},
                      ColourCase{"Blue", 1, kDefaultColour, "\x1b[34m"},
                      ColourCase{"Green", 2, kDefaultColour, "\x1b[32m"},
                      ColourCase{"Cyan", 3, kDefaultColour, "\x1b[36m"},
                      ColourCase{"Red", 4, kDefaultColour, "\x1b[31m"},
                      ColourCase{"Magenta", 5, kDefaultColour, "\x1b[35m"},
                      ColourCase{"BrownIsYellow", 6, kDefaultColour, "\x1b[33m"},
                      ColourCase{"LightGrey", 7, kDefaultColour, "\x1b[37m"},
                      ColourCase{"DarkGrey", 8, kDefaultColour, "\x1b[90m"},
                      ColourCase{"LightBlue", 9, kDefaultColour, "\x1b[94m"},
                      ColourCase{"LightRed", 12, kDefaultColour, "\x1b[91m"},
                      ColourCase{"Yellow", 14, kDefaultColour, "\x1b[93m"},
                      ColourCase{"White", 15, kDefaultColour, "\x1b[97m"},
                      ColourCase{"BluePaper", kDefaultColour, 1, "\x1b[44m"},
                      ColourCase{"BrownPaper", kDefaultColour, 6, "\x1b[43m"},
                      ColourCase{"BlackPaper", kDefaultColour, 8, "\x1b[40m"},
                      ColourCase{"Both", 14, 4, "\x1b[93;41m"}),
    [](const ::testing::TestParamInfo<ColourCase>& param) { return param.param.name; });

TEST_F(RendererTest, ColourChangesSendOnlyWhatChanged) {
  StartCleared();
  ModelSetInk(model(), 7);
  ModelSetPaper(model(), 0);
  WriteAt(1, 1, "a");
  ModelSetInk(model(), 14);
  Write("b");  // same paper: only the ink
  ModelSetPaper(model(), 6);
  Write("c");  // same ink: only the paper
  Write("d");  // nothing changed
  ExpectRendersLike("\x1b[37;40ma\x1b[93mb\x1b[43mcd");
}

TEST_F(RendererTest, BackToTheTerminalsColoursUsesTheShorterReset) {
  StartCleared();
  ModelSetInk(model(), 2);
  ModelSetPaper(model(), 1);
  WriteAt(1, 1, "a");
  Render(false);
  ResetModel(model(), 80, 25, 2, 1);  // back to the terminal's own colours
  ModelClearScreen(model());
  WriteAt(1, 1, "b");
  ModelSetInk(model(), 3);
  Write("c");
  // SGR 0 is shorter than 39;49; from 0, SGR 36 alone.
  ExpectRendersLike("\r\x1b[0mb\x1b[36mc");
}

TEST_F(RendererTest, FirstColourChangeResetsAttributesTheUserLeftOn) {
  ShellLeaves("\x1b[1;7;34m");  // bold, reverse, blue
  ModelSetInk(model(), kPcRed);
  WriteAt(1, 1, "r");
  ExpectRendersLike("\x1b[H\x1b[0;31mr");
}

TEST_F(RendererTest, TrueColourSendsTheVgaValues) {
  options.colour_mode = ColourMode::TrueColour;
  StartCleared();
  ModelSetInk(model(), 6);
  ModelSetPaper(model(), 1);
  WriteAt(1, 1, "a");
  ModelSetInk(model(), 9);
  Write("b");
  ExpectRendersLike("\x1b[38;2;170;85;0;48;2;0;0;170ma\x1b[38;2;85;85;255mb");
}

TEST_F(RendererTest, NoColourModeSendsNoColourCodesAtAll) {
  options.colour_mode = ColourMode::None;
  ModelSetInk(model(), 14);
  ModelSetPaper(model(), 6);
  ModelClearScreen(model());
  // Without colours the brown blanks are the terminal's own: erased, not written.
  EXPECT_EQ(Render(true), "\x1b[2J\x1b[H");
  ModelSetInk(model(), 4);
  WriteAt(2, 2, "Hello");
  EXPECT_EQ(Render(true), "\n\x1b[2GHello");
}

TEST_F(RendererTest, BlanksInAPaperAreSentAsSpacesNeverErased) {
  StartCleared();
  ModelSetInk(model(), 14);
  ModelSetPaper(model(), 6);
  ModelClearScreen(model());
  const std::string bytes = Render(true);
  // A blank shows no ink: only the paper is set.
  std::string expected = "\x1b[43m" + std::string(80, ' ');
  for (int row = 2; row <= 25; ++row) {
    expected += "\x1b[" + std::to_string(row) + "H" + std::string(80, ' ');
  }
  expected += "\x1b[H";
  EXPECT_EQ(bytes, expected);
}

TEST_F(RendererTest, BlanksInTheTerminalsColoursAreErased) {
  StartCleared();
  WriteAt(1, 3, std::string(60, 'x'));
  WriteAt(1, 4, std::string(60, 'y'));
  Render(false);
  // A row tail: EL; a long run inside a row: ECH; a short run: spaces.
  WriteAt(11, 3, std::string(70, ' '));
  WriteAt(1, 4, std::string(20, ' '));
  WriteAt(31, 4, "   ");
  ExpectRendersLike("\x1b[3;11H\x1b[K\r\n\x1b[20X\x1b[31G   ");
}

// Blanks inside a row are erased with ECH only where that and the move on to
// the next changed cell cost less than the spaces: ECH leaves the cursor in place.
struct EraseCharactersCase {
  const char* name;
  int blanks;              // from column 11 of a row of x
  const char* after;       // written right after the blanks
  const char* expected;    // from the cursor at the end of the x
  const char* under = "";  // written at column 11 before, over the x
};

class RendererEraseCharactersTest : public RendererTest,
                                    public ::testing::WithParamInterface<EraseCharactersCase> {};

TEST_P(RendererEraseCharactersTest, ErasesOnlyWhereItIsShorter) {
  const EraseCharactersCase& c = GetParam();
  StartCleared();
  WriteAt(1, 3, std::string(60, 'x'));
  WriteAt(11, 3, c.under);
  Render(false);
  WriteAt(11, 3, std::string(static_cast<std::size_t>(c.blanks), ' '));
  Write(c.after);
  ExpectRendersLike(c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, RendererEraseCharactersTest,
    ::testing::Values(
        EraseCharactersCase{"SixWithNothingAfter", 6, "", "\x1b[11G\x1b[6X"},
        EraseCharactersCase{"FourWithNothingAfter", 4, "", "\x1b[11G    "},
        EraseCharactersCase{"EightThenAGlyph", 8, "y", "\x1b[11G        y"},
        EraseCharactersCase{"TwelveThenAGlyph", 12, "y", "\x1b[11G\x1b[12X\x1b[22G y"},
        // Printing them would print the blank between again: five bytes.
        EraseCharactersCase{"FiveOverABlank", 5, "", "\x1b[11G\x1b[5X", "ab de"}),
    [](const ::testing::TestParamInfo<EraseCharactersCase>& param) { return param.param.name; });

// A change in two colours goes out in reading order, whatever ink the render
// before left in force: the number, then the statement, the blanks between
// them printed as spaces.
class RendererReadingOrderTest : public RendererTest,
                                 public ::testing::WithParamInterface<Colour> {};

TEST_P(RendererReadingOrderTest, SendsTheRowLeftToRight) {
  constexpr Colour kNumberInk = 14;
  constexpr Colour kTextInk = 3;
  StartCleared();
  ModelSetInk(model(), kNumberInk);
  WriteAt(8, 12, "1");
  ModelSetInk(model(), kTextInk);
  WriteAt(21, 12, "aaaa");
  Render(false);
  // Something else drawn last leaves its ink in force.
  ModelSetInk(model(), GetParam());
  WriteAt(1, 20, "z");
  Render(false);
  ModelSetInk(model(), kNumberInk);
  WriteAt(8, 12, "2");
  ModelSetInk(model(), kTextInk);
  WriteAt(21, 12, "bbbb");
  const std::string number_ink = GetParam() == kNumberInk ? "" : "\x1b[93m";
  // From the blank before the number: "z" and "2" are heard apart.
  ExpectRendersLike("\x1b[12;7H " + number_ink + "2            \x1b[36mbbbb");
}

INSTANTIATE_TEST_SUITE_P(InForce, RendererReadingOrderTest, ::testing::Values(Colour{3}, Colour{14}),
                         [](const ::testing::TestParamInfo<Colour>& param) {
                           return std::string(param.param == 3 ? "TextInk" : "NumberInk");
                         });

// Where the terminal fills erased cells with the current paper (bce), a clear, a
// row tail and a long run in one paper are erased after setting that paper; a
// short run is still cheaper as spaces.
TEST_F(RendererTest, WithBceBlanksInAPaperAreErasedInThatPaper) {
  options.erase_in_paper = true;
  StartCleared();
  ModelSetInk(model(), 7);
  ModelSetPaper(model(), 8);
  ModelClearScreen(model());
  ExpectRendersLike("\x1b[40m\x1b[2J", true);

  ModelSetInk(model(), 14);
  WriteAt(1, 3, std::string(60, 'x'));
  Render(false);
  ModelSetInk(model(), 7);
  WriteAt(11, 3, std::string(70, ' '));
  WriteAt(1, 3, std::string(5, ' '));
  ModelSetPaper(model(), 6);
  WriteAt(1, 5, std::string(30, ' '));
  // The erase is made in light grey, not the yellow in force, since the Linux
  // console draws its cursor in an erased cell's ink; the blanks before it then
  // take that ink too.
  ExpectRendersLike("\r\x1b[37m     \x1b[5C\x1b[K\r\n\n\x1b[43m\x1b[30X");
}

// Erasing in one paper must not cover cells of another: a run ends at the first
// cell whose colours differ, and the rest is drawn in its own.
TEST_F(RendererTest, WithBceARunInOnePaperStopsAtTheNext) {
  options.erase_in_paper = true;
  StartCleared();
  WriteAt(1, 2, std::string(80, 'x'));
  Render(false);
  ModelSetPaper(model(), 1);
  WriteAt(1, 2, std::string(40, ' '));
  ModelSetPaper(model(), 4);
  Write(std::string(40, ' '));
  ExpectRendersLike("\x1b[2H\x1b[44m\x1b[40X\x1b[41G\x1b[41m\x1b[K");
}

struct ModeCase {
  const char* name;
  ColourMode mode;
  Colour ink;
  Colour paper;
  const char* sequence;
};

class RendererModeTest : public RendererTest, public ::testing::WithParamInterface<ModeCase> {};

// The sixteen names, every colour from the 256-colour set where it is known,
// and under 24 bits every colour the PC's RGB.

// Only brown leaves the ANSI names where 256 colours are known; under 24 bits
// every colour is the PC's RGB.
TEST_P(RendererModeTest, ColourModesSendTheirForms) {
  options.colour_mode = GetParam().mode;
  StartCleared();
  ModelSetInk(model(), GetParam().ink);
  ModelSetPaper(model(), GetParam().paper);
  WriteAt(1, 1, "x");
  ExpectRendersLike(std::string(GetParam().sequence) + "x");
}

INSTANTIATE_TEST_SUITE_P(
    Modes, RendererModeTest,
    ::testing::Values(ModeCase{"Ansi16BrownPaper", ColourMode::Ansi16, kPcGreen, kPcBrown,
                               "\x1b[32;43m"},
                      ModeCase{"Ansi256BrownPaper", ColourMode::Ansi256, kPcGreen, kPcBrown,
                               "\x1b[38;5;34;48;5;130m"},
                      ModeCase{"Ansi256BrownPaperFromYellow", ColourMode::Ansi256, kPcGreen,
                               kPcYellow, "\x1b[38;5;34;48;5;130m"},
                      ModeCase{"Ansi256YellowOnBlack", ColourMode::Ansi256, kPcYellow, kPcDarkGrey,
                               "\x1b[38;5;227;48;5;232m"},
                      ModeCase{"Ansi256BlueKeepsOffThemedEntries", ColourMode::Ansi256, kPcBlue,
                               kPcBlack, "\x1b[38;5;25;48;5;232m"},
                      ModeCase{"TrueColourBrown", ColourMode::TrueColour, kPcGreen, kPcBrown,
                               "\x1b[38;2;0;170;0;48;2;170;85;0m"}),
    [](const ::testing::TestParamInfo<ModeCase>& param) { return param.param.name; });

// A terminal that draws ambiguous-width glyphs two cells wide gets the ASCII
// stand-ins of box pieces and shapes, letters beyond ASCII still in UTF-8.
TEST_F(RendererTest, WideBoxGlyphsGoOutAsAsciiLettersStayUtf8) {
  options.box_glyphs_as_ascii = true;
  StartCleared();
  WriteAt(1, 1, "\xC9\xCD\xBB\x11\xC4\xD9\x82");  // ╔═╗ ◄─┘ é
  EXPECT_EQ(Render(false), "+=+<-+\xC3\xA9");
}

TEST_F(RendererTest, ClearLineTailInAPaperIsWrittenOut) {
  StartCleared();
  ModelSetPaper(model(), 1);
  ModelPlaceCursor(model(), 77, 10);
  ModelClearLineTail(model());
  ExpectRendersLike("\x1b[10;77H\x1b[44m    ");
}

TEST_F(RendererTest, BellsAreSentOnceEach) {
  StartCleared();
  Write("\a\a");
  EXPECT_EQ(Render(true), "\a\a");
  EXPECT_EQ(model().pending_bells, 0);
  EXPECT_EQ(Render(true), "");
}

TEST_F(RendererTest, ScrollsAreReplayedAsLineFeedsOnTheLastRow) {
  StartCleared();
  WriteAt(1, 25, "x");
  Render(true);
  Write("\n");
  // The cursor already stands on the last row: just LF; the new row is then
  // unknown and erased explicitly; then the cursor goes back over the first
  // erased cell, a blank printed again in the reset colours.
  EXPECT_EQ(Render(true), "\n\x1b[25H\x1b[K ");
  EXPECT_EQ(model().pending_scrolls, 0);
}

TEST_F(RendererTest, ScrollsMoveToTheLastRowFirst) {
  StartCleared();
  ModelSetPaper(model(), 4);
  WriteAt(80, 25, "x");
  Write("\r\n\n");
  const std::string bytes = Render(false);
  // The wrap after the last cell and two line feeds: three LFs after one move to
  // the last row. The rows that came in (23 to 25) are painted in the red paper.
  EXPECT_EQ(bytes.rfind("\x1b[25H\n\n\n", 0), 0u) << bytes;
  EXPECT_EQ(Count(bytes, "\x1b[41m"), 1);
  EXPECT_EQ(Count(bytes, std::string(80, ' ')), 3);
  EXPECT_NE(bytes.find("\x1b[22;80H\x1b[41mx"), std::string::npos) << bytes;
}

TEST_F(RendererTest, ScreenfulsOfScrollsAreCappedAtTheScreenHeight) {
  StartCleared();
  ModelPlaceCursor(model(), 1, 25);
  for (int i = 0; i < 100; ++i) Write("\n");
  const std::string bytes = Render(false);
  EXPECT_EQ(Count(bytes, "\n"), 25);
}

TEST_F(RendererTest, RepaintErasesAndRedrawsEveryKnownCell) {
  StartCleared();
  ModelSetInk(model(), 2);
  WriteAt(5, 5, "hi");
  Render(true);
  EXPECT_EQ(Repaint(), "\x1b[0m\x1b[2J\x1b[5;5H\x1b[32mhi");
  EXPECT_EQ(Render(true), "");
}

TEST_F(RendererTest, RepaintAfterForgettingAlsoRestoresTheCursor) {
  StartCleared();
  WriteAt(1, 1, "a");
  ModelPlaceCursor(model(), 9, 9);
  Render(true);
  ForgetShadow(shadow());
  EXPECT_EQ(Repaint(), "\x1b[0m\x1b[2J\x1b[Ha\x1b[9;9H");
}

TEST_F(RendererTest, SmallOutputBuffersSpreadTheScreenOverSeveralRenders) {
  StartCleared();
  ModelSetPaper(model(), 1);
  ModelClearScreen(model());
  std::vector<char> small(kMinRenderBufferSize);
  std::string all;
  for (int i = 0; i < 100; ++i) {
    const std::size_t length =
        RenderChanges(model(), shadow(), options, true, small.data(), small.size());
    ASSERT_LE(length, small.size());
    if (length == 0) break;
    all.append(small.data(), length);
  }
  EXPECT_EQ(Count(all, " "), 80 * 25);
  EXPECT_EQ(Render(true), "");
}

// What a transition cannot cost less than: the glyphs of the cells that change,
// one cursor move per run of them and one colour change where the colours change.
struct Floor {
  std::size_t glyph_bytes = 0;
  int runs = 0;
  int colour_changes = 0;
};

Floor FloorOf(const ScreenModel& before, const ScreenModel& after) {
  Floor floor;
  Colour ink = kDefaultColour, paper = kDefaultColour;
  for (int row = 1; row <= after.rows; ++row) {
    bool in_run = false;
    for (int column = 1; column <= after.columns; ++column) {
      const Cell& cell = after.At(column, row);
      if (cell == before.At(column, row)) {
        in_run = false;
        continue;
      }
      char utf8[4];
      floor.glyph_bytes += EncodeGlyphUtf8(cell.glyph, utf8);
      if (!in_run) ++floor.runs;
      in_run = true;
      if (cell.ink != ink || cell.paper != paper) ++floor.colour_changes;
      ink = cell.ink;
      paper = cell.paper;
    }
  }
  return floor;
}

// Puts `text` into the question bank as statement `index`.
void SetStatement(int index, std::string_view text) {
  StatementText& statement = State.question_bank.texts[index];
  statement.Clear();
  for (char c : text) statement.Append(c);
}

// The real question screen, question 18 drawn over 17 as the program draws
// them up to the wait for the key.
TEST(QuestionTransition, CostsCloseToTheFloor) {
  State = {};
  State.palette = ColourScheme;
  SetStatement(33, "I like to be the centre of attention at parties.");
  SetStatement(34, "I prefer a quiet evening with a good book.");
  SetStatement(35, "I make decisions quickly.");
  SetStatement(36, "I weigh every side before I decide.");
  testing::MemoryConsole console(RenderOptions{});
  ClearScreen();
  DrawQuestion(17);
  PresentConsole();
  const auto before = std::make_unique<ScreenModel>(ConsoleScreen());
  console.TakeBytes();
  DrawQuestion(18);
  PresentConsole();
  const std::string bytes = console.TakeBytes();
  const Floor floor = FloorOf(*before, ConsoleScreen());
  // The two line tails blank the frame's right side on rows 12 and 14 and the
  // frame writes it back: unchanged cells to the floor, two more runs as sent
  // while the screen's pieces go out one write each.
  constexpr int kFrameCellsWrittenBack = 2;
  // A move is at most "CSI rr;ccH" and a colour change at most "CSI 93;40m": 8 bytes.
  EXPECT_LE(bytes.size(), floor.glyph_bytes +
                              8 * (floor.runs + kFrameCellsWrittenBack + floor.colour_changes + 1))
      << floor.glyph_bytes << " glyph bytes, " << floor.runs << " runs, " << floor.colour_changes
      << " colour changes: " << ::testing::PrintToString(bytes);
  EXPECT_GT(floor.runs, 0);
  console.Stop();
  State = {};
}

TEST_F(RendererTest, TooSmallABufferGetsNothingAndLosesNothing) {
  StartCleared();
  WriteAt(1, 2, "kept\a");
  std::vector<char> tiny(kMinRenderBufferSize - 1);
  EXPECT_EQ(RenderChanges(model(), shadow(), options, true, tiny.data(), tiny.size()), 0u);
  EXPECT_EQ(Render(true), "\a\r\nkept");
}

TEST_F(RendererTest, WorstCaseScreenFitsTheBuffer) {
  options.colour_mode = ColourMode::TrueColour;
  Start(kMaxColumns, kMaxRows);
  // Every other cell, each with new colours: a move, an SGR and a glyph per cell.
  for (int row = 1; row <= kMaxRows; ++row) {
    for (int column = 1; column <= kMaxColumns; column += 2) {
      ModelSetInk(model(), static_cast<Colour>((row + column) % 16));
      ModelSetPaper(model(), static_cast<Colour>((row + column + 3) % 8));
      WriteAt(column, row, "\xDB");
    }
  }
  const std::string bytes = Render(true);
  EXPECT_LT(bytes.size(), kRenderBufferSize);
  EXPECT_EQ(Render(true), "");
}

// A blank shows no ink: blanks written over blanks of another ink send nothing,
// and a blank is written in the ink in force; the next letter still gets its own.
TEST_F(RendererTest, ABlanksInkIsNeverSent) {
  StartCleared();
  ModelSetInk(model(), 15);
  ModelSetPaper(model(), 1);
  WriteAt(1, 2, "ab   ");
  ExpectRendersLike("\r\n\x1b[97;44mab   ");
  ModelSetInk(model(), 7);
  WriteAt(3, 2, "   ");
  ExpectRendersLike("");
  WriteAt(6, 2, " c");
  ExpectRendersLike(" \x1b[37mc");
}

// A screen's bytes do not grow with the window: a clear in one paper is one
// erase where bce is known, and the cells past the drawn ones stay untouched in
// both the model and the shadow, so they need not become resident.
class WindowSizeTest : public RendererTest,
                       public ::testing::WithParamInterface<std::pair<int, int>> {};

TEST_P(WindowSizeTest, AScreenCostsTheSameInAnyWindow) {
  auto screen_bytes = [&](int columns, int rows) {
    options.erase_in_paper = true;
    Start(columns, rows);
    StartCleared();
    ModelSetInk(model(), 7);
    ModelSetPaper(model(), 8);
    ModelClearScreen(model());
    WriteAt(10, 5, "Question");
    std::string bytes = Render(true);
    ModelSetPaper(model(), 6);
    ModelClearScreen(model());
    WriteAt(10, 5, "Help");
    bytes += Render(true);
    ModelPlaceCursor(model(), 1, 3);
    ModelClearLineTail(model());
    bytes += Render(true);
    return bytes;
  };
  const std::string at_80x25 = screen_bytes(80, 25);
  EXPECT_EQ(screen_bytes(GetParam().first, GetParam().second), at_80x25);
}

TEST_P(WindowSizeTest, AClearTouchesNoCellPastTheDrawnOnes) {
  // Unknown bytes in every cell: a cell the clear or the render wrote would
  // no longer hold them.
  std::memset(model().cells, 0xA5, sizeof model().cells);
  std::memset(shadow().cells, 0xA5, sizeof shadow().cells);
  const auto [columns, rows] = GetParam();
  Start(columns, rows);
  options.erase_in_paper = true;
  for (int paper : {8, 6, 1}) {
    ModelSetPaper(model(), static_cast<Colour>(paper));
    ModelClearScreen(model());
    WriteAt(5, 3, "Statement");
    Render(true);
    EXPECT_EQ(model().At(40, rows).paper, PaperOf(static_cast<Colour>(paper)));
  }
  int touched = 0;
  for (int row = 1; row <= kMaxRows; ++row) {
    for (int column = 14; column <= kMaxColumns; ++column) {
      if (model().cells[row - 1][column - 1].glyph != 0xA5 ||
          shadow().cells[row - 1][column - 1].glyph != 0xA5) {
        ++touched;
      }
    }
  }
  EXPECT_EQ(touched, 0);
}

INSTANTIATE_TEST_SUITE_P(Windows, WindowSizeTest,
                         ::testing::Values(std::pair{132, 50}, std::pair{255, 255}),
                         [](const ::testing::TestParamInfo<std::pair<int, int>>& param) {
                           return std::to_string(param.param.first) + "x" +
                                  std::to_string(param.param.second);
                         });

// Under 256 colours every PC colour, ink and paper, is the 256-colour set's
// nearest entry from 22 on (never one of the sixteen the palette decides, nor
// the six after them that themes set too: black from the grey ramp, blue the
// cube's next one), and the
// terminal's own colours stay its own.
TEST_F(RendererTest, Under256ColoursEveryColourComesFromTheSet) {
  struct Case {
    Colour colour;
    std::uint32_t rgb;
  };
  constexpr Case kNearest[] = {
      {kPcBlack, 0x080808},     {kPcBlue, 0x005faf},         {kPcGreen, 0x00af00},
      {kPcCyan, 0x00afaf},      {kPcRed, 0xaf0000},          {kPcMagenta, 0xaf00af},
      {kPcBrown, 0xaf5f00},     {kPcLightGrey, 0xa8a8a8},    {kPcDarkGrey, 0x585858},
      {kPcLightBlue, 0x5f5fff}, {kPcLightGreen, 0x5fff5f},   {kPcLightCyan, 0x5fffff},
      {kPcLightRed, 0xff5f5f},  {kPcLightMagenta, 0xff5fff}, {kPcYellow, 0xffff5f},
      {kPcWhite, 0xffffff},
  };
  options.colour_mode = ColourMode::Ansi256;
  StartCleared();
  for (const Case& c : kNearest) {
    ModelSetInk(model(), c.colour);
    ModelSetPaper(model(), c.colour);
    WriteAt(1 + c.colour, 2, "x");
  }
  ModelUseColours(model(), kDefaultColour, kDefaultColour);
  WriteAt(1, 3, "d");
  const auto screen = testing::MakeTerminalScreen(testing::Emulator::Libvterm, 80, 25);
  screen->Feed(Render(false));
  auto shown = [](const testing::ScreenColour& colour) {
    return colour.kind == testing::ScreenColour::Kind::Indexed && colour.index >= 16
               ? static_cast<long>(testing::Xterm256Rgb(colour.index))
               : -1L;
  };
  for (const Case& c : kNearest) {
    const testing::ScreenCell cell = screen->CellAt(1 + c.colour, 2);
    EXPECT_EQ(shown(cell.ink), static_cast<long>(c.rgb)) << "ink " << int{c.colour};
    EXPECT_EQ(shown(cell.paper), static_cast<long>(kNearest[PaperOf(c.colour)].rgb))
        << "paper " << int{c.colour};
  }
  EXPECT_EQ(screen->CellAt(1, 3).ink.kind, testing::ScreenColour::Kind::Default);
  EXPECT_EQ(screen->CellAt(1, 3).paper.kind, testing::ScreenColour::Kind::Default);
}

// On a terminal that makes bright from bold, a dark ink after a bright one is
// dark: the intensity is reset with it, and only there.
struct IntensityCase {
  const char* name;
  Colour first;
  Colour second;
  std::size_t extra_bytes;  // beside the same change where bright is its own ink
};

class RendererIntensityTest : public RendererTest,
                              public ::testing::WithParamInterface<IntensityCase> {};

TEST_P(RendererIntensityTest, ADarkInkAfterABrightOneIsDark) {
  const IntensityCase& c = GetParam();
  auto draw = [&](bool bright_from_bold) {
    options.bright_from_bold = bright_from_bold;
    Start(80, 25);
    StartCleared();
    ModelSetPaper(model(), kPcDarkGrey);
    ModelSetInk(model(), c.first);
    WriteAt(1, 2, "ab");
    if (c.second == kDefaultColour) {
      ModelUseColours(model(), kDefaultColour, PaperOf(kPcDarkGrey));
    } else {
      ModelSetInk(model(), c.second);
    }
    Write("cd");
    ModelSetInk(model(), c.first);
    Write("ef");
    return Render(false);
  };
  const std::string plain = draw(false);
  const std::string bytes = draw(true);
  testing::BoldBrightScreen console(80, 25);
  console.Feed(bytes);
  const Colour expected[] = {c.first, c.first, c.second, c.second, c.first, c.first};
  for (int column = 1; column <= 6; ++column) {
    const Colour wanted = expected[column - 1];
    EXPECT_EQ(console.ShownInk(column, 2), wanted == kDefaultColour ? -1 : wanted)
        << "column " << column << " of " << ::testing::PrintToString(bytes);
    EXPECT_EQ(console.ShownPaper(column, 2), kPcBlack);
  }
  EXPECT_EQ(bytes.size(), plain.size() + c.extra_bytes) << ::testing::PrintToString(bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Inks, RendererIntensityTest,
    ::testing::Values(
        // "22;" once, where yellow turns cyan.
        IntensityCase{"YellowThenCyan", kPcYellow, kPcCyan, 3},
        IntensityCase{"WhiteThenLightGrey", kPcWhite, kPcLightGrey, 3},
        IntensityCase{"LightMagentaThenYellowStaysBright", kPcLightMagenta, kPcYellow, 0},
        IntensityCase{"CyanThenYellowResetsOnTheWayBack", kPcCyan, kPcYellow, 3},
        // To the terminal's own ink: SGR 0 with the paper again ("0;40" for
        // "39"), shorter than "22;39", resets it too.
        IntensityCase{"YellowThenTheTerminalsOwn", kPcYellow, kDefaultColour, 2}),
    [](const ::testing::TestParamInfo<IntensityCase>& param) { return param.param.name; });

// The whole screen erased in the terminal's own colours after a coloured ink
// leaves every cell in the terminal's own ink too: the Linux console draws the
// cursor in the ink of the cell under it.
TEST_F(RendererTest, TheScreenGivenBackIsInTheTerminalsOwnInk) {
  StartCleared();
  ModelSetInk(model(), kPcYellow);
  ModelSetPaper(model(), kPcDarkGrey);
  ModelClearScreen(model());
  WriteAt(10, 12, "Another person wants to test it?");
  Render(true);
  ModelUseColours(model(), kDefaultColour, kDefaultColour);
  ModelClearScreen(model());
  const std::string bytes = Render(true);
  EXPECT_EQ(bytes, "\x1b[0m\x1b[2J\x1b[H");
  const auto screen = testing::MakeTerminalScreen(testing::Emulator::Libvterm, 80, 25);
  screen->Feed(sent());
  for (const auto& [column, row] : {std::pair{1, 1}, {10, 12}, {80, 25}}) {
    EXPECT_EQ(screen->CellAt(column, row).ink.kind, testing::ScreenColour::Kind::Default);
    EXPECT_EQ(screen->CellAt(column, row).paper.kind, testing::ScreenColour::Kind::Default);
  }
}

}  // namespace
}  // namespace keldra
