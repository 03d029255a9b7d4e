// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Keldra Project Team
// What the screens look like on terminals of every background: light, themed
// dark, palette black, silent about their colours; on the palettes of xterm,
// rxvt-unicode and a Solarized-like theme; on a terminal that makes bright from
// bold, as the Linux console does; brown on terminals of 16, 256 and 24-bit
// colour; box glyphs drawn two cells wide.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "tests/support/bold_bright_screen.h"
#include "tests/support/keldra_steps.h"
#include "tests/support/pty_session.h"
#include "tests/support/terminal_screen.h"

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

// The cells of a screen (a session, or a view of it under another palette)
// whose glyph reads below `least` on its paper, the frame's lines on
// `frame_paper` (the scheme's own pair) aside; the first of them is described.
template <typename Screen>
int CountFaintCells(const Screen& screen, double least, const Rgb* frame_paper,
                    std::ostringstream& first_faint) {
  int faint = 0;
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      const char32_t glyph = screen.Glyph(column, row);
      if (glyph == U' ') continue;
      const auto [ink, paper] = screen.ColoursRgb(column, row);
      if (frame_paper != nullptr && IsBoxLine(glyph) && paper == *frame_paper && ink != paper) {
        continue;
      }
      const double contrast = ContrastRatio(ink, paper);
      if (contrast < least && faint++ == 0) {
        first_faint << "'" << Utf8(glyph) << "' at " << column << "," << row << ": " << Hex(ink)
                    << " on " << Hex(paper) << " is " << contrast;
      }
    }
  }
  return faint;
}

// Every letter, digit and sign reads on its paper, except the lines of a frame
// on `frame_paper` (the scheme's own pair); and the screen holds one black.
void ExpectLegibleWithOneBlack(const PtySession& session, const std::string& what,
                               const Rgb* frame_paper = nullptr) {
  std::set<std::tuple<int, int, int>> blacks;
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      const Rgb paper = session.ColoursRgb(column, row).second;
      if (Luminance(paper) < kBlackLuminance) blacks.insert({paper.red, paper.green, paper.blue});
    }
  }
  std::ostringstream first_faint;
  const int faint = CountFaintCells(session, kLeastContrast, frame_paper, first_faint);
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
  struct Checks : WholeTestDriver::Observer {
    explicit Checks(PtySession& s) : session(s) {}
    void Shown(const Step& step) override {
      if (step.screen == Screen::Question && step.number != 1 && step.number != 2 &&
          step.number != 46) {
        return;
      }
      session.Settle();
      // The frames' lines on the scheme's own pair: a question's frame, or the
      // closing dialog's top left corner.
      const std::optional<Rgb> frame_paper =
          step.screen == Screen::Question        ? std::optional(session.ColoursRgb(6, 7).second)
          : step.screen == Screen::ClosingDialog ? std::optional(session.ColoursRgb(14, 10).second)
                                                 : std::nullopt;
      ExpectLegibleWithOneBlack(session, StepName(step), frame_paper ? &*frame_paper : nullptr);
    }
    PtySession& session;
  } checks(session);
  WholeTest plan;
  plan.startup.colour_monitor = GetParam().colour_scheme;
  plan.answer = [](int q) { return q >= 46 && q % 3 == 0 ? '2' : '1'; };
  WholeTestDriver driver(session, plan, &checks);
  ASSERT_TRUE(driver.Run()) << driver.failure() << "\n" << session.Screen();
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
        TerminalCase{"ThemedDarkTrueColour",
                     {0xc5, 0xc8, 0xc6},
                     {0x1d, 0x1f, 0x21},
                     true,
                     true,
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
  // Under 256 colours the black is the grey ramp's first, #080808: entry 16
  // is one that themes set with the sixteen names.
  for (const auto& [colour_term, black] :
       {std::pair{"", Rgb{8, 8, 8}}, std::pair{"truecolor", Rgb{0, 0, 0}}}) {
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
      EXPECT_EQ(session.ColoursRgb(column, row).second, black)
          << colour_term << " at " << column << "," << row;
    }
  }
}

