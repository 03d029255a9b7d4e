// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Keldra Project Team
// The decisions taken from what is known of the terminal, and the terminfo read.
#include "terminal/terminal_caps.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "terminal/terminfo.h"
#include "tests/support/pty_session.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/temp_folder.h"

namespace keldra {
namespace {

// The colour mode and where bright inks come from, for each terminal's entry
// and environment.
TEST(TerminalCaps, ColoursFromTheEntryAndTheEnvironment) {
  struct Case {
    const char* what;
    ColourFacts facts;
    ColourMode mode;
    bool bright_from_bold;
  };
  const Case cases[] = {
      {"xterm entry alone", {.terminfo_colours = 8, .terminfo_found = true, .term = "xterm"}, ColourMode::Ansi16, true},
      {"no entry", {.term = "vt999"}, ColourMode::Ansi16, true},
      // A terminfo program sends no colour to an entry without them, and
      // neither does this one, whatever the environment says.
      {"an entry without colours", {.terminfo_found = true, .term = "vt220"}, ColourMode::None,
       false},
      {"an entry without colours under COLORTERM",
       {.terminfo_found = true, .term = "vt100", .colour_term = "truecolor"},
       ColourMode::None,
       false},
      {"16 colours", {.terminfo_colours = 16, .term = "xterm-16color"}, ColourMode::Ansi16, false},
      {"88 colours", {.terminfo_colours = 88, .term = "rxvt-88color"}, ColourMode::Ansi16, false},
      {"the Linux console", {.terminfo_colours = 8, .term = "linux"}, ColourMode::Ansi16, true},
      {"its 16-colour entry makes bright from bold too",
       {.terminfo_colours = 16, .term = "linux-16color"},
       ColourMode::Ansi16,
       true},
      {"256 colours",
       {.terminfo_colours = 256, .term = "xterm-256color"},
       ColourMode::Ansi256,
       false},
      {"direct colour", {.terminfo_colours = 0x1000000}, ColourMode::Ansi256, false},
      {"xterm says who it is",
       {.terminfo_colours = 8, .term = "xterm", .xterm_version = "XTerm(379)"},
       ColourMode::Ansi256,
       false},
      {"VTE",
       {.terminfo_colours = 8, .term = "xterm", .vte_version = "7006"},
       ColourMode::Ansi256,
       false},
      {"Konsole",
       {.terminfo_colours = 8, .term = "xterm", .konsole_version = "220401"},
       ColourMode::Ansi256,
       false},
      {"mlterm",
       {.terminfo_colours = 8, .term = "mlterm", .mlterm = "3.9.3"},
       ColourMode::Ansi256,
       false},
      {"any other COLORTERM",
       {.terminfo_colours = 8, .term = "rxvt", .colour_term = "rxvt-xpm"},
       ColourMode::Ansi256,
       false},
      {"an empty variable says nothing",
       {.terminfo_colours = 8, .term = "xterm", .colour_term = "", .xterm_version = ""},
       ColourMode::Ansi16,
       true},
      {"truecolor",
       {.terminfo_colours = 8, .colour_term = "truecolor"},
       ColourMode::TrueColour,
       false},
      {"24bit on the Linux console",
       {.terminfo_colours = 8, .term = "linux", .colour_term = "24bit"},
       ColourMode::TrueColour,
       false},
      {"NO_COLOR above everything",
       {.terminfo_colours = 256,
        .colour_term = "truecolor",
        .no_colour = "1",
        .xterm_version = "XTerm(379)"},
       ColourMode::None,
       false},
      {"an empty NO_COLOR counts as unset",
       {.terminfo_colours = 256, .no_colour = ""},
       ColourMode::Ansi256,
       false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DecideColourMode(c.facts), c.mode) << c.what;
    EXPECT_EQ(BrightFromBold(c.facts), c.bright_from_bold) << c.what;
  }
}

// The name is asked only under the sixteen names, and only xterm's turns them
// into the 256-colour set; the colours of every other mode stay.
TEST(TerminalCaps, AnXtermsNameBringsThe256ColourSet) {
  struct Case {
    ColourMode mode;
    bool asks;
    ColourMode after_xterm;
  };
  const Case cases[] = {
      {ColourMode::Ansi16, true, ColourMode::Ansi256},
      {ColourMode::Ansi256, false, ColourMode::Ansi256},
      {ColourMode::TrueColour, false, ColourMode::TrueColour},
      {ColourMode::None, false, ColourMode::None},
  };
  for (const Case& c : cases) {
    TerminalCaps caps;
    caps.colour_mode = c.mode;
    caps.bright_from_bold = c.mode == ColourMode::Ansi16;
    EXPECT_EQ(AsksTerminalVersion(caps), c.asks) << static_cast<int>(c.mode);
    const TerminalCaps xterm = WithTerminalVersion(caps, true);
    EXPECT_EQ(xterm.colour_mode, c.after_xterm) << static_cast<int>(c.mode);
    EXPECT_FALSE(RenderOptionsFor(xterm).bright_from_bold && c.mode == ColourMode::Ansi16);
    EXPECT_EQ(WithTerminalVersion(caps, false).colour_mode, c.mode) << static_cast<int>(c.mode);
  }
}

// The start-up colours are the PC's on every background; only without colour
// codes are they the terminal's own.
TEST(TerminalCaps, StartupColoursAndRenderOptionsFollowTheColourMode) {
  struct Case {
    ColourMode mode;
    StartupColours startup;
  };
  const Case cases[] = {
      {ColourMode::Ansi16, {kPcLightGrey, kPcBlack}},
      {ColourMode::Ansi256, {kPcLightGrey, kPcBlack}},
      {ColourMode::TrueColour, {kPcLightGrey, kPcBlack}},
      {ColourMode::None, {kDefaultColour, kDefaultColour}},
  };
  for (const Case& c : cases) {
    TerminalCaps caps;
    caps.colour_mode = c.mode;
    caps.erases_in_paper = true;
    caps.box_glyphs_wide = true;
    caps.bright_from_bold = true;
    const StartupColours startup = StartupColoursFor(caps);
    EXPECT_EQ(startup.ink, c.startup.ink) << static_cast<int>(c.mode);
    EXPECT_EQ(startup.paper, c.startup.paper) << static_cast<int>(c.mode);
    const RenderOptions options = RenderOptionsFor(caps);
    EXPECT_EQ(options.colour_mode, c.mode);
    EXPECT_TRUE(options.erase_in_paper);
    EXPECT_TRUE(options.box_glyphs_as_ascii);
    // Only the sixteen names make bright from bold.
    EXPECT_EQ(options.bright_from_bold, c.mode == ColourMode::Ansi16);
  }
}

// Read from the system's terminfo database (Debian's ncurses-base has these).
TEST(Terminfo, ColoursAndBceFromTheEntry) {
  struct Case {
    const char* type;
    bool found;
    int colours;
    bool bce;
  };
  const Case cases[] = {
      {"xterm-256color", true, 256, true},
      {"xterm", true, 8, true},
      {"screen", true, 8, false},  // GNU screen erases in the default paper
      {"linux", true, 8, true},
      {"vt100", true, 0, false},
      {"no-such-terminal-type", false, 0, false},
      {"", false, 0, false},
  };
  for (const Case& c : cases) {
    ::testing::internal::CaptureStderr();
    ::testing::internal::CaptureStdout();
    const TerminfoFacts facts = ReadTerminfo(c.type);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "") << c.type;
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << c.type;
    EXPECT_EQ(facts.found, c.found) << c.type;
    EXPECT_EQ(facts.colours, c.colours) << c.type;
    EXPECT_EQ(facts.bce, c.bce) << c.type;
  }
  EXPECT_FALSE(ReadTerminfo(nullptr).found);
}

// The line drawing of the entries of terminals that may not take UTF-8, read
// from the system's database; and the switches told from any padding, with
// anything unknown, or not printable, left out.
TEST(Terminfo, LineDrawingFromTheEntry) {
  struct Case {
    const char* type;
    LineDrawingSwitch switch_by;
  };
  const Case cases[] = {
      {"vt220", LineDrawingSwitch::DesignateG0},  // smacs=\E(0$<2>, rmacs=\E(B$<4>
      {"xterm-256color", LineDrawingSwitch::DesignateG0},
      {"vt100", LineDrawingSwitch::ShiftToG1},
      {"linux", LineDrawingSwitch::ShiftToG1},
      {"dumb", LineDrawingSwitch::None},
  };
  for (const Case& c : cases) {
    const LineDrawing drawing = ReadTerminfo(c.type).line_drawing;
    EXPECT_EQ(drawing.switch_by, c.switch_by) << c.type;
    if (c.switch_by == LineDrawingSwitch::None) continue;
    for (const char piece : std::string_view("lkmjqx")) {
      EXPECT_EQ(drawing.byte_of[static_cast<unsigned char>(piece)], piece) << c.type << piece;
    }
  }
  EXPECT_EQ(LineDrawingFrom("\x1b(0", "\x1b(B", "qQ").byte_of[static_cast<int>('q')], 'Q');
  EXPECT_EQ(LineDrawingFrom("\x1b(0", "\x1b(B", "q\x9b").byte_of[static_cast<int>('q')], 0);
  EXPECT_EQ(LineDrawingFrom("\x1b[11m", "\x1b[10m", "qq").switch_by, LineDrawingSwitch::None);
  EXPECT_EQ(LineDrawingFrom("\x1b(0", nullptr, "qq").switch_by, LineDrawingSwitch::None);
  EXPECT_EQ(LineDrawingFrom("\x1b(0$<2", "\x1b(B", "qq").switch_by, LineDrawingSwitch::None);
}

// UTF-8 goes out where the locale says so, but not to an entry without
// colours until the probe's é is seen to take one cell; two cells, on any
// terminal, mean no UTF-8 from then on; the C locale never has any.
TEST(TerminalCaps, TheProbeDecidesUtf8) {
  EXPECT_TRUE(Utf8UntilProbed(true, false));
  EXPECT_FALSE(Utf8UntilProbed(true, true));
  EXPECT_FALSE(Utf8UntilProbed(false, false));
  struct Case {
    bool locale_utf8;
    bool utf8_before;
    int cells;
    bool utf8_after;
  };
  const Case cases[] = {
      {true, true, 1, true},   {true, false, 1, true},  {true, true, 2, false},
      {true, false, 2, false}, {true, true, 3, false},  {false, false, 1, false},
      {true, true, 0, true},   {true, false, -1, false},
  };
  for (const Case& c : cases) {
    TerminalCaps caps;
    caps.locale_utf8 = c.locale_utf8;
    caps.utf8 = c.utf8_before;
    const TerminalCaps after = WithProbedWidth(caps, c.cells);
    EXPECT_EQ(after.utf8, c.utf8_after) << c.locale_utf8 << c.utf8_before << c.cells;
    EXPECT_EQ(RenderOptionsFor(after).utf8, c.utf8_after);
  }
}

// The Linux console in UTF-8 mode ignores SO and SI: its line drawing is used
// only once its probe has said it is not in UTF-8 mode (under a C locale,
// never asked, the stand-ins); any other terminal's whenever UTF-8 cannot go.
TEST(TerminalCaps, TheLinuxConsolesLineDrawingOnlyOnceItsProbeSaysSo) {
  TerminalCaps caps;
  caps.line_drawing.switch_by = LineDrawingSwitch::ShiftToG1;
  caps.utf8 = false;
  EXPECT_EQ(RenderOptionsFor(caps).line_drawing.switch_by, LineDrawingSwitch::ShiftToG1);
  caps.line_drawing_once_probed = true;
  EXPECT_EQ(RenderOptionsFor(caps).line_drawing.switch_by, LineDrawingSwitch::None);
  caps.locale_utf8 = true;
  EXPECT_EQ(RenderOptionsFor(WithProbedWidth(caps, 2)).line_drawing.switch_by,
            LineDrawingSwitch::ShiftToG1);
  EXPECT_TRUE(NamesLinuxConsole("linux"));
  EXPECT_TRUE(NamesLinuxConsole("linux-16color"));
  EXPECT_FALSE(NamesLinuxConsole("xterm"));
  EXPECT_FALSE(NamesLinuxConsole(nullptr));
}

using testing::ScopedEnvironment;

// A compiled terminfo entry, as tic writes it: a header of six little-endian
// shorts (magic, names' size, booleans, numbers, strings, string table), the
// names, the booleans (bce is the 29th), a pad to an even offset, then the
// numbers (colors is the 14th), in shorts or, in the 32-bit format, in ints.
struct EntryShape {
  bool wide_numbers = false;  // the 32-bit number format
  bool bce = false;
  std::int32_t colours = -1;  // -1 absent, -2 cancelled
  int numbers = 14;           // how many numbers the entry holds
};

std::string CompiledEntry(const std::string& name, const EntryShape& shape) {
  std::string bytes;
  const auto put16 = [&bytes](int value) {
    bytes += static_cast<char>(value & 0xff);
    bytes += static_cast<char>((value >> 8) & 0xff);
  };
  const int booleans = 29;
  put16(shape.wide_numbers ? 01036 : 0432);
  put16(static_cast<int>(name.size()) + 1);
  put16(booleans);
  put16(shape.numbers);
  put16(0);
  put16(0);
  bytes += name;
  bytes += '\0';
  for (int i = 0; i < booleans; ++i) bytes += static_cast<char>(i == 28 && shape.bce ? 1 : 0);
  if (bytes.size() % 2 != 0) bytes += '\0';
  for (int i = 0; i < shape.numbers; ++i) {
    const std::int32_t value = i == 13 ? shape.colours : -1;
    put16(value & 0xffff);
    if (shape.wide_numbers) put16((value >> 16) & 0xffff);
  }
  return bytes;
}

// A terminfo folder of the test's own, laid out as the database is: each entry
// in the folder named by its first letter.
class TerminfoFolder : public ::testing::Test {
 protected:
  std::filesystem::path EntryPath(const std::string& name) const {
    return folder_.Path() / "terminfo" / name.substr(0, 1) / name;
  }
  void Write(const std::string& name, const std::string& bytes) const {
    std::filesystem::create_directories(EntryPath(name).parent_path());
    std::ofstream(EntryPath(name), std::ios::binary) << bytes;
  }
  std::string Folder() const { return (folder_.Path() / "terminfo").string(); }

