// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Keldra Project Team
// What a screen reader hears of each screen: the real drawing code on a console
// that draws into memory, its bytes played on libvterm one piece at a time.
//
// A reader speaks the characters a program writes in the order it writes them;
// a cursor move (or any control other than a colour change) between two
// characters splits them, so that what stands on either side is heard apart, or
// run together with what comes after the move. The listener below collects the
// runs a reader would hear: characters written one right after the other on one
// row with nothing but colour changes between them. Every line of text a render
// touches must then come in one run, from its first character to its last, and
// the runs of each render must come top to bottom and left to right.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/palette.h"
#include "console/prompts.h"
#include "engine/program_state.h"
#include "engine/report.h"
#include "engine/tally.h"
#include "render/renderer.h"
#include "screens/closing.h"
#include "screens/question.h"
#include "screens/report_screen.h"
#include "screens/setup.h"
#include "screens/title.h"
#include "tests/support/memory_console.h"
#include "tests/support/pty_session.h"
#include "tests/support/screen_fixture.h"
#include "tests/support/terminal_screen.h"
#include "tests/support/worked_example.h"

namespace keldra {
namespace {

constexpr int kColumns = 80;
constexpr int kRows = 25;

// Characters heard together: written one after the other from `first` on.
struct HeardRun {
  int row = 0;
  int first = 0;
  std::u32string text;

  int Last() const { return first + static_cast<int>(text.size()) - 1; }
};

std::string Utf8Of(const std::u32string& text) {
  std::string bytes;
  for (char32_t c : text) bytes += testing::Utf8(c);
  return bytes;
}

// What a run says, without the blanks at either end.
std::string Trimmed(std::u32string text) {
  while (!text.empty() && text.back() == U' ') text.pop_back();
  const std::size_t first = text.find_first_not_of(U' ');
  return Utf8Of(first == std::u32string::npos ? U"" : text.substr(first));
}

// Box drawing (U+2500 to U+257F): a frame's sides and the rules, not text.
bool IsLinePiece(char32_t glyph) {
  return glyph >= 0x2500 && glyph <= 0x257F;
}

// One character as written: where it landed, and whether anything but a colour
// change came between it and the character written before.
struct Written {
  int row;
  int column;
  char32_t glyph;
  bool split;
};

// The runs heard in what was written.
std::vector<HeardRun> RunsOf(const std::vector<Written>& written) {
  std::vector<HeardRun> runs;
  for (const Written& w : written) {
    if (w.split || runs.empty() || runs.back().row != w.row ||
        runs.back().Last() + 1 != w.column) {
      runs.push_back({w.row, w.column, {}});
    }
    runs.back().text += w.glyph;
  }
  return runs;
}

// libvterm fed one piece at a time, every written character booked where it
// landed.
class Listener {
 public:
  Listener() : screen_(testing::MakeTerminalScreen(testing::Emulator::Libvterm, kColumns, kRows)) {
    // The session turns the terminal's wrap off; nothing relies on it.
    screen_->Feed("\x1b[?7l");
  }

  // Plays `bytes` and returns what they wrote. A first character with nothing
  // before it goes on from where the bytes before left off.
  std::vector<Written> Hear(const std::string& bytes) {
    std::vector<Written> written;
    bool split = false;
    std::size_t at = 0;
    while (at < bytes.size()) {
      const unsigned char byte = static_cast<unsigned char>(bytes[at]);
      const std::size_t length = PieceLength(bytes, at);
      if (byte >= 0x20 && byte != 0x7F) {
        const auto [column, row] = screen_->Cursor();
        screen_->Feed(bytes.substr(at, length));
        const char32_t glyph = screen_->CellAt(column, row).glyph;
        written.push_back({row, column, glyph, split});
        split = false;
        spoken_ += IsLinePiece(glyph) ? " " : testing::Utf8(glyph);
      } else {
        if (byte == '\n') spoken_ += '\n';
        // Only a colour change (CSI ... m) leaves what is heard in one piece.
        const bool colour_change = byte == 0x1B && length >= 3 && bytes[at + 1] == '[' &&
                                   bytes[at + length - 1] == 'm';
        if (!colour_change) split = true;
        screen_->Feed(bytes.substr(at, length));
      }
      at += length;
    }
    return written;
  }

  const testing::TerminalScreen& Screen() const { return *screen_; }

  // Everything heard so far as one text, the way the kernel's screen reader
  // gives it to its synthesizer: the characters as written, a line feed as a
  // line break, a frame's pieces as blanks, and nothing at all for a cursor
  // move, so that what stands on either side of one runs together.
  const std::string& Spoken() const { return spoken_; }

