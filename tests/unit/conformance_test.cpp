// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Keldra Project Team
// Conformance: random console operations run through the screen model and the
// renderer, the bytes fed into a real terminal emulator (libvterm, and xterm.js
// where node and its npm package are installed). After every
// operation each cell the model knows must show on the emulated terminal with the
// model's glyph and colours, the cells the model does not know must still show
// what was there before the program started, and a placed cursor must stand
// where the model's does.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "base/code_page_437.h"
#include "console/console.h"
#include "console/frame.h"
#include "console/palette.h"
#include "console/prompts.h"
#include "engine/program_state.h"
#include "engine/report.h"
#include "render/renderer.h"
#include "render/screen_model.h"
#include "screens/closing.h"
#include "screens/question.h"
#include "screens/report_screen.h"
#include "screens/setup.h"
#include "screens/title.h"
#include "terminal/escape_sequences.h"
#include "tests/support/conformance_harness.h"
#include "tests/support/memory_console.h"
#include "tests/support/terminal_screen.h"

namespace keldra {
namespace {

using testing::CheckShownCell;
using testing::ConformanceHarness;
using testing::ControlByteProblem;
using testing::CountGraphicRenditions;
using testing::Emulator;
using testing::Mode;

// ============================================================================
// Random console operations
// ============================================================================

class OperationSource {
 public:
  OperationSource(std::uint32_t seed, int columns, int rows)
      : random_(seed), columns_(columns), rows_(rows) {}

  int Below(int limit) { return static_cast<int>(random_() % static_cast<std::uint32_t>(limit)); }
  bool OneIn(int n) { return Below(n) == 0; }

  // Text with letters, box pieces, shades, accented letters and control bytes.
  std::string Text(int length) {
    static constexpr std::uint8_t kSpecial[] = {0,    7,    8,    9,    10,   13,   27,
                                                127,  255,  0xB3, 0xBA, 0xC4, 0xCD, 0xC9,
                                                0xBB, 0xC8, 0xBC, 0xB0, 0xDB, 0x82, 0x11};
    std::string text;
    for (int i = 0; i < length; ++i) {
      const int kind = Below(10);
      if (kind < 5) {
        text += static_cast<char>('a' + Below(26));
      } else if (kind < 6) {
        text += ' ';
      } else if (kind < 8) {
        text += static_cast<char>(kSpecial[Below(sizeof kSpecial)]);
      } else {
        text += static_cast<char>(Below(256));
      }
    }
    return text;
  }

  // One operation on the model; returns what it did, for the failure message.
  std::string Apply(ConformanceHarness& harness) {
    ScreenModel& model = harness.model();
    const int pick = Below(100);
    std::ostringstream what;
    if (pick < 25) {
      const std::string text = Text(1 + Below(40));
      harness.Write(text);
      what << "write " << text.size() << " bytes";
    } else if (pick < 35) {
      // Across the last column, often on the last row.
      const int row = OneIn(2) ? rows_ : 1 + Below(rows_);
      const int column = columns_ - Below(4);
      ModelPlaceCursor(model, column, row);
      harness.Write(Text(1 + Below(8)));
      what << "write across the edge from (" << column << "," << row << ")";
    } else if (pick < 43) {
      const int column = Below(columns_ + 3);
      const int row = Below(rows_ + 3);
      ModelPlaceCursor(model, column, row);
      what << "place cursor (" << column << "," << row << ")";
    } else if (pick < 51) {
      const int ink = Below(16);
      ModelSetInk(model, static_cast<Colour>(ink));
      what << "ink " << ink;
    } else if (pick < 59) {
      const int paper = Below(256);
      ModelSetPaper(model, static_cast<Colour>(paper));
      what << "paper " << paper;
    } else if (pick < 63) {
      ModelClearScreen(model);
      what << "clear screen";
    } else if (pick < 69) {
      ModelClearLineTail(model);
      what << "clear line tail";
    } else if (pick < 77) {
      // Box pieces and blocks in a column, as a frame's sides are drawn.
      const int column = 1 + Below(columns_);
      const int top = 1 + Below(rows_);
      const int bottom = top + Below(rows_ - top + 1);
      for (int row = top; row <= bottom; ++row) {
        ModelPlaceCursor(model, column, row);
        harness.Write(OneIn(2) ? "\xBA" : "\xDB");
      }
      what << "box pieces in column " << column << " rows " << top << "-" << bottom;
    } else if (pick < 82) {
      const int count = 1 + Below(4);
      for (int i = 0; i < count; ++i) harness.Write("\r\n");
      what << count << " line ends";
    } else if (pick < 86) {
      const int count = 1 + Below(rows_ + 5);
      ModelPlaceCursor(model, 1 + Below(columns_), rows_);
      for (int i = 0; i < count; ++i) harness.Write("\n");
      what << count << " line feeds on the last row";
    } else if (pick < 90) {
      harness.Write("\a");
      what << "bell";
    } else {
      const int paper = Below(8);
      ModelSetPaper(model, static_cast<Colour>(paper));
      ModelClearScreen(model);
      what << "clear screen in paper " << paper;
    }
    return what.str();
  }