// Brown from the 256-colour set where terminfo says 256 or the terminal says it
// shows them, as RGB under 24 bits, and as ANSI yellow where only 16 colours
// are known. The harness shows colour
// 130 as xterm does, #af5f00 (libvterm 0.1.4 would build its cube in steps of
// 0x33 and show #993300, a brown too).
TEST(Brown, TheFramePaperOnEveryColourDepth) {
  struct Case {
    const char* term;
    const char* colour_term;
    Rgb paper;
    const char* sent;
    const char* sign = nullptr;  // the terminal's own variable
  };
  const Case cases[] = {
      {"xterm-256color", "", {0xaf, 0x5f, 0x00}, "48;5;130"},
      {"xterm", "", {0xcd, 0xcd, 0x00}, "43"},
      // Debian's xterm entry says 8 colours; xterm itself says who it is.
      {"xterm", "", {0xaf, 0x5f, 0x00}, "48;5;130", "XTERM_VERSION=XTerm(379)"},
      {"mlterm", "", {0xaf, 0x5f, 0x00}, "48;5;130", "MLTERM=3.9.3"},
      {"xterm", "truecolor", {0xaa, 0x55, 0x00}, "48;2;170;85;0"},
      {"xterm-256color", "24bit", {0xaa, 0x55, 0x00}, "48;2;170;85;0"},
  };
  for (const Case& c : cases) {
    SessionOptions options;
    options.question_file = MakeQuestionFile();
    options.environment = {std::string("TERM=") + c.term,
                           std::string("COLORTERM=") + c.colour_term};
    if (c.sign != nullptr) options.environment.push_back(c.sign);
    PtySession session(options);
    ASSERT_TRUE(AnswerStartup(session)) << c.term << "\n" << session.Screen();
    ASSERT_TRUE(WaitForQuestion(session, 1));
    const std::string what =
        std::string(c.term) + " " + c.colour_term + " " + (c.sign != nullptr ? c.sign : "");
    EXPECT_EQ(session.ColoursRgb(6, 7).second, c.paper) << what;
    EXPECT_EQ(session.ColoursRgb(40, 19).second, c.paper) << what;
    EXPECT_EQ(session.Colours(6, 7).paper, 6) << "still the PC's brown";
    EXPECT_NE(session.Output().find(std::string(";") + c.sent + "m"), std::string::npos) << what;
  }
}

// Debian's xterm entry says 8 colours, and XTERM_VERSION does not cross ssh or
// sudo: xterm is asked its name (XTVERSION, before the device attributes) and
// one that answers gets the 256-colour set from the title screen on, brown
// frames and all. Any other name, or none, leaves the sixteen names.
TEST(TerminalVersion, AnXtermThatSaysItsNameGetsThe256ColourSet) {
  struct Case {
    const char* version;
    bool from_the_set;
  };
  for (const Case& c : {Case{"XTerm(379)", true}, Case{"tmux 3.3a", false}, Case{"", false}}) {
    SessionOptions options;
    options.question_file = MakeQuestionFile();
    options.environment = {"TERM=xterm"};
    options.terminal_version = c.version;
    PtySession session(options);
    ASSERT_TRUE(session.WaitForText(kMonitorPrompt, kTimeoutMs)) << c.version;
    const std::string& asked = session.Output();
    const std::size_t version_query = asked.find("\x1b[>0q");
    ASSERT_NE(version_query, std::string::npos) << "the name asked";
    EXPECT_LT(version_query, asked.find("\x1b[c")) << "before the device attributes";
    session.Type("YN");
    ASSERT_TRUE(session.WaitForText(kContinuePromptTail, kTimeoutMs)) << session.Screen();
    session.Settle();
    // The title screen's inks, read from the bytes: the set's entries, or the names.
    const auto title = MakeTerminalScreen(Emulator::Libvterm, 80, 25);
    title->Feed(session.Output());
    int inks = 0;
    int from_the_set = 0;
    for (int row = 1; row <= 25; ++row) {
      for (int column = 1; column <= 80; ++column) {
        const ScreenCell cell = title->CellAt(column, row);
        if (cell.glyph == U' ') continue;
        ++inks;
        if (cell.ink.kind == ScreenColour::Kind::Indexed && cell.ink.index >= 22) ++from_the_set;
      }
    }
    EXPECT_GT(inks, 0);
    EXPECT_EQ(from_the_set, c.from_the_set ? inks : 0) << c.version << "\n" << session.Screen();
    session.Type("\r\r\r");
    ASSERT_TRUE(WaitForQuestion(session, 1)) << session.Screen();
    const Rgb brown = c.from_the_set ? Rgb{0xaf, 0x5f, 0x00} : Rgb{0xcd, 0xcd, 0x00};
    EXPECT_EQ(session.ColoursRgb(6, 7).second, brown) << c.version;
    EXPECT_EQ(session.Colours(6, 7).paper, 6) << c.version;
  }
}

