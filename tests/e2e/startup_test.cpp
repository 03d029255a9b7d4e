// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Keldra Project Team
// The start-up sequence of the real program under a pseudo-terminal: the two
// dialogs, the file name, the countdown, the title screen and the help pages.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/support/keldra_steps.h"
#include "tests/support/pty_session.h"

namespace keldra::testing {
namespace {

using std::chrono::steady_clock;

constexpr int kColumns = 80;
constexpr int kRows = 25;
// The start-up colours: the PC's own, light grey on black, sent as such from the
// first screen on, so that they read on every background.
constexpr int kStartupInk = 7;
constexpr int kStartupPaper = 0;
// For a cell whose ink is not shown (a blank).
constexpr int kAnyInk = -2;

constexpr std::string_view kWaitText = "Please Wait.....";
constexpr std::string_view kTitleText = "A KELDRA TEST PROGRAM";

std::string ToUtf8(std::u32string_view text) {
  std::string out;
  for (char32_t c : text) out += Utf8(c);
  return out;
}

std::u32string Widen(std::string_view ascii) {
  return {ascii.begin(), ascii.end()};
}

// The cells of one row whose colour is not the expected one.
struct ColourFault {
  int cells = 0;
  int first_column = 0;
  int shown = 0;
  int wanted = 0;

  void Note(int column, int shown_colour, int wanted_colour) {
    if (cells++ == 0) {
      first_column = column;
      shown = shown_colour;
      wanted = wanted_colour;
    }
  }
  std::string Describe() const {
    if (cells == 0) return "";
    return std::to_string(cells) + " cells wrong, the first at column " +
           std::to_string(first_column) + ": " + std::to_string(shown) + " instead of " +
           std::to_string(wanted);
  }
};

// What the whole screen should show: every glyph, and the ink of every character
// that is not a blank.
class ExpectedScreen {
 public:
  ExpectedScreen() {
    for (int row = 1; row <= kRows; ++row) {
      glyphs_[row] = std::u32string(kColumns, U' ');
      for (int column = 1; column <= kColumns; ++column) inks_[row][column] = kAnyInk;
    }
  }

  void Put(int column, int row, std::u32string_view text, int ink) {
    for (std::size_t i = 0; i < text.size(); ++i) {
      const int at = column + static_cast<int>(i);
      glyphs_[row][at - 1] = text[i];
      inks_[row][at] = text[i] == U' ' ? kAnyInk : ink;
    }
  }
  void Put(int column, int row, std::string_view ascii, int ink) {
    Put(column, row, Widen(ascii), ink);
  }

  void DoubleFrame(int x1, int y1, int x2, int y2, int ink) {
    Put(x1, y1, U"╔", ink);
    Put(x2, y1, U"╗", ink);
    Put(x1, y2, U"╚", ink);
    Put(x2, y2, U"╝", ink);
    for (int y = y1 + 1; y < y2; ++y) {
      Put(x1, y, U"║", ink);
      Put(x2, y, U"║", ink);
    }
    Put(x1 + 1, y1, std::u32string(x2 - x1 - 1, U'═'), ink);
    Put(x1 + 1, y2, std::u32string(x2 - x1 - 1, U'═'), ink);
  }

  // Checks every cell of the session's screen, row by row; every cell's paper
  // must be `paper`. A wrong colour is reported once per row, at its first cell.
  void Check(const PtySession& session, int paper) const {
    for (int row = 1; row <= kRows; ++row) {
      std::u32string shown;
      ColourFault ink_fault;
      ColourFault paper_fault;
      for (int column = 1; column <= kColumns; ++column) {
        const char32_t glyph = session.Glyph(column, row);
        shown += glyph == 0 ? U' ' : glyph;
        const CellColours colours = session.Colours(column, row);
        const int ink = inks_[row][column];
        if (ink != kAnyInk && colours.ink != ink) ink_fault.Note(column, colours.ink, ink);
        if (colours.paper != paper) paper_fault.Note(column, colours.paper, paper);
      }
      EXPECT_EQ(ToUtf8(shown), ToUtf8(glyphs_[row])) << "row " << row;
      EXPECT_EQ(ink_fault.Describe(), "") << "ink on row " << row;
      EXPECT_EQ(paper_fault.Describe(), "") << "paper on row " << row;
    }
  }

