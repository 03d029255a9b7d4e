// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Keldra Project Team
// What the screens look like on terminals of every background: light, themed
// dark, palette black, silent about their colours; brown on terminals of 16,
// 256 and 24-bit colour; box glyphs drawn two cells wide.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "tests/support/keldra_steps.h"
#include "tests/support/pty_session.h"

namespace keldra::testing {
namespace {

constexpr double kLeastContrast = 2.5;
// Papers darker than this count as a black; two different ones side by side
// are the "second black" users see as bars.
constexpr double kBlackLuminance = 0.03;
constexpr int kTimeoutMs = 20000;

double Luminance(Rgb rgb) {
  // The contrast against pure black gives (L + 0.05) / 0.05.
  return ContrastRatio(rgb, {0, 0, 0}) * 0.05 - 0.05;
}

std::string Hex(Rgb rgb) {
  char text[8];
  std::snprintf(text, sizeof text, "#%02x%02x%02x", rgb.red, rgb.green, rgb.blue);
  return text;
}

bool IsBoxLine(char32_t glyph) {
  return glyph >= U'\u2500' && glyph <= U'\u257F';
}

// Every letter, digit and sign reads on its paper, except the lines of a frame
// on `frame_paper` (the scheme's own pair); and the screen holds one black.
void ExpectLegibleWithOneBlack(const PtySession& session, const std::string& what,
                               const Rgb* frame_paper = nullptr) {
  std::set<std::tuple<int, int, int>> blacks;
  int faint = 0;
  std::ostringstream first_faint;
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      const auto [ink, paper] = session.ColoursRgb(column, row);
      if (Luminance(paper) < kBlackLuminance) blacks.insert({paper.red, paper.green, paper.blue});
      const char32_t glyph = session.Glyph(column, row);
      if (glyph == U' ') continue;
      if (frame_paper != nullptr && IsBoxLine(glyph) && paper == *frame_paper) continue;
      const double contrast = ContrastRatio(ink, paper);
      if (contrast < kLeastContrast && faint++ == 0) {
        first_faint << "'" << Utf8(glyph) << "' at " << column << "," << row << ": " << Hex(ink)
                    << " on " << Hex(paper) << " is " << contrast;
      }
    }
  }
  EXPECT_EQ(faint, 0) << what << ": " << faint << " faint cells, the first " << first_faint.str()
                      << "\n"
                      << session.Screen();
  EXPECT_LE(blacks.size(), 1u) << what << ": " << blacks.size() << " different blacks";
}

struct TerminalCase {
  const char* name;
  Rgb ink;
  Rgb paper;
  bool answers = true;
  bool colour_scheme = true;
  const char* colour_term = nullptr;
};

class Legibility : public ::testing::TestWithParam<TerminalCase> {
 protected:
  SessionOptions Options() const {
    SessionOptions options;
    options.question_file = MakeQuestionFile();
    options.default_ink = GetParam().ink;
    options.default_paper = GetParam().paper;
    options.answers_background_query = GetParam().answers;
    // A shell's prompt in the terminal's own colours, where the dialogs draw over.
    options.screen_before = "user@host:~$ keldra\r\n";
    if (GetParam().colour_term != nullptr) {
      options.environment.push_back(std::string("COLORTERM=") + GetParam().colour_term);
    }
    return options;
  }
};