// A terminal where the probe's é does not take one cell (two: one that draws
// ambiguous-width glyphs wide, or one that is not UTF-8) gets no UTF-8 from the
// moment it says so: the frames in its own line drawing (xterm's entry has it,
// switched by ESC ( 0), the prompt's arrow as its stand-in.
TEST(WideBoxGlyphs, FramesGoOutInTheTerminalsLineDrawing) {
  for (const int cells : {2, 3}) {
    SessionOptions options;
    options.question_file = MakeQuestionFile();
    options.box_glyph_cells = cells;
    PtySession session(options);
    ASSERT_TRUE(session.WaitForText(kMonitorPrompt, kTimeoutMs)) << session.Screen();
    session.Settle();
    EXPECT_EQ(session.Text(16, 20, 6), "┌────") << cells;
    EXPECT_EQ(session.Glyph(66, 6), U'┐') << cells;
    EXPECT_EQ(session.Glyph(16, 8), U'│') << cells;
    EXPECT_EQ(session.Screen().find(Utf8(U'═')), std::string::npos) << cells;
    session.Type("YN");
    ASSERT_TRUE(session.WaitForText(kContinuePromptTail, kTimeoutMs)) << session.Screen();
    session.Settle();
    EXPECT_NE(session.Screen().find("Press [<─┘] to continue...."), std::string::npos)
        << session.Screen();
    EXPECT_EQ(session.Screen().find(Utf8(U'═')), std::string::npos) << cells;
  }
}

// A terminal with no entry, so no line drawing known, gets the stand-ins.
TEST(WideBoxGlyphs, WithoutLineDrawingFramesGoOutAsAsciiStandIns) {
  SessionOptions options;
  options.question_file = MakeQuestionFile();
  options.box_glyph_cells = 2;
  options.environment = {"TERM=vt999"};
  PtySession session(options);
  ASSERT_TRUE(session.WaitForText(kMonitorPrompt, kTimeoutMs)) << session.Screen();
  session.Settle();
  EXPECT_EQ(session.Text(16, 20, 6), "+====");
  EXPECT_EQ(session.Glyph(16, 8), U'|');
}