  testing::TempFolder folder_{"terminfo"};
};

TEST_F(TerminfoFolder, EntriesReadInBothNumberFormats) {
  struct Case {
    const char* name;
    EntryShape shape;
    int colours;
  };
  const Case cases[] = {
      {"kt-legacy", {false, true, 256, 14}, 256},
      {"kt-direct", {true, true, 16777216, 14}, 16777216},  // beyond a short
      {"kt-plain", {false, false, 8, 14}, 8},
      {"kt-cancelled", {false, true, -2, 14}, 0},
      {"kt-absent", {true, false, -1, 14}, 0},
      {"kt-short", {false, true, 256, 2}, 0},  // the numbers end before colors
  };
  ScopedEnvironment terminfo("TERMINFO", Folder().c_str());
  for (const Case& c : cases) Write(c.name, CompiledEntry(c.name, c.shape));
  for (const Case& c : cases) {
    const TerminfoFacts facts = ReadTerminfo(c.name);
    EXPECT_TRUE(facts.found) << c.name;
    EXPECT_EQ(facts.colours, c.colours) << c.name;
    EXPECT_EQ(facts.bce, c.shape.bce) << c.name;
  }
}

// The user's own folders come before the system's: an xterm-256color of 16
// colours there is the one read.
TEST_F(TerminfoFolder, TheUsersFoldersComeFirst) {
  Write("xterm-256color", CompiledEntry("xterm-256color", {false, false, 16, 14}));
  {
    ScopedEnvironment terminfo("TERMINFO", Folder().c_str());
    EXPECT_EQ(ReadTerminfo("xterm-256color").colours, 16);
  }
  std::filesystem::rename(Folder(), folder_.Path() / ".terminfo");
  ScopedEnvironment terminfo("TERMINFO", nullptr);
  ScopedEnvironment home("HOME", folder_.Name().c_str());
  const TerminfoFacts facts = ReadTerminfo("xterm-256color");
  EXPECT_TRUE(facts.found);
  EXPECT_EQ(facts.colours, 16);
  EXPECT_FALSE(facts.bce);
}

// TERMINFO_DIRS in its order, missing and empty folders passed over, each
// folder's entries under their first letter or its two hexadecimal digits; a
// file that is no entry is passed over for the next folder's.
TEST_F(TerminfoFolder, TheFolderListIsSearchedInOrder) {
  const testing::TempFolder second("terminfo-second");
  const std::string later = (second.Path() / "k").string();
  Write("kt-order", CompiledEntry("kt-order", {false, false, 16, 14}));
  Write("kt-broken", "not an entry");
  std::filesystem::create_directories(second.Path() / "k" / "6b");
  for (const char* name : {"kt-order", "kt-broken"}) {
    std::ofstream(second.Path() / "k" / "6b" / name, std::ios::binary)
        << CompiledEntry(name, {false, true, 256, 14});
  }
  std::ofstream(second.Path() / "k" / "6b" / "kt-hex", std::ios::binary)
      << CompiledEntry("kt-hex", {true, true, 88, 14});
  ScopedEnvironment terminfo("TERMINFO", nullptr);
  ScopedEnvironment home("HOME", second.Name().c_str());
  const std::string list = "/nonexistent-keldra::" + Folder() + ":" + later;
  ScopedEnvironment dirs("TERMINFO_DIRS", list.c_str());
  struct Case {
    const char* type;
    int colours;
    bool bce;
  };
  const Case cases[] = {{"kt-order", 16, false}, {"kt-broken", 256, true}, {"kt-hex", 88, true}};
  for (const Case& c : cases) {
    const TerminfoFacts facts = ReadTerminfo(c.type);
    EXPECT_TRUE(facts.found) << c.type;
    EXPECT_EQ(facts.colours, c.colours) << c.type;
    EXPECT_EQ(facts.bce, c.bce) << c.type;
  }
}

// Files that are no entry, and types that are paths, read as no entry at all.
TEST_F(TerminfoFolder, BrokenEntriesAndPathsAreNotFound) {
  ScopedEnvironment terminfo("TERMINFO", Folder().c_str());
  ScopedEnvironment dirs("TERMINFO_DIRS", Folder().c_str());
  const std::string whole = CompiledEntry("kt-cut", {false, true, 256, 14});
  Write("kt-cut", whole.substr(0, whole.size() - 5));
  Write("kt-empty", "");
  Write("kt-text", "kt-text|not compiled,\n\tbce, colors#256,\n");
  Write("kt-good", CompiledEntry("kt-good", {false, true, 256, 14}));
  // An endless file: the read stops, it does not wait or grow.
  std::filesystem::create_symlink("/dev/zero", EntryPath("kt-zero"));
  // A FIFO with nobody at the other end: reading it must not wait.
  ASSERT_EQ(mkfifo(EntryPath("kt-fifo").c_str(), 0600), 0);
  // "k/../kt-good" would reach the good entry through the folder "k/k".
  std::filesystem::create_directories(EntryPath("kk").parent_path() / "k");
  for (const char* type : {"kt-cut", "kt-empty", "kt-text", "kt-zero", "kt-fifo",
                           "k/../kt-good", "kt-missing"}) {
    const TerminfoFacts facts = ReadTerminfo(type);
    EXPECT_FALSE(facts.found) << type;
    EXPECT_EQ(facts.colours, 0) << type;
    EXPECT_FALSE(facts.bce) << type;
  }
  EXPECT_TRUE(ReadTerminfo("kt-good").found);
}

}  // namespace
}  // namespace keldra