// The dialogs, the title, every help page, questions 1 (on the start-up paper),
// 2 (on the scheme's plain paper) and 46 (after a clear in it), the report and
// the closing dialog; and the screen the shell gets back.
TEST_P(Legibility, EveryScreenReadsAndShowsOneBlack) {
  PtySession session(Options());
  ASSERT_TRUE(session.WaitForText(kMonitorPrompt, kTimeoutMs)) << session.Screen();
  session.Settle();
  ExpectLegibleWithOneBlack(session, "monitor dialog");
  session.Type(GetParam().colour_scheme ? "Y" : "N");
  ASSERT_TRUE(session.WaitForText(kReportFilePrompt, kTimeoutMs)) << session.Screen();
  session.Settle();
  ExpectLegibleWithOneBlack(session, "report file dialog");
  session.Type("N");
  // The title screen and the help pages, each with its continue prompt, until
  // question 1 shows.
  for (int page = 0; page < 5 && ShownQuestion(session) != 1; ++page) {
    ASSERT_TRUE(session.WaitUntil(
        [&] {
          return ShownQuestion(session) == 1 ||
                 session.Row(24).find(kContinuePromptTail) != std::string::npos;
        },
        kTimeoutMs))
        << session.Screen();
    if (ShownQuestion(session) == 1) break;
    session.Settle();
    ExpectLegibleWithOneBlack(session, "page " + std::to_string(page));
    const std::string first_line = session.Row(9);
    session.Type("\r");
    session.WaitUntil([&] { return session.Row(9) != first_line || ShownQuestion(session) == 1; },
                      kTimeoutMs);
  }
  for (int question : {1, 2, 46}) {
    if (question == 46) {
      ASSERT_TRUE(AnswerQuestions(session, 2, 45, [](int) { return '1'; }));
    }
    ASSERT_TRUE(WaitForQuestion(session, question)) << session.Screen();
    session.Settle();
    const Rgb frame_paper = session.ColoursRgb(6, 7).second;
    ExpectLegibleWithOneBlack(session, "question " + std::to_string(question), &frame_paper);
    if (question == 1) session.Type("1");
  }
  ASSERT_TRUE(AnswerQuestions(session, 46, 90, [](int q) { return q % 3 == 0 ? '2' : '1'; }));
  ASSERT_TRUE(WaitForReport(session)) << session.Screen();
  session.Settle();
  ExpectLegibleWithOneBlack(session, "report");
  ASSERT_TRUE(CloseReport(session)) << session.Screen();
  session.Settle();
  const Rgb closing_paper = session.ColoursRgb(14, 10).second;  // the dialog's top left corner
  ExpectLegibleWithOneBlack(session, "closing dialog", &closing_paper);
  session.Type("N");
  ASSERT_EQ(session.WaitForExit(), 0);
  // The shell continues on the terminal's own paper.
  EXPECT_EQ(session.ColoursRgb(1, 1).second, GetParam().paper);
  EXPECT_EQ(session.ColoursRgb(80, 25).second, GetParam().paper);
}

INSTANTIATE_TEST_SUITE_P(
    Terminals, Legibility,
    ::testing::Values(
        // xterm's own default: black on white.
        TerminalCase{"WhiteBackground", {0, 0, 0}, {255, 255, 255}},
        TerminalCase{"WhiteBackgroundMonochrome", {0, 0, 0}, {255, 255, 255}, true, false},
        // A light terminal that does not say its colours gets the PC's.
        TerminalCase{"WhiteBackgroundSilent", {0, 0, 0}, {255, 255, 255}, false},
        TerminalCase{"SolarizedLight", {0x65, 0x7b, 0x83}, {0xfd, 0xf6, 0xe3}},
        // A themed dark background: its own black is the one black.
        TerminalCase{"ThemedDark", {0xc5, 0xc8, 0xc6}, {0x1d, 0x1f, 0x21}},
        TerminalCase{"ThemedDarkMonochrome", {0xc5, 0xc8, 0xc6}, {0x1d, 0x1f, 0x21}, true, false},
        TerminalCase{"ThemedDarkTrueColour", {0xc5, 0xc8, 0xc6}, {0x1d, 0x1f, 0x21}, true, true,
                     "truecolor"},
        // The palette's black as the background, as libvterm, the Linux console
        // and most terminals out of the box.
        TerminalCase{"PaletteBlack", {240, 240, 240}, {0, 0, 0}},
        TerminalCase{"PaletteBlackSilent", {240, 240, 240}, {0, 0, 0}, false}),
    [](const ::testing::TestParamInfo<TerminalCase>& param) { return param.param.name; });

// A themed dark terminal: nothing asks for its background, and PC black paper
// goes out as the PC's black on every cell of the window, from the first dialog
// on, under 24 bits too, so that the screen shows one black and not the theme's
// beside the palette's.
TEST(DarkBackground, BlackPaperIsThePcsOwnOnEveryCell) {
  for (const char* colour_term : {"", "truecolor"}) {
    SessionOptions options;
    options.question_file = MakeQuestionFile();
    options.default_paper = {0x1d, 0x1f, 0x21};
    options.environment.push_back(std::string("COLORTERM=") + colour_term);
    PtySession session(options);
    ASSERT_TRUE(session.WaitForText(kMonitorPrompt)) << session.Screen();
    EXPECT_EQ(session.Output().find("\x1b]11;"), std::string::npos) << "asked the background";
    ASSERT_TRUE(AnswerStartup(session)) << session.Screen();
    session.Type("1");
    ASSERT_TRUE(WaitForQuestion(session, 2)) << session.Screen();
    for (const auto& [column, row] : {std::pair{1, 1}, {30, 12}, {80, 25}, {72, 14}}) {
      EXPECT_EQ(session.ColoursRgb(column, row).second, (Rgb{0, 0, 0}))
          << colour_term << " at " << column << "," << row;
    }
  }
}