// A serial line: a terminal that is not UTF-8 (libvterm with UTF-8 off, which
// takes 0x90 and 0x9D for the DCS and OSC introducers) behind TERM=vt220 and a
// UTF-8 locale, as Debian's serial getty leaves it. The first dialog goes out
// in its line drawing from the first byte, so its text reads; so do the
// questions, their frames in DEC line drawing.
TEST(SerialTerminal, NotInUtf8ReadsEveryScreenInItsLineDrawing) {
  SessionOptions options;
  options.question_file = MakeQuestionFile();
  options.environment = {"TERM=vt220"};
  options.terminal_utf8 = false;
  PtySession session(options);
  ASSERT_TRUE(session.WaitForText(kMonitorPrompt, kTimeoutMs)) << session.Screen();
  session.Settle();
  EXPECT_EQ(session.Glyph(16, 6), U'┌') << session.Screen();
  EXPECT_EQ(session.Glyph(66, 10), U'┘') << session.Screen();
  // Not one C1 control (the probe's é, C3 A9, is none).
  for (const unsigned char c : session.Output()) {
    ASSERT_FALSE(c >= 0x80 && c <= 0x9F) << "a C1 control: " << int{c};
  }
  ASSERT_TRUE(AnswerStartup(session)) << session.Screen();
  ASSERT_TRUE(WaitForQuestion(session, 1)) << session.Screen();
  session.Settle();
  EXPECT_EQ(session.Text(6, 10, 7), "┌────") << session.Screen();
  EXPECT_NE(session.Row(12).find("---- 1. "), std::string::npos) << session.Screen();
  EXPECT_NE(session.Row(14).find("---- 2. "), std::string::npos) << session.Screen();
  session.Type("1");
  ASSERT_TRUE(WaitForQuestion(session, 2)) << session.Screen();
}