 private:
  std::u32string glyphs_[kRows + 1];
  int inks_[kRows + 1][kColumns + 1];
};

// The dialog screen as far as the monitor and report-file dialogs, all in the
// start-up colours.
ExpectedScreen TwoDialogs() {
  ExpectedScreen screen;
  screen.DoubleFrame(16, 6, 66, 10, kStartupInk);
  screen.Put(18, 8, std::string_view(kMonitorPrompt), kStartupInk);
  screen.DoubleFrame(14, 12, 68, 16, kStartupInk);
  screen.Put(17, 14, std::string_view(kReportFilePrompt), kStartupInk);
  return screen;
}

ExpectedScreen ThreeDialogs() {
  ExpectedScreen screen = TwoDialogs();
  screen.DoubleFrame(13, 18, 67, 23, kStartupInk);
  screen.Put(15, 20, std::string_view(kFileNamePrompt), kStartupInk);
  return screen;
}

class StartupTest : public ::testing::Test {
 protected:
  // Starts the program and waits for the monitor dialog.
  void Start(const std::string& program = "keldra") {
    SessionOptions options;
    options.program = program;
    options.question_file = MakeQuestionFile();
    session_ = std::make_unique<PtySession>(options);
    ASSERT_TRUE(session_->WaitForText(kMonitorPrompt)) << session_->Screen();
    session_->Settle();
  }

  // Answers the monitor dialog and waits for the report-file dialog.
  void AnswerMonitor(std::string_view keys) {
    session_->Type(keys);
    ASSERT_TRUE(session_->WaitForText(std::string_view(kReportFilePrompt))) << session_->Screen();
    session_->Settle();
  }

  bool ShowsTitle() const { return session_->Row(3).find(kTitleText) != std::string::npos; }

