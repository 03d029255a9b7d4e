// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Keldra Project Team
// The emulators behind the tests read the same bytes the same way: glyphs,
// palette and RGB colours, attributes, the cursor, its visibility and the
// cursor report sent back. A fault in the harness's reading of either one would
// otherwise pass for a fault, or a success, of the program.
#include "tests/support/terminal_screen.h"

#include <gtest/gtest.h>

#include <string>

namespace keldra::testing {
namespace {

class TerminalScreenTest : public ::testing::TestWithParam<Emulator> {
 protected:
  void SetUp() override {
    if (GetParam() == Emulator::XtermJs) KELDRA_NEED_XTERM_JS();
    screen_ = MakeTerminalScreen(GetParam(), 20, 5);
    screen_->OnReply([this](std::string_view bytes) { replies_ += bytes; });
  }

  std::unique_ptr<TerminalScreen> screen_;
  std::string replies_;
};

ScreenColour Indexed(int index) {
  return {ScreenColour::Kind::Indexed, index, 0};
}
ScreenColour Rgb(std::uint32_t rgb) {
  return {ScreenColour::Kind::Rgb, 0, rgb};
}

TEST_P(TerminalScreenTest, ReadsGlyphsColoursAndAttributes) {
  screen_->Feed("\x1b[31;44mA\x1b[38;5;130;48;2;1;2;3mB\x1b[0;1;7mC\x1b[0m\xc3\xa9\xe2\x95\x94");
  struct Expected {
    int column;
    char32_t glyph;
    ScreenColour ink;
    ScreenColour paper;
    bool bold;
    bool reverse;
  };
  const Expected cells[] = {
      {1, U'A', Indexed(1), Indexed(4), false, false},
      {2, U'B', Indexed(130), Rgb(0x010203), false, false},
      {3, U'C', {}, {}, true, true},
      {4, U'é', {}, {}, false, false},
      {5, U'╔', {}, {}, false, false},
      {6, U' ', {}, {}, false, false},
  };
  for (const Expected& e : cells) {
    SCOPED_TRACE(e.column);
    const ScreenCell cell = screen_->CellAt(e.column, 1);
    EXPECT_EQ(cell.glyph, e.glyph);
    EXPECT_EQ(cell.ink, e.ink);
    EXPECT_EQ(cell.paper, e.paper);
    EXPECT_EQ(cell.bold, e.bold);
    EXPECT_EQ(cell.reverse, e.reverse);
  }
}

TEST_P(TerminalScreenTest, FollowsTheCursorAndAnswersTheCursorReport) {
  screen_->Feed("\x1b[4;17H\x1b[?25l");
  EXPECT_EQ(screen_->Cursor(), std::make_pair(17, 4));
  EXPECT_FALSE(screen_->CursorVisible());
  screen_->Feed("\x1b[6n");
  EXPECT_EQ(replies_, "\x1b[4;17R");
  screen_->Feed("\x1b[?25h");
  EXPECT_TRUE(screen_->CursorVisible());
}

TEST_P(TerminalScreenTest, TakesANewSize) {
  screen_->Resize(30, 8);
  screen_->Feed("\x1b[8;30Hz");
  EXPECT_EQ(screen_->CellAt(30, 8).glyph, U'z');
  EXPECT_EQ(screen_->CellAt(31, 8).glyph, U' ');  // beyond the edge reads as blank
}

INSTANTIATE_TEST_SUITE_P(Emulators, TerminalScreenTest,
                         ::testing::Values(Emulator::Libvterm, Emulator::XtermJs),
                         [](const ::testing::TestParamInfo<Emulator>& e) {
                           return e.param == Emulator::Libvterm ? "Libvterm" : "XtermJs";
                         });

TEST(Xterm256Rgb, TheCubeAndTheGreys) {
  EXPECT_EQ(Xterm256Rgb(16), 0x000000u);
  EXPECT_EQ(Xterm256Rgb(130), 0xAF5F00u);  // the usual 256-colour brown
  EXPECT_EQ(Xterm256Rgb(231), 0xFFFFFFu);
  EXPECT_EQ(Xterm256Rgb(232), 0x080808u);
  EXPECT_EQ(Xterm256Rgb(255), 0xEEEEEEu);
}

}  // namespace
}  // namespace keldra::testing