// The same entry on a terminal that takes UTF-8: once its probe says so, the
// first dialog is drawn again with the double lines.
TEST(SerialTerminal, InUtf8GetsTheUnicodeFramesOnceItsProbeSaysSo) {
  SessionOptions options;
  options.question_file = MakeQuestionFile();
  options.environment = {"TERM=vt220"};
  PtySession session(options);
  ASSERT_TRUE(session.WaitUntil([&] { return session.Glyph(16, 6) == U'╔'; }, kTimeoutMs))
      << session.Screen();
  EXPECT_TRUE(session.WaitForText(kMonitorPrompt, kTimeoutMs)) << session.Screen();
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

// NO_COLOR, or a terminal whose entry has no colours (a serial line's vt100
// or vt220, whatever COLORTERM says): no colour codes and no question about the
// background at all, even on a light terminal; every screen's blanks made by
// erasing, none painted.
TEST(NoColour, SendsNoColourAndAsksNoColour) {
  for (const std::vector<std::string>& environment :
       {std::vector<std::string>{"NO_COLOR=1"}, {"TERM=vt220"}, {"TERM=vt100", "COLORTERM=truecolor"}}) {
    const std::string what = environment.front();
    SessionOptions options;
    options.question_file = MakeQuestionFile();
    options.default_ink = {0, 0, 0};
    options.default_paper = {255, 255, 255};
    options.environment = environment;
    PtySession session(options);
    ASSERT_TRUE(session.WaitForText(kMonitorPrompt, kTimeoutMs)) << what << session.Screen();
    session.Settle();
    // The dialog's rows are erased, not painted: no run of blanks goes out.
    EXPECT_EQ(session.Output().find("          "), std::string::npos) << what;
    ASSERT_TRUE(AnswerStartup(session)) << what << session.Screen();
    ASSERT_TRUE(WaitForQuestion(session, 1)) << what;
    const std::string& out = session.Output();
    EXPECT_EQ(out.find("\x1b]"), std::string::npos) << what;
    for (std::size_t at = out.find("\x1b["); at != std::string::npos;
         at = out.find("\x1b[", at + 1)) {
      std::size_t end = at + 2;
      while (end < out.size() && ((out[end] >= '0' && out[end] <= '9') || out[end] == ';')) ++end;
      if (end < out.size() && out[end] == 'm') {
        const std::string parameters = out.substr(at + 2, end - at - 2);
        EXPECT_TRUE(parameters.empty() || parameters == "0") << what << ": SGR " << parameters;
      }
    }
    ExpectLegibleWithOneBlack(session, what + ": question 1 without colour");
  }
}

// ============================================================================
// Palettes: what the sixteen names show is the user's theme's
// ============================================================================

// A terminal's colours: its sixteen (ANSI order) and its own ink and paper;
// the 256-colour set beyond them as xterm builds it, but for entries 16 to 21
// where a theme sets them too (OSC 4).
struct TerminalPalette {
  const char* name;
  std::array<Rgb, 16> ansi;
  Rgb ink;
  Rgb paper;
  const std::array<Rgb, 6>* entries_16_to_21 = nullptr;
};

// xterm's own, black on white.
const TerminalPalette kXterm{"xterm", kXtermPalette, {0, 0, 0}, {255, 255, 255}};
// rxvt-unicode's, light on black (its light blue is #0000ff).
const TerminalPalette kRxvtUnicode{"rxvt-unicode",
                                   {{{0x00, 0x00, 0x00},
                                     {0xcd, 0x00, 0x00},
                                     {0x00, 0xcd, 0x00},
                                     {0xcd, 0xcd, 0x00},
                                     {0x00, 0x00, 0xcd},
                                     {0xcd, 0x00, 0xcd},
                                     {0x00, 0xcd, 0xcd},
                                     {0xfa, 0xeb, 0xd7},
                                     {0x40, 0x40, 0x40},
                                     {0xff, 0x00, 0x00},
                                     {0x00, 0xff, 0x00},
                                     {0xff, 0xff, 0x00},
                                     {0x00, 0x00, 0xff},
                                     {0xff, 0x00, 0xff},
                                     {0x00, 0xff, 0xff},
                                     {0xff, 0xff, 0xff}}},
                                   {0xff, 0xff, 0xff},
                                   {0x00, 0x00, 0x00}};
// A Solarized-like dark theme: its bright names are its greys.
const TerminalPalette kSolarizedLike{"solarized-like",
                                     {{{0x07, 0x36, 0x42},
                                       {0xdc, 0x32, 0x2f},
                                       {0x85, 0x99, 0x00},
                                       {0xb5, 0x89, 0x00},
                                       {0x26, 0x8b, 0xd2},
                                       {0xd3, 0x36, 0x82},
                                       {0x2a, 0xa1, 0x98},
                                       {0xee, 0xe8, 0xd5},
                                       {0x00, 0x2b, 0x36},
                                       {0xcb, 0x4b, 0x16},
                                       {0x58, 0x6e, 0x75},
                                       {0x65, 0x7b, 0x83},
                                       {0x83, 0x94, 0x96},
                                       {0x6c, 0x71, 0xc4},
                                       {0x93, 0xa1, 0xa1},
                                       {0xfd, 0xf6, 0xe3}}},
                                     {0x83, 0x94, 0x96},
                                     {0x00, 0x2b, 0x36}};

// The same with its black (base02) as the background, where its yellow question
// number read at 2.92.
const TerminalPalette kSolarizedLikeOnItsBlack{
    "solarized-like on its black", kSolarizedLike.ansi, kSolarizedLike.ink, {0x07, 0x36, 0x42}};

// base16's default dark theme as its shell script sets it: entries 0 to 21,
// the bright names the same as the dark ones, 16 its orange and 17 its brown,
// 18 to 21 its greys.
const std::array<Rgb, 6> kBase16DefaultDarkEntries16To21{{{0xdc, 0x96, 0x56},
                                                          {0xa1, 0x69, 0x46},
                                                          {0x28, 0x28, 0x28},
                                                          {0x38, 0x38, 0x38},
                                                          {0xb8, 0xb8, 0xb8},
                                                          {0xe8, 0xe8, 0xe8}}};
const TerminalPalette kBase16DefaultDark{"base16 default dark",
                                         {{{0x18, 0x18, 0x18},
                                           {0xab, 0x46, 0x42},
                                           {0xa1, 0xb5, 0x6c},
                                           {0xf7, 0xca, 0x88},
                                           {0x7c, 0xaf, 0xc2},
                                           {0xba, 0x8b, 0xaf},
                                           {0x86, 0xc1, 0xb9},
                                           {0xd8, 0xd8, 0xd8},
                                           {0x58, 0x58, 0x58},
                                           {0xab, 0x46, 0x42},
                                           {0xa1, 0xb5, 0x6c},
                                           {0xf7, 0xca, 0x88},
                                           {0x7c, 0xaf, 0xc2},
                                           {0xba, 0x8b, 0xaf},
                                           {0x86, 0xc1, 0xb9},
                                           {0xf8, 0xf8, 0xf8}}},
                                         {0xd8, 0xd8, 0xd8},
                                         {0x18, 0x18, 0x18},
                                         &kBase16DefaultDarkEntries16To21};

// The session's screen as a terminal with `palette` shows it: the program's
// bytes played again on a libvterm of their own, each colour looked up there.
class PaletteView {
 public:
  PaletteView(const TerminalPalette& palette, const PtySession& session,
              const std::string& screen_before)
      : palette_(palette), screen_(MakeTerminalScreen(Emulator::Libvterm, 80, 25)) {
    screen_->Feed(screen_before);
    screen_->Feed(session.Output());
  }

  char32_t Glyph(int column, int row) const { return screen_->CellAt(column, row).glyph; }
  std::pair<Rgb, Rgb> ColoursRgb(int column, int row) const {
    const ScreenCell cell = screen_->CellAt(column, row);
    std::pair<Rgb, Rgb> colours{Shown(cell.ink, palette_.ink), Shown(cell.paper, palette_.paper)};
    if (cell.reverse) std::swap(colours.first, colours.second);
    return colours;
  }

 private:
  Rgb Shown(const ScreenColour& colour, Rgb own) const {
    std::uint32_t rgb = colour.rgb;
    if (colour.kind == ScreenColour::Kind::Default) return own;
    if (colour.kind == ScreenColour::Kind::Indexed) {
      if (colour.index < 16) return palette_.ansi[static_cast<std::size_t>(colour.index)];
      if (colour.index < 22 && palette_.entries_16_to_21 != nullptr) {
        return (*palette_.entries_16_to_21)[static_cast<std::size_t>(colour.index - 16)];
      }
      rgb = Xterm256Rgb(colour.index);
    }
    return {static_cast<int>(rgb >> 16), static_cast<int>((rgb >> 8) & 0xFF),
            static_cast<int>(rgb & 0xFF)};
  }

  const TerminalPalette& palette_;
  std::unique_ptr<TerminalScreen> screen_;
};

constexpr double kLeastTextContrast = 3.0;

// Every letter, digit and sign reads at 3:1 on its paper, except the lines of a
// frame on the frame's paper (the scheme's own pair).
void ExpectTextReadsAtThreeToOne(const PaletteView& view, const std::string& what,
                                 const PtySession& session) {
  const Rgb frame_paper = view.ColoursRgb(6, 7).second;
  std::ostringstream first_faint;
  const int faint = CountFaintCells(view, kLeastTextContrast, &frame_paper, first_faint);
  EXPECT_EQ(faint, 0) << what << ": " << faint << " faint cells, the first " << first_faint.str()
                      << "\n"
                      << session.Screen();
}

struct PaletteCase {
  const char* name;
  const TerminalPalette* palette;
  bool colour_scheme = true;
  // The terminal's entry and what it says of itself; the default is xterm-256color.
  std::vector<std::string> environment = {};
};

class PaletteLegibility : public ::testing::TestWithParam<PaletteCase> {};

// The help pages, questions 1 and 2 and the report, on a terminal that shows
// 256 colours, whatever its palette.
TEST_P(PaletteLegibility, EveryTextReadsAtThreeToOne) {
  const PaletteCase& c = GetParam();
  SessionOptions options;
  options.question_file = MakeQuestionFile();
  options.default_ink = c.palette->ink;
  options.default_paper = c.palette->paper;
  options.screen_before = "user@host:~$ keldra\r\n";
  options.environment = c.environment;
  PtySession session(options);
  struct Checks : WholeTestDriver::Observer {
    Checks(PtySession& s, const PaletteCase& c, const std::string& before)
        : session(s), palette_case(c), screen_before(before) {}
    void Shown(const Step& step) override {
      if (step.screen == Screen::HelpPage) {
        ++pages;
      } else if (!(step.screen == Screen::Question && step.number <= 2) &&
                 step.screen != Screen::Report && step.screen != Screen::MonitorDialog) {
        return;
      }
      session.Settle();
      ExpectTextReadsAtThreeToOne(PaletteView(*palette_case.palette, session, screen_before),
                                  std::string(palette_case.palette->name) + ", " + StepName(step),
                                  session);
      if (step.screen == Screen::Question && step.number == 1 && palette_case.colour_scheme) {
        // Every one of these terminals shows the 256-colour set: the frame's
        // paper is its brown whatever the theme.
        EXPECT_EQ(PaletteView(*palette_case.palette, session, screen_before).ColoursRgb(6, 7).second,
                  (Rgb{0xaf, 0x5f, 0x00}))
            << palette_case.palette->name;
      }
    }
    PtySession& session;
    const PaletteCase& palette_case;
    const std::string& screen_before;
    int pages = 0;
  } checks(session, c, options.screen_before);
  WholeTest plan;
  plan.startup.colour_monitor = c.colour_scheme;
  WholeTestDriver driver(session, plan, &checks);
  ASSERT_TRUE(driver.Until(Screen::Question, 1)) << driver.failure() << "\n" << session.Screen();
  EXPECT_EQ(checks.pages, 3) << "the three help pages";
  ASSERT_TRUE(driver.Until(Screen::Report)) << driver.failure() << "\n" << session.Screen();
}

INSTANTIATE_TEST_SUITE_P(
    Palettes, PaletteLegibility,
    ::testing::Values(PaletteCase{"Xterm", &kXterm}, PaletteCase{"RxvtUnicode", &kRxvtUnicode},
                      PaletteCase{"SolarizedLike", &kSolarizedLike},
                      PaletteCase{"SolarizedLikeMonochrome", &kSolarizedLike, false},
                      PaletteCase{"SolarizedLikeOnItsBlack", &kSolarizedLikeOnItsBlack},
                      PaletteCase{"Base16DefaultDark", &kBase16DefaultDark},
                      PaletteCase{"Base16DefaultDarkMonochrome", &kBase16DefaultDark, false},
                      PaletteCase{"RxvtUnicodeItsOwnEntry",
                                  &kRxvtUnicode,
                                  true,
                                  {"TERM=rxvt", "COLORTERM=rxvt-xpm"}},
                      PaletteCase{"XtermEntrySaysEightXtermSaysWhoItIs",
                                  &kXterm,
                                  true,
                                  {"TERM=xterm", "XTERM_VERSION=XTerm(379)"}}),
    [](const ::testing::TestParamInfo<PaletteCase>& param) { return param.param.name; });

// ============================================================================
// A terminal that makes bright from bold, as the Linux console does
// ============================================================================

// With TERM=linux the program's bytes, read as the Linux console reads them
// (SGR 90-97 as bold and a dark colour, bold kept through a later 30-37), show
// every cell in the colours a terminal with bright inks of its own shows; and
// the screen the shell gets back is in the console's own colours, cursor cell
// included.
class BoldBrightConsole : public ::testing::TestWithParam<bool> {};

TEST_P(BoldBrightConsole, ShowsTheColoursOfTheScheme) {
  const bool colour_scheme = GetParam();
  SessionOptions options;
  options.question_file = MakeQuestionFile();
  options.environment = {"TERM=linux"};
  PtySession session(options);
  auto check = [&](const std::string& what) {
    session.Settle();
    BoldBrightScreen console(80, 25);
    console.Feed(session.Output());
    int wrong = 0;
    std::ostringstream first;
    for (int row = 1; row <= 25; ++row) {
      for (int column = 1; column <= 80; ++column) {
        const CellColours meant = session.Colours(column, row);
        const bool ink_shows = session.Glyph(column, row) != U' ';
        const int ink = console.ShownInk(column, row);
        const int paper = console.ShownPaper(column, row);
        if ((ink_shows && ink != meant.ink) || paper != meant.paper) {
          if (wrong++ == 0) {
            first << column << "," << row << " '" << Utf8(session.Glyph(column, row))
                  << "' shows ink " << ink << " paper " << paper << " for " << meant.ink << " on "
                  << meant.paper;
          }
        }
      }
    }
    EXPECT_EQ(wrong, 0) << what << ": " << wrong << " cells in other colours, the first at "
                        << first.str() << "\n"
                        << session.Screen();
  };
  StartupAnswers answers;
  answers.colour_monitor = colour_scheme;
  ASSERT_TRUE(AnswerStartup(session, answers)) << session.Screen();
  ASSERT_TRUE(WaitForQuestion(session, 1));
  check("question 1");
  session.Type("1");
  ASSERT_TRUE(WaitForQuestion(session, 2)) << session.Screen();
  check("question 2");
  ASSERT_TRUE(AnswerQuestions(session, 2, 90, [](int q) { return q % 2 == 0 ? '2' : '1'; }));
  ASSERT_TRUE(WaitForReport(session)) << session.Screen();
  check("report");
  ASSERT_TRUE(CloseReport(session)) << session.Screen();
  check("closing dialog");
  // The console draws its cursor in the ink of the cell under it: light grey (7)
  // (or the console's own) while the closing question waits.
  {
    BoldBrightScreen console(80, 25);
    console.Feed(session.Output());
    const auto [column, row] = console.Screen().Cursor();
    const int ink = console.ShownInk(column, row);
    EXPECT_TRUE(ink == 7 || ink == -1)
        << "the waiting cursor at " << column << "," << row << " in ink " << ink;
  }
  session.Type("N");
  ASSERT_EQ(session.WaitForExit(), 0);
  session.Settle();
  // The Linux console keeps the ink in force in the cells an erase makes, as
  // libvterm does, and draws its cursor in the ink of the cell under it.
  BoldBrightScreen console(80, 25);
  console.Feed(session.Output());
  const auto [cursor_column, cursor_row] = console.Screen().Cursor();
  for (const auto& [column, row] : {std::pair{cursor_column, cursor_row}, {40, 12}, {80, 25}}) {
    const ScreenCell cell = console.Screen().CellAt(column, row);
    EXPECT_EQ(cell.ink.kind, ScreenColour::Kind::Default) << column << "," << row;
    EXPECT_EQ(cell.paper.kind, ScreenColour::Kind::Default) << column << "," << row;
    EXPECT_FALSE(cell.bold) << column << "," << row;
  }
}

// After the interrupt key on a question the shell's cursor stands on the row
// below the "^C", a cell the question's screen erased: in a plain ink.
TEST_P(BoldBrightConsole, TheCursorAfterTheInterruptKeyIsLightGrey) {
  SessionOptions options;
  options.question_file = MakeQuestionFile();
  options.environment = {"TERM=linux"};
  PtySession session(options);
  StartupAnswers answers;
  answers.colour_monitor = GetParam();
  ASSERT_TRUE(AnswerStartup(session, answers)) << session.Screen();
  ASSERT_TRUE(WaitForQuestion(session, 1));
  session.Type("1");
  ASSERT_TRUE(WaitForQuestion(session, 2)) << session.Screen();
  session.Settle();
  session.Type("\x1c");
  ASSERT_EQ(session.WaitForExit(), 255);
  session.Settle();
  BoldBrightScreen console(80, 25);
  console.Feed(session.Output());
  const auto [column, row] = console.Screen().Cursor();
  const int ink = console.ShownInk(column, row);
  EXPECT_TRUE(ink == 7 || ink == -1)
      << "the shell's cursor at " << column << "," << row << " in ink " << ink << "\n"
      << session.Screen();
}

INSTANTIATE_TEST_SUITE_P(Schemes, BoldBrightConsole, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& param) {
                           return param.param ? "Colour" : "Monochrome";
                         });

}  // namespace
}  // namespace keldra::testing