  std::unique_ptr<PtySession> session_;
};

// ============================================================================
// The dialogs
// ============================================================================

TEST_F(StartupTest, YesToBothDrawsThreeDialogsInTheStartupColours) {
  Start();
  ExpectedScreen monitor_only;
  monitor_only.DoubleFrame(16, 6, 66, 10, kStartupInk);
  monitor_only.Put(18, 8, std::string_view(kMonitorPrompt), kStartupInk);
  monitor_only.Check(*session_, kStartupPaper);
  EXPECT_EQ(session_->Cursor(), std::make_pair(65, 8));

  AnswerMonitor("y");
  // The report-file dialog comes below, on the same screen.
  TwoDialogs().Check(*session_, kStartupPaper);
  EXPECT_EQ(session_->Cursor(), std::make_pair(67, 14));

  session_->Type("y");
  ASSERT_TRUE(session_->WaitForText(std::string_view(kFileNamePrompt))) << session_->Screen();
  session_->Settle();
  ThreeDialogs().Check(*session_, kStartupPaper);
  EXPECT_EQ(session_->Cursor(), std::make_pair(15, 21));
}

TEST_F(StartupTest, KeysOtherThanYesOrNoLeaveTheMonitorDialogWaiting) {
  Start();
  session_->TypeAndSettle("5 xq\t");
  EXPECT_EQ(session_->Screen().find(std::string_view(kReportFilePrompt)), std::string::npos)
      << session_->Screen();
  AnswerMonitor("\r");
}

TEST_F(StartupTest, NoToTheReportFileDrawsNoNameDialog) {
  Start();
  AnswerMonitor("Y");
  session_->Type("n");
  // Nothing more is typed: the countdown starts without reading a key.
  ASSERT_TRUE(session_->WaitForText(kWaitText)) << session_->Screen();
  EXPECT_EQ(session_->Output().find("desired filename"), std::string::npos);
}

// ============================================================================
// The report file name
// ============================================================================

struct NameCase {
  const char* label;
  const char* typed;
  const char* kept;
};

class ReportFileNameTest : public StartupTest, public ::testing::WithParamInterface<NameCase> {};

// The whole line is echoed as typed; the file the report lands in has the first
// 12 characters of it as its name.
TEST_P(ReportFileNameTest, EchoesTheLineAndKeepsTwelveCharacters) {
  const NameCase& name = GetParam();
  const std::string typed = name.typed;
  Start();
  AnswerMonitor("y");
  session_->Type("y");
  ASSERT_TRUE(session_->WaitForText(std::string_view(kFileNamePrompt))) << session_->Screen();

  session_->TypeAndSettle(typed);
  ExpectedScreen echoed = ThreeDialogs();
  echoed.Put(15, 21, std::string_view(typed), kStartupInk);
  echoed.Check(*session_, kStartupPaper);
  EXPECT_EQ(session_->Cursor(), std::make_pair(15 + static_cast<int>(typed.size()), 21));

  // Enter for the name; the three help pages take the Enters queued during the
  // countdown; then one answer for each of the 90 questions.
  session_->Type("\r");
  ASSERT_TRUE(session_->WaitForText(kWaitText)) << session_->Screen();
  session_->Type("\r\r\r" + std::string(90, '1'));
  ASSERT_TRUE(session_->WaitForText("ROUGH REPORT", 60000)) << session_->Screen();
  session_->Type("\r");
  ASSERT_TRUE(session_->WaitForText(kAnotherPersonPrompt)) << session_->Screen();

  session_->Type("n");
  EXPECT_EQ(session_->WaitForExit(), 0);

  namespace fs = std::filesystem;
  const fs::path folder = session_->Directory();
  if (typed != name.kept) {
    EXPECT_FALSE(fs::exists(folder / typed)) << typed;
  }
  ASSERT_TRUE(fs::exists(folder / name.kept)) << name.kept;
  EXPECT_EQ(session_->ReadFile(name.kept).rfind(std::string(29, ' ') + "ROUGH REPORT\r\n", 0), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Names, ReportFileNameTest,
    ::testing::Values(NameCase{"FifteenKeepTwelve", "report12.txtXYZ", "report12.txt"},
                      NameCase{"TwelveStayWhole", "twelve_chars", "twelve_chars"}),
    [](const ::testing::TestParamInfo<NameCase>& param) { return std::string(param.param.label); });

// ============================================================================
// The countdown
// ============================================================================

class CountdownTest : public StartupTest, public ::testing::WithParamInterface<const char*> {};

// Both builds count from 40 down to 1 at (38, 13), never 0, for about four
// seconds. The numbers are read from what the program sent rather than sampled
// off the screen: each stands only 100 ms, less than a loaded machine may leave
// the test between two looks.
TEST_P(CountdownTest, ShowsFortyDownToOneForAboutFourSeconds) {
  Start(GetParam());
  AnswerMonitor("y");
  const std::size_t sent_before = session_->Output().size();
  const auto started = steady_clock::now();
  session_->Type("n");
  ASSERT_TRUE(session_->WaitUntil([&] { return ShowsTitle(); }, 30000)) << session_->Screen();
  const auto elapsed = steady_clock::now() - started;

  std::string countdown = session_->Output().substr(sent_before);
  const std::size_t title = countdown.find(kTitleText);
  ASSERT_NE(title, std::string::npos);
  countdown.resize(title);
  std::vector<int> shown;
  // Each number is sent after a move to (38, 13), or to the blank before it
  // that sets it apart from the number before for a screen reader: a CUP, or a
  // CHA from the row the number before left the cursor on.
  const std::regex number_at_38_13("\x1b\\[(?:13;38H|38G|13;37H |37G )([0-9]+)");
  for (std::sregex_iterator match(countdown.begin(), countdown.end(), number_at_38_13), end;
       match != end; ++match) {
    shown.push_back(std::stoi((*match)[1]));
  }
  std::vector<int> forty_to_one;
  for (int n = 40; n >= 1; --n) forty_to_one.push_back(n);
  EXPECT_EQ(shown, forty_to_one);
  EXPECT_GE(elapsed, std::chrono::seconds(3));
  EXPECT_LE(elapsed, std::chrono::seconds(12));
}

TEST_P(CountdownTest, EnterTypedMeanwhileClosesTheFirstHelpPage) {
  Start(GetParam());
  AnswerMonitor("y");
  session_->Type("n");
  ASSERT_TRUE(session_->WaitForText(kWaitText)) << session_->Screen();
  session_->Type("\r");
  ASSERT_TRUE(session_->WaitForText("and your answer to this will accumlate", 20000))
      << session_->Screen();
}

INSTANTIATE_TEST_SUITE_P(Builds, CountdownTest, ::testing::Values("keldra", "keldra-soft"),
                         [](const ::testing::TestParamInfo<const char*>& param) {
                           return param.param == std::string("keldra") ? std::string("Fpu")
                                                                       : std::string("Soft");
                         });

// ============================================================================
// The title screen and the help pages
// ============================================================================

struct HelpLine {
  int row;
  std::string_view text;
};

const std::vector<HelpLine> kHelpPages[] = {
    {
        {9, "     This program comprises 90 questions, you must answer the questions"},
        {11, "in a very quickly manner so as to keep the result to be reliable."},
        {13, "     Each question comprises 2 sentences describing yourself and you choose"},
        {15, "the one more suitable by pressing 1 or 2. If NONE is suitable, choose the"},
        {17, "better one."},
        {19, "     After answer answering the questions, there is a report of your character"},
        {21, "which is based on the number of the type of answers you got, for example,"},
        {23, "<I am handsome> this description is classified internally as a category"},
    },
    {
        {9, "and your answer to this will accumlate to that category, e.g. G, and this"},
        {11, "category belongs to a part of your personaltiy, e.g. Leadership."},
        {13, "     Each category (complete listing at the end of the detail report), have"},
        {15, "an ideal value of 9 if all sentences in that class are chosen. Therefore,"},
        {17, "it is impossible to get 100% in all personalities since you MUST eliminate"},
        {19, "1 sentence at each question."},
        {21, "     The ROUGH REPORT only shows you the coarse personality of you but the"},
        {23, "DETAIL REPORT shows the distribution of your personality at each category."},
    },
    {
        {9, "Since each category and descriptions are in QUENDAR.TXT which can be typed,"},
        {11, "The author hopes you can have a HARD copy on that file to know more on your"},
        {13, "character."},
        {15, "     Since this is a Bug-Fixed Version, I hope you can give some comments"},
        {16, "and recommendations to me, if possible, via E-mail address:-"},
        {17, "                            keldra@example.org"},
        {18, "or by mail - you can get my mailing address in the registration form."},
        {20, "     That is all folks.... hope you can enjoy the test."},
        {22, "          The Keldra Project - The author."},
    },
};

struct SchemeCase {
  const char* label;
  const char* monitor_answer;
  int heading_ink;
  int accent_ink;
  int body_ink;
  int highlight_ink;
};

class HelpPagesTest : public StartupTest, public ::testing::WithParamInterface<SchemeCase> {};

// Every page under the same title block, each cell in its place and its ink, on
// the paper the terminal started with.
TEST_P(HelpPagesTest, ShowTitleAndTextInTheSchemesInks) {
  const SchemeCase& scheme = GetParam();
  Start();
  AnswerMonitor(scheme.monitor_answer);
  session_->Type("n");
  ASSERT_TRUE(session_->WaitForText(kTitleText, 20000)) << session_->Screen();

  for (const std::vector<HelpLine>& page : kHelpPages) {
    SCOPED_TRACE("help page " + std::to_string(&page - kHelpPages + 1));
    ASSERT_TRUE(session_->WaitForText(page.front().text)) << session_->Screen();
    ASSERT_TRUE(session_->WaitForText("Press [")) << session_->Screen();
    session_->Settle();

    ExpectedScreen screen;
    screen.Put(30, 3, kTitleText, scheme.heading_ink);
    screen.Put(30, 4, std::u32string(21, U'─'), scheme.heading_ink);
    screen.Put(30, 5, "    Version  1.10", scheme.heading_ink);
    screen.Put(23, 7, "Written By: The Keldra Project Team", scheme.accent_ink);
    for (const HelpLine& line : page) screen.Put(1, line.row, line.text, scheme.body_ink);
    screen.Put(4, 24, U"Press [◄─┘] to continue....", scheme.highlight_ink);
    screen.Check(*session_, kStartupPaper);
    EXPECT_EQ(session_->Cursor(), std::make_pair(31, 24));

    session_->Type("\r");
  }
}

INSTANTIATE_TEST_SUITE_P(Schemes, HelpPagesTest,
                         ::testing::Values(SchemeCase{"EnterChoosesColour", "\r", 9, 2, 3, 14},
                                           SchemeCase{"NChoosesMonochrome", "N", 15, 7, 7, 7}),
                         [](const ::testing::TestParamInfo<SchemeCase>& param) {
                           return std::string(param.param.label);
                         });

}  // namespace
}  // namespace keldra::testing
