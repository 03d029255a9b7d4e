// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Keldra Project Team
#include "terminal/terminal_caps.h"

#include <cstdlib>
#include <cstring>
#include <string_view>

namespace keldra {

namespace {

constexpr int kIndexedColours = 256;
constexpr int kSeparateBrightInks = 16;

bool Equals(const char* text, const char* wanted) {
  return text != nullptr && std::strcmp(text, wanted) == 0;
}

// A variable set to nothing counts as unset: an empty NO_COLOR leaves colour on, and an empty
// COLORTERM proves nothing.
bool SetAndNotEmpty(const char* value) {
  return value != nullptr && value[0] != '\0';
}

// The Linux console's entries, linux, linux-16color and the others.
bool IsLinuxConsole(const char* term) {
  return term != nullptr && std::string_view(term).starts_with("linux");
}

}  // namespace

// Leaves terminfo_found false; ReadCaps sets it afterwards, and until then the no-colours rule in
// DecideColourMode cannot apply. The pointers are getenv's own, so they must not be used after the
// environment changes.
ColourFacts ColourFactsFromEnvironment(int terminfo_colours) {
  ColourFacts facts;
  facts.terminfo_colours = terminfo_colours;
  facts.term = std::getenv("TERM");
  facts.colour_term = std::getenv("COLORTERM");
  facts.no_colour = std::getenv("NO_COLOR");
  facts.xterm_version = std::getenv("XTERM_VERSION");
  facts.vte_version = std::getenv("VTE_VERSION");
  facts.konsole_version = std::getenv("KONSOLE_VERSION");
  facts.mlterm = std::getenv("MLTERM");
  return facts;
}

ColourMode DecideColourMode(const ColourFacts& facts) {
  if (SetAndNotEmpty(facts.no_colour)) return ColourMode::None;
  // A count of 0 also stands for a missing entry, hence the test of terminfo_found: with no entry,
  // the later rules decide.
  if (facts.terminfo_found && facts.terminfo_colours == 0) return ColourMode::None;
  // The match is exact, so "TrueColor" falls through to the 256-colour set below.
  if (Equals(facts.colour_term, "truecolor") || Equals(facts.colour_term, "24bit")) {
    return ColourMode::TrueColour;
  }
  const bool known_to_show_256 =
      SetAndNotEmpty(facts.colour_term) || SetAndNotEmpty(facts.xterm_version) ||
      SetAndNotEmpty(facts.vte_version) || SetAndNotEmpty(facts.konsole_version) ||
      SetAndNotEmpty(facts.mlterm);
  if (facts.terminfo_colours >= kIndexedColours || known_to_show_256) return ColourMode::Ansi256;
  return ColourMode::Ansi16;
}

bool BrightFromBold(const ColourFacts& facts) {
  // An entry of 8 colours gives true only if nothing else raised the mode: with COLORTERM set, the
  // mode is no longer Ansi16.
  if (DecideColourMode(facts) != ColourMode::Ansi16) return false;
  return facts.terminfo_colours < kSeparateBrightInks || IsLinuxConsole(facts.term);
}

bool Utf8UntilProbed(bool locale_utf8, bool entry_without_colours) {
  return locale_utf8 && !entry_without_colours;
}

TerminalCaps WithProbedWidth(TerminalCaps caps, int cells) {
  // The -1 that TakeStartupAnswer returns for other answers changes nothing here.
  if (!caps.locale_utf8 || cells < 1) return caps;
  // A report of column 3 means 2 cells: UTF-8 off, box glyphs wide. One cell also turns on UTF-8
  // that Utf8UntilProbed had held back.
  caps.utf8 = cells == 1;
  caps.box_glyphs_wide = cells != 1;
  return caps;
}

bool NamesLinuxConsole(const char* term) {
  return IsLinuxConsole(term);
}

bool AsksTerminalVersion(const TerminalCaps& caps) {
  return caps.colour_mode == ColourMode::Ansi16;
}

TerminalCaps WithTerminalVersion(TerminalCaps caps, bool xterm) {
  // Only Ansi16 is raised, so None and TrueColour stand.
  if (xterm && caps.colour_mode == ColourMode::Ansi16) {
    caps.colour_mode = ColourMode::Ansi256;
    caps.bright_from_bold = false;
  }
  return caps;
}

RenderOptions RenderOptionsFor(const TerminalCaps& caps) {
  RenderOptions options;
  options.utf8 = caps.utf8;
  options.colour_mode = caps.colour_mode;
  options.erase_in_paper = caps.erases_in_paper;
  options.bright_from_bold = caps.bright_from_bold && caps.colour_mode == ColourMode::Ansi16;
  options.box_glyphs_as_ascii = caps.box_glyphs_wide;
  // Until the probe finds wide glyphs, a Linux console's options keep the default line drawing, so
  // they must be derived again from the updated caps.
  if (!caps.line_drawing_once_probed || caps.box_glyphs_wide) {
    options.line_drawing = caps.line_drawing;
  }
  options.font = caps.font;
  return options;
}

StartupColours StartupColoursFor(const TerminalCaps& caps) {
  if (caps.colour_mode == ColourMode::None) return {};
  return {kPcLightGrey, kPcBlack};
}

}  // namespace keldra
