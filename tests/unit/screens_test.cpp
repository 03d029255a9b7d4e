// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Keldra Project Team
// Every screen drawn by its real drawing function into memory, the bytes read
// back through libvterm and compared, as text and colours, with its expected
// picture in tests/screens/.
//
// A picture file holds the 25 rows of text (trailing blanks left off), then the
// ink and the paper of every cell, one character a cell: 0-9 and A-F for the PC
// colours, '.' for the terminal's own colour, '-' for the ink of a blank, which
// does not show. When a screen is changed on purpose, rewrite its pictures
// (the run that rewrites them fails, naming each one) and review the difference
// before committing:
//
//   KELDRA_UPDATE_SCREENS=1 ./build-test/tests/unit_tests --gtest_filter='Every/Screens.*'
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "console/console.h"
#include "console/palette.h"
#include "console/prompts.h"
#include "engine/program_state.h"
#include "engine/report.h"
#include "engine/tally.h"
#include "screens/closing.h"
#include "screens/question.h"
#include "screens/report_screen.h"
#include "screens/setup.h"
#include "screens/title.h"
#include "tests/support/memory_console.h"
#include "tests/support/pictures.h"
#include "tests/support/pty_session.h"
#include "tests/support/screen_fixture.h"
#include "tests/support/terminal_screen.h"
#include "tests/support/worked_example.h"

#ifndef KELDRA_SOURCE_DIR
#error "KELDRA_SOURCE_DIR must name the source folder that holds tests/screens"
#endif

namespace keldra {
namespace {

using testing::DrawInMemory;

constexpr int kColumns = 80;
constexpr int kRows = 25;

char ColourLetter(int colour) {
  return colour < 0 ? '.' : "0123456789ABCDEF"[colour & 15];
}

// The picture of what libvterm shows after `bytes`.
std::string Picture(const std::string& bytes) {
  const auto screen = testing::MakeTerminalScreen(testing::Emulator::Libvterm, kColumns, kRows);
  screen->Feed(bytes);
  std::string text = "text:\n";
  std::string ink = "ink:\n";
  std::string paper = "paper:\n";
  for (int row = 1; row <= kRows; ++row) {
    std::u32string glyphs;
    for (int column = 1; column <= kColumns; ++column) glyphs += screen->CellAt(column, row).glyph;
    glyphs.erase(glyphs.find_last_not_of(U' ') + 1);
    std::string line;
    for (char32_t glyph : glyphs) line += testing::Utf8(glyph);
    text += line + '\n';
    for (int column = 1; column <= kColumns; ++column) {
      const testing::ScreenCell cell = screen->CellAt(column, row);
      const bool reverse = cell.reverse;
      // A blank shows no ink, so the program sends none for it: '-'.
      ink += cell.glyph == U' ' && !reverse
                 ? '-'
                 : ColourLetter(testing::PcColourOf(reverse ? cell.paper : cell.ink));
      paper += ColourLetter(testing::PcColourOf(reverse ? cell.ink : cell.paper));
    }
    ink += '\n';
    paper += '\n';
  }
  return text + ink + paper;
}

struct ScreenCase {
  const char* name;
  std::function<void()> draw;
};

const ScreenCase kScreens[] = {
    {"monitor", [] { DrawMonitorDialog(); }},
    {"report-file",
     [] {
       DrawMonitorDialog();
       DrawReportFileDialog();
       DrawReportFileNameDialog();
       WriteText("report.txt");  // the name as the line editor echoes it
     }},
    {"countdown",
     [] {
       ClearScreen();
       DrawCountdownStep(40);
     }},
    {"title", [] { DrawTitle(); }},
    {"help-1",
     [] {
       DrawHelpPage(1);
       DrawEnterPrompt(State.palette);
     }},
    {"help-2",
     [] {
       DrawHelpPage(2);
       DrawEnterPrompt(State.palette);
     }},
    {"help-3",
     [] {
       DrawHelpPage(3);
       DrawEnterPrompt(State.palette);
     }},
    {"question-1",
     [] {
       ClearScreen();
       DrawQuestion(1);
     }},
    {"question-46",
     [] {
       ClearScreen();
       DrawQuestion(46);
     }},
    {"report",
     [] {
       DrawReport();
       DrawEnterPrompt(State.palette);
     }},
    {"closing", [] { DrawAnotherPerson(); }},
};

struct SchemeCase {
  const char* name;
  Palette palette;
};

const SchemeCase kSchemes[] = {{"colour", ColourScheme}, {"mono", MonoScheme}};

std::string PicturePath(const std::string& screen, const std::string& scheme) {
  return std::string(KELDRA_SOURCE_DIR) + "/tests/screens/" + screen + "." + scheme + ".txt";
}

class Screens : public ::testing::TestWithParam<std::tuple<int, int>> {
 protected:
  void TearDown() override { State = {}; }
};

TEST_P(Screens, MatchTheirPictures) {
  const ScreenCase& screen = kScreens[std::get<0>(GetParam())];
  const SchemeCase& scheme = kSchemes[std::get<1>(GetParam())];
  testing::UseScreenFixture(scheme.palette);
  const std::string picture = Picture(DrawInMemory(screen.draw));
  EXPECT_TRUE(testing::MatchesPicture(PicturePath(screen.name, scheme.name), picture));
}

std::string CaseName(const ::testing::TestParamInfo<std::tuple<int, int>>& info) {
  std::string name = std::string(kScreens[std::get<0>(info.param)].name) + "_" +
                     kSchemes[std::get<1>(info.param)].name;
  for (char& c : name) {
    if (c == '-') c = '_';
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(
    Every, Screens,
    ::testing::Combine(::testing::Range(0, static_cast<int>(std::size(kScreens))),
                       ::testing::Range(0, static_cast<int>(std::size(kSchemes)))),
    CaseName);

}  // namespace
}  // namespace keldra