 private:
  // One character (its UTF-8 bytes), one control byte, or one escape sequence.
  static std::size_t PieceLength(const std::string& bytes, std::size_t at) {
    const unsigned char byte = static_cast<unsigned char>(bytes[at]);
    if (byte == 0x1B) {
      if (at + 1 < bytes.size() && bytes[at + 1] == '[') {
        std::size_t end = at + 2;
        while (end < bytes.size() && (bytes[end] < 0x40 || bytes[end] > 0x7E)) ++end;
        return end + 1 - at;
      }
      return 2;
    }
    if (byte < 0x80) return 1;
    const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : 2;
    return std::min(length, bytes.size() - at);
  }

  std::unique_ptr<testing::TerminalScreen> screen_;
  std::string spoken_;
};

// The words of a text: what stands between blanks and line breaks.
std::vector<std::string> WordsOf(const std::string& text) {
  std::vector<std::string> words;
  std::string word;
  for (char c : text + " ") {
    if (c == ' ' || c == '\n') {
      if (!word.empty()) words.push_back(word);
      word.clear();
    } else {
      word += c;
    }
  }
  return words;
}

// A line of text on the screen: from its first character to its last, between
// line pieces.
struct ScreenLine {
  int row;
  int first;
  int last;
};

std::vector<ScreenLine> LinesOf(const testing::TerminalScreen& screen, int row) {
  std::vector<ScreenLine> lines;
  int first = 0, last = 0;
  for (int column = 1; column <= kColumns + 1; ++column) {
    const char32_t glyph = column <= kColumns ? screen.CellAt(column, row).glyph : U'\u2502';
    if (IsLinePiece(glyph)) {
      if (first > 0) lines.push_back({row, first, last});
      first = 0;
    } else if (glyph != U' ') {
      if (first == 0) first = column;
      last = column;
    }
  }
  return lines;
}

std::string Shown(const testing::TerminalScreen& screen, const ScreenLine& line) {
  std::u32string text;
  for (int column = line.first; column <= line.last; ++column) {
    text += screen.CellAt(column, line.row).glyph;
  }
  return Utf8Of(text);
}

// Runs of one render out of reading order.
std::string OrderFaults(const std::vector<HeardRun>& runs) {
  std::string faults;
  for (std::size_t i = 1; i < runs.size(); ++i) {
    const HeardRun& before = runs[i - 1];
    const HeardRun& run = runs[i];
    if (run.row < before.row || (run.row == before.row && run.first <= before.Last())) {
      faults += "\"" + Utf8Of(run.text) + "\" at (" + std::to_string(run.first) + ", " +
                std::to_string(run.row) + ") comes after \"" + Utf8Of(before.text) + "\"\n";
    }
  }
  return faults;
}

// Lines of the screen that the runs wrote into and did not write in one run.
std::string LineFaults(const std::vector<HeardRun>& runs, const testing::TerminalScreen& screen) {
  std::string faults;
  for (int row = 1; row <= kRows; ++row) {
    for (const ScreenLine& line : LinesOf(screen, row)) {
      bool touched = false, whole = false;
      for (const HeardRun& run : runs) {
        if (run.row != row || run.Last() < line.first || run.first > line.last) continue;
        touched = true;
        whole = whole || (run.first <= line.first && run.Last() >= line.last);
      }
      if (!touched || whole) continue;
      faults += "row " + std::to_string(row) + ": \"" + Shown(screen, line) + "\" heard as";
      for (const HeardRun& run : runs) {
        if (run.row == row) faults += " \"" + Utf8Of(run.text) + "\"";
      }
      faults += "\n";
    }
  }
  return faults;
}

struct Step {
  std::string name;
  std::function<void()> draw;
};

// The screens of a test in the order a person meets them, each drawn over the
// one before as the program draws it.
std::vector<Step> ScreensInTurn() {
  std::vector<Step> steps = {
      {"monitor dialog", [] { DrawMonitorDialog(); }},
      {"report-file dialog", [] { DrawReportFileDialog(); }},
      {"file name dialog", [] { DrawReportFileNameDialog(); }},
      {"file name echoed", [] { WriteText("report.txt"); }},
      {"countdown", [] {
         ClearScreen();
         DrawCountdownStep(40);
       }}};
  for (int page = 1; page <= kHelpPageCount; ++page) {
    steps.push_back({"help page " + std::to_string(page), [page] {
                       DrawHelpPage(page);
                       DrawEnterPrompt(State.palette);
                     }});
  }
  for (int question = 1; question <= kQuestionCount; ++question) {
    steps.push_back({"question " + std::to_string(question), [question] {
                       if (question == 1 || question == 46) ClearScreen();
                       DrawQuestion(question);
                     }});
  }
  steps.push_back({"report", [] {
                     DrawReport();
                     DrawEnterPrompt(State.palette);
                   }});
  steps.push_back({"closing dialog", [] { DrawAnotherPerson(); }});
  return steps;
}

class ReadingOrder : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override { testing::UseScreenFixture(GetParam() ? ColourScheme : MonoScheme); }
  void TearDown() override { State = {}; }