// Brown from the 256-colour set where terminfo says 256, as RGB under 24 bits,
// and as ANSI yellow where only 16 colours are known. The harness shows colour
// 130 as xterm does, #af5f00 (libvterm 0.1.4 would build its cube in steps of
// 0x33 and show #993300, a brown too).
TEST(Brown, TheFramePaperOnEveryColourDepth) {
  struct Case {
    const char* term;
    const char* colour_term;
    Rgb paper;
    const char* sent;
  };
  const Case cases[] = {
      {"xterm-256color", "", {0xaf, 0x5f, 0x00}, "48;5;130"},
      {"xterm", "", {0xcd, 0xcd, 0x00}, "43"},
      {"xterm", "truecolor", {0xaa, 0x55, 0x00}, "48;2;170;85;0"},
      {"xterm-256color", "24bit", {0xaa, 0x55, 0x00}, "48;2;170;85;0"},
  };
  for (const Case& c : cases) {
    SessionOptions options;
    options.question_file = MakeQuestionFile();
    options.environment = {std::string("TERM=") + c.term,
                           std::string("COLORTERM=") + c.colour_term};
    PtySession session(options);
    ASSERT_TRUE(AnswerStartup(session)) << c.term << "\n" << session.Screen();
    ASSERT_TRUE(WaitForQuestion(session, 1));
    EXPECT_EQ(session.ColoursRgb(6, 7).second, c.paper) << c.term << " " << c.colour_term;
    EXPECT_EQ(session.ColoursRgb(40, 19).second, c.paper) << c.term << " " << c.colour_term;
    EXPECT_EQ(session.Colours(6, 7).paper, 6) << "still the PC's brown";
    EXPECT_NE(session.Output().find(std::string(";") + c.sent + "m"), std::string::npos)
        << c.term << " " << c.colour_term;
  }
}

// A terminal where ═ does not take one cell gets the frames in ASCII stand-ins,
// which fit, from the moment it says so; the texts stay as they are. Two cells:
// a terminal that draws box glyphs wide; three: a console not in UTF-8 mode,
// which shows each byte of one as a glyph of its own.
TEST(WideBoxGlyphs, FramesGoOutAsAsciiStandIns) {
  for (const int cells : {2, 3}) {
    SessionOptions options;
    options.question_file = MakeQuestionFile();
    options.box_glyph_cells = cells;
    PtySession session(options);
    ASSERT_TRUE(session.WaitForText(kMonitorPrompt, kTimeoutMs)) << session.Screen();
    session.Settle();
    EXPECT_EQ(session.Text(16, 20, 6), "+====") << cells;
    EXPECT_EQ(session.Glyph(66, 6), U'+') << cells;
    EXPECT_EQ(session.Glyph(16, 8), U'|') << cells;
    EXPECT_EQ(session.Screen().find(Utf8(U'═')), std::string::npos) << cells;
    session.Type("YN");
    ASSERT_TRUE(session.WaitForText(kContinuePromptTail, kTimeoutMs)) << session.Screen();
    session.Settle();
    EXPECT_NE(session.Screen().find("Press [<-+] to continue...."), std::string::npos)
        << session.Screen();
    EXPECT_EQ(session.Screen().find(Utf8(U'═')), std::string::npos) << cells;
  }
}

// The same terminal with ═ one cell wide, as libvterm draws it: Unicode frames.
// (Where the probe's glyph is blanked again, the failure report under the
// shell's lines in test_flow_test shows: it lands on the probed cell.)
TEST(WideBoxGlyphs, NarrowOnesKeepTheUnicodeFrames) {
  SessionOptions options;
  options.question_file = MakeQuestionFile();
  PtySession session(options);
  ASSERT_TRUE(session.WaitForText(kMonitorPrompt, kTimeoutMs)) << session.Screen();
  session.Settle();
  EXPECT_EQ(session.Glyph(16, 6), U'╔');
  EXPECT_EQ(session.Glyph(17, 6), U'═');
}

// NO_COLOR: no colour codes and no question about the background at all, even
// on a light terminal.
TEST(NoColour, SendsNoColourAndAsksNoColour) {
  SessionOptions options;
  options.question_file = MakeQuestionFile();
  options.default_ink = {0, 0, 0};
  options.default_paper = {255, 255, 255};
  options.environment = {"NO_COLOR=1"};
  PtySession session(options);
  ASSERT_TRUE(AnswerStartup(session)) << session.Screen();
  ASSERT_TRUE(WaitForQuestion(session, 1));
  const std::string& out = session.Output();
  EXPECT_EQ(out.find("\x1b]"), std::string::npos);
  for (std::size_t at = out.find("\x1b["); at != std::string::npos; at = out.find("\x1b[", at + 1)) {
    std::size_t end = at + 2;
    while (end < out.size() && ((out[end] >= '0' && out[end] <= '9') || out[end] == ';')) ++end;
    if (end < out.size() && out[end] == 'm') {
      const std::string parameters = out.substr(at + 2, end - at - 2);
      EXPECT_TRUE(parameters.empty() || parameters == "0") << "SGR " << parameters;
    }
  }
  ExpectLegibleWithOneBlack(session, "question 1 without colour");
}

}  // namespace
}  // namespace keldra::testing