 private:
  std::mt19937 random_;
  int columns_;
  int rows_;
};

// ============================================================================
// The runs
// ============================================================================

struct RunSetting {
  Emulator emulator;
  Mode mode;
  std::uint32_t seed;
  int columns;
  int rows;
  // Above 1, up to this many operations pile up before each render, so that the
  // changes the model records are scrolled, cleared and overwritten before they
  // are sent.
  int operations_per_render = 1;
};

void PrintTo(const RunSetting& run, std::ostream* out) {
  *out << testing::EmulatorName(run.emulator) << " " << run.mode.name << " seed " << run.seed << " " << run.columns << "x" << run.rows
       << " up to " << run.operations_per_render << " operations per render";
}

std::string RunName(const ::testing::TestParamInfo<RunSetting>& param) {
  const RunSetting& run = param.param;
  std::string name = std::string(run.emulator == Emulator::Libvterm ? "Libvterm_" : "XtermJs_") +
                     run.mode.name + "_Seed" + std::to_string(run.seed) + "_" +
                     std::to_string(run.columns) + "x" + std::to_string(run.rows);
  if (run.operations_per_render > 1) {
    name += "_Batches" + std::to_string(run.operations_per_render);
  }
  return name;
}

class ConformanceTest : public ::testing::TestWithParam<RunSetting> {};

constexpr int kOperationsPerRun = 300;

TEST_P(ConformanceTest, TerminalShowsWhatTheModelHolds) {
  const RunSetting& run = GetParam();
  if (run.emulator == Emulator::XtermJs) KELDRA_NEED_XTERM_JS();
  ConformanceHarness harness(run.columns, run.rows, run.mode, run.emulator);
  harness.TakeOver();
  OperationSource source(run.seed, run.columns, run.rows);
  ASSERT_EQ(harness.Differences(false), "");

  std::string history;
  for (int step = 0; step < kOperationsPerRun; ++step) {
    const int operations =
        run.operations_per_render > 1 ? 1 + source.Below(run.operations_per_render) : 1;
    for (int i = 0; i < operations; ++i) {
      history += std::to_string(step) + ": " + source.Apply(harness) + "\n";
    }
    std::string bytes;
    bool placed = true;
    bool complete = true;
    if (source.OneIn(40)) {
      bytes = harness.Repaint();
      history += "   repaint\n";
    } else if (run.operations_per_render > 1 && source.OneIn(25)) {
      // The screen erased and only its first rows sent: the rest, moved by any
      // scrolls that follow, must come with the next render.
      bytes = harness.Repaint(kMinRenderBufferSize);
      complete = false;
      history += "   repaint begun in a small buffer\n";
    } else if (source.OneIn(20)) {
      // A small output buffer: the rest follows in later renders.
      for (int i = 0; i < 1000; ++i) {
        const std::string part = harness.Render(true, kMinRenderBufferSize);
        if (part.empty()) break;
        bytes += part;
      }
      history += "   rendered in small parts\n";
    } else {
      placed = !source.OneIn(4);
      bytes = harness.Render(placed);
    }
    const std::string control = ControlByteProblem(bytes, run.mode.utf8);
    ASSERT_EQ(control, "") << history;
    if (run.mode.colours == ColourMode::None) {
      ASSERT_EQ(CountGraphicRenditions(bytes), 0) << "colour code sent\n" << history;
    }
    if (!complete) continue;
    const std::string differences = harness.Differences(placed);
    ASSERT_EQ(differences, "") << history << harness.Screen();
  }
}

constexpr Mode kAnsi{"Ansi16", ColourMode::Ansi16, true};
constexpr Mode kTrueColour{"TrueColour", ColourMode::TrueColour, true};
constexpr Mode kNoColour{"NoColour", ColourMode::None, true};
constexpr Mode kAsciiAnsi{"AsciiAnsi16", ColourMode::Ansi16, false};
constexpr Mode kAnsiBce{"Ansi16Bce", ColourMode::Ansi16, true, true};
constexpr Mode kTrueColourBce{"TrueColourBce", ColourMode::TrueColour, true, true};
constexpr Mode kAnsi256Bce{"Ansi256Bce", ColourMode::Ansi256, true, true};
// The Linux console: bright inks from bold, erasing in the paper.
constexpr Mode kBrightFromBoldBce{"BrightFromBoldBce", ColourMode::Ansi16, true, true, true};

std::vector<RunSetting> Runs() {
  std::vector<RunSetting> runs;
  const std::uint32_t seeds[] = {20240601, 1, 2, 3, 4};
  for (const Mode& mode : {kAnsi, kTrueColour, kNoColour, kAsciiAnsi, kAnsiBce, kTrueColourBce,
                           kAnsi256Bce, kBrightFromBoldBce}) {
    for (std::uint32_t seed : seeds) runs.push_back({Emulator::Libvterm, mode, seed, 80, 25});
  }
  // A small screen scrolls and wraps far more often; a wide one has three-digit columns.
  for (std::uint32_t seed : {11u, 12u, 13u}) {
    runs.push_back({Emulator::Libvterm, kAnsi, seed, 20, 6});
    runs.push_back({Emulator::Libvterm, kAnsiBce, seed, 20, 6});
  }
  runs.push_back({Emulator::Libvterm, kTrueColour, 21, 132, 43});
  for (std::uint32_t seed : {31u, 32u, 33u}) {
    runs.push_back({Emulator::Libvterm, kAnsi, seed, 80, 25, 6});
    runs.push_back({Emulator::Libvterm, kAnsi, seed, 20, 6, 6});
  }
  runs.push_back({Emulator::Libvterm, kNoColour, 34, 80, 25, 6});
  // xterm.js answers through a node process, some 7 ms an operation: one run of
  // each kind rather than five seeds.
  for (const Mode& mode : {kAnsi, kTrueColour, kNoColour, kAsciiAnsi, kAnsiBce}) {
    runs.push_back({Emulator::XtermJs, mode, 20240601, 80, 25});
  }
  runs.push_back({Emulator::XtermJs, kAnsi, 11, 20, 6});
  runs.push_back({Emulator::XtermJs, kTrueColour, 21, 132, 43});
  runs.push_back({Emulator::XtermJs, kAnsi, 31, 80, 25, 6});
  runs.push_back({Emulator::XtermJs, kAnsi, 31, 20, 6, 6});
  return runs;
}

INSTANTIATE_TEST_SUITE_P(RandomOperations, ConformanceTest, ::testing::ValuesIn(Runs()), RunName);

// ============================================================================
// Fixed cases read back from the emulated terminal
// ============================================================================

TEST(Conformance, ScrollingMovesTheTakenOverScreenUp) {
  ConformanceHarness harness(80, 25, kAnsi);
  harness.TakeOver();
  // The shell's lines are on rows 1 to 3; the program writes on row 25 and scrolls once.
  ModelPlaceCursor(harness.model(), 1, 25);
  harness.Write("first\r\nsecond");
  harness.Render(true);
  EXPECT_EQ(harness.Differences(true), "");
  EXPECT_EQ(harness.Screen().substr(0, 3 * 81),
            std::string("docs  notes.txt  quendar.txt") + std::string(52, ' ') + "\n" +
                "$ ./keldra" + std::string(70, ' ') + "\n" + std::string(80, ' ') + "\n");
}

TEST(Conformance, EscapeInTextIsShownAsAnArrowNotObeyed) {
  ConformanceHarness harness(80, 25, kAnsi);
  harness.TakeOver();
  ModelClearScreen(harness.model());
  harness.Write("a\x1b[2Jb");
  harness.Render(true);
  EXPECT_EQ(harness.Differences(true), "");
  EXPECT_EQ(harness.Screen().substr(0, 6), "a*[2Jb");
}

// ============================================================================
// The real screens
// ============================================================================

// Every screen of a test drawn by the program's own drawing code on a console
// that draws into memory, with frames of random place, style and colours drawn
// by DrawFrame between them; the bytes go to the emulated terminal, and after
// each screen every cell the console's model knows must show there, and the
// cursor stand where the model's does.
class RealScreens : public ::testing::TestWithParam<Mode> {
 protected:
  void TearDown() override { State = {}; }
};

void UseStatements() {
  State = {};
  State.palette = ColourScheme;
  for (int index = 1; index <= kStatementCount; ++index) {
    for (char c : "Statement " + std::to_string(index)) State.question_bank.texts[index].Append(c);
  }
  for (int counter = 1; counter <= kCategoryCount; ++counter) {
    State.tally.counts[counter] = static_cast<std::int16_t>(counter % 10);
  }
  ComputeTraitTotals();
  BuildCredit();
}

std::vector<std::pair<std::string, std::function<void()>>> EveryScreen() {
  std::vector<std::pair<std::string, std::function<void()>>> screens = {
      {"monitor dialog", [] { DrawMonitorDialog(); }},
      {"report-file dialog", [] { DrawReportFileDialog(); }},
      {"file name dialog", [] {
         DrawReportFileNameDialog();
         WriteText("report.txt");
       }}};
  for (int shown = 40; shown >= 1; shown -= 13) {
    screens.push_back({"countdown " + std::to_string(shown), [shown] {
                         ClearScreen();
                         DrawCountdownStep(shown);
                       }});
  }
  screens.push_back({"title", [] { DrawTitle(); }});
  for (int page = 1; page <= kHelpPageCount; ++page) {
    screens.push_back({"help page " + std::to_string(page), [page] {
                         DrawHelpPage(page);
                         DrawEnterPrompt(State.palette);
                       }});
  }
  for (int question = 1; question <= kQuestionCount; ++question) {
    screens.push_back({"question " + std::to_string(question), [question] {
                         if (question == 1 || question == 46) ClearScreen();
                         DrawQuestion(question);
                       }});
  }
  screens.push_back({"report", [] {
                       DrawReport();
                       DrawEnterPrompt(State.palette);
                     }});
  screens.push_back({"closing dialog", [] { DrawAnotherPerson(); }});
  return screens;
}

TEST_P(RealScreens, TerminalShowsWhatTheConsoleDrew) {
  const Mode& mode = GetParam();
  UseStatements();
  const auto screen = testing::MakeTerminalScreen(Emulator::Libvterm, 80, 25, mode.utf8);
  testing::TerminalScreen& terminal = *screen;
  terminal.Feed("$ ls\r\n\x1b[1;34mdocs\x1b[0m  notes.txt  quendar.txt\r\n$ ./keldra\r\n");
  if (mode.colours != ColourMode::None) terminal.Feed("\x1b[1;31m");
  terminal.Feed(sequence::kAutoWrapOff);
  std::vector<std::u32string> background;
  for (int row = 1; row <= 25; ++row) {
    std::u32string line;
    for (int column = 1; column <= 80; ++column) line += terminal.CellAt(column, row).glyph;
    background.push_back(line);
  }
  RenderOptions options;
  options.colour_mode = mode.colours;
  options.utf8 = mode.utf8;
  options.erase_in_paper = mode.bce;
  testing::MemoryConsole console(options);
  std::mt19937 random(20260101);
  auto below = [&random](int limit) {
    return static_cast<int>(random() % static_cast<unsigned>(limit));
  };

  std::string history;
  for (const auto& [name, draw] : EveryScreen()) {
    draw();
    history += name + "\n";
    if (below(3) == 0) {
      const std::int16_t x1 = static_cast<std::int16_t>(1 + below(80));
      const std::int16_t y1 = static_cast<std::int16_t>(1 + below(25));
      const std::int16_t x2 = static_cast<std::int16_t>(x1 + below(80 - x1 + 1));
      const std::int16_t y2 = static_cast<std::int16_t>(y1 + below(25 - y1 + 1));
      SetForeground(static_cast<Colour>(below(16)));
      SetBackground(static_cast<Colour>(below(8)));
      const FrameStyle style = below(2) == 0 ? 'S' : 'D';
      DrawFrame(x1, y1, x2, y2, style);
      history += "frame " + std::string(1, style) + " (" + std::to_string(x1) + "," +
                 std::to_string(y1) + ")-(" + std::to_string(x2) + "," + std::to_string(y2) + ")\n";
    }
    PresentConsole();
    const std::string bytes = console.TakeBytes();
    ASSERT_EQ(ControlByteProblem(bytes, mode.utf8), "") << history;
    terminal.Feed(bytes);
    std::ostringstream found;
    const ScreenModel& model = ConsoleScreen();
    for (int row = 1; row <= 25; ++row) {
      for (int column = 1; column <= 80; ++column) {
        CheckShownCell(model, terminal, background, options, column, row, found);
      }
    }
    const auto [cursor_column, cursor_row] = terminal.Cursor();
    if (cursor_column != model.cursor_column || cursor_row != model.cursor_row) {
      found << "cursor at (" << cursor_column << "," << cursor_row << "), model at ("
            << model.cursor_column << "," << model.cursor_row << ")\n";
    }
    ASSERT_EQ(found.str(), "") << history;
  }
}

std::string ModeName(const ::testing::TestParamInfo<Mode>& info) {
  return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(EveryMode, RealScreens,
                         ::testing::Values(kAnsi, kTrueColour, kNoColour, kAsciiAnsi, kAnsiBce,
                                           kTrueColourBce, kAnsi256Bce),
                         ModeName);

}  // namespace
}  // namespace keldra