  testing::MemoryConsole console_;
  Listener listener_;

  // What the drawing let the listener hear, all its renders in turn.
  std::vector<HeardRun> HearDrawing(const std::function<void()>& draw) {
    draw();
    PresentConsole();
    return RunsOf(listener_.Hear(console_.TakeBytes()));
  }

  // Each render of the drawing in reading order, and every line it wrote into
  // written in one run: by one render, or by the next going on where the one
  // before stopped (a line the program writes in two pieces, as "Written By: "
  // and the credit).
  std::string DrawingFaults(const std::function<void()>& draw) {
    draw();
    PresentConsole();
    std::string faults;
    std::vector<Written> written;
    for (const std::string& render : console_.TakeRenders()) {
      const std::vector<Written> heard = listener_.Hear(render);
      faults += OrderFaults(RunsOf(heard));
      written.insert(written.end(), heard.begin(), heard.end());
    }
    return faults + LineFaults(RunsOf(written), listener_.Screen());
  }
};

TEST_P(ReadingOrder, EveryLineOfEveryScreenIsWrittenWholeInReadingOrder) {
  for (const Step& step : ScreensInTurn()) {
    EXPECT_EQ(DrawingFaults(step.draw), "") << step.name;
  }
}

// The gaps between the counts go out as spaces: each count is heard on its own,
// not run together with the next, and the report's lines are heard apart.
TEST_P(ReadingOrder, TheDetailCountsAreHeardApart) {
  std::vector<HeardRun> runs = HearDrawing([] { DrawReport(); });
  const HeardRun* counts = nullptr;
  for (const HeardRun& run : runs) {
    if (run.row == 19) counts = &run;
  }
  ASSERT_NE(counts, nullptr);
  EXPECT_EQ(Trimmed(counts->text),
            "5  6  3     4  4     5  6  4  5     3  5  4     6  5  4     4  5    4  4  4");
  const std::vector<std::string> words = WordsOf(listener_.Spoken());
  std::vector<std::string> counts_and_ideal;
  for (int count : testing::kWorkedExampleCounts) counts_and_ideal.push_back(std::to_string(count));
  counts_and_ideal.insert(counts_and_ideal.end(), 20, "9");
  EXPECT_NE(std::search(words.begin(), words.end(), counts_and_ideal.begin(),
                        counts_and_ideal.end()),
            words.end())
      << listener_.Spoken();
}

// Each step of the real countdown sends only its new number, heard apart from
// the one before: "Please Wait....." once, then the forty numbers, and the
// screen is left cleared.
TEST_P(ReadingOrder, TheCountdownIsHeardAsItsNumbers) {
  ClearScreen();
  HearDrawing([] {});
  const std::size_t before = listener_.Spoken().size();
  HearDrawing([] { RunCountdown(); });
  std::vector<std::string> expected = {"Please", "Wait....."};
  for (int n = 40; n >= 1; --n) expected.push_back(std::to_string(n));
  EXPECT_EQ(WordsOf(listener_.Spoken().substr(before)), expected);
  for (int row = 1; row <= kRows; ++row) {
    EXPECT_TRUE(LinesOf(listener_.Screen(), row).empty()) << "row " << row;
  }
}

// Ctrl-L's repaint of a question sends every line whole too.
TEST_P(ReadingOrder, ARepaintWritesEveryLineWhole) {
  HearDrawing([] {
    ClearScreen();
    DrawQuestion(11);
  });
  // The console's screen, repainted on a shadow of its own.
  const auto model = std::make_unique<ScreenModel>(ConsoleScreen());
  const auto shadow = std::make_unique<TerminalShadow>();
  ResetShadow(*shadow, model->columns, model->rows);
  std::vector<char> bytes(kRenderBufferSize);
  const std::size_t length = RenderRepaint(*model, *shadow, testing::VtermRenderOptions(),
                                           bytes.data(), bytes.size());
  const std::vector<HeardRun> runs = RunsOf(listener_.Hear({bytes.data(), length}));
  EXPECT_EQ(OrderFaults(runs) + LineFaults(runs, listener_.Screen()), "");
  bool number_heard = false;
  for (const HeardRun& run : runs) {
    number_heard = number_heard || Utf8Of(run.text).find("11) ---- 1. Statement 21") !=
                                       std::string::npos;
  }
  EXPECT_TRUE(number_heard);
}

INSTANTIATE_TEST_SUITE_P(Schemes, ReadingOrder, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& param) {
                           return std::string(param.param ? "Colour" : "Mono");
                         });

}  // namespace
}  // namespace keldra
