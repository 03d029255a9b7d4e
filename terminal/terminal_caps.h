// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Keldra Project Team
// What is known of the terminal, and every decision taken from it, in one place.
//
// The facts come from the environment (TERM, COLORTERM, NO_COLOR, the variables
// terminals set to say who they are, the locale), from the terminal's terminfo
// entry, and from one answer of the terminal's: where its cursor stands after
// one box-drawing glyph, which tells the glyph's width. Nothing asks the
// terminal for its colours; the screens draw in the PC's own on every
// background. Everything here except the gathering (in terminal.cpp, the
// console's taking of that answer, and ColourFactsFromEnvironment) is a pure
// function of those facts, so each decision is tested on its own.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/colour.h"
#include "terminal/font_glyphs.h"
#include "terminal/line_drawing.h"

namespace keldra {

enum class ColourMode : std::uint8_t {
  Ansi16,  // the sixteen ANSI colours by name, bright inks from the bright set
  // All sixteen from the 256-colour set, the nearest of its entries to the PC's
  // own: the same on every palette, where the ANSI names are whatever the
  // user's theme makes them (and ANSI has no brown).
  Ansi256,
  TrueColour,  // the exact RGB values of the PC text screen
  None,        // NO_COLOR: no colour codes at all
};

// How the screen is sent to this terminal: the renderer's options, each taken
// from what is known of the terminal (RenderOptionsFor below).
struct RenderOptions {
  bool utf8 = true;  // false: a plain ASCII stand-in for every glyph
  ColourMode colour_mode = ColourMode::Ansi16;
  // The terminal fills erased cells with the current paper (terminfo's bce), so
  // blanks in any one paper may be erased rather than printed.
  bool erase_in_paper = false;
  // The terminal shows a bright ink as bold in the dark one (the Linux console
  // takes SGR 90-97 so), and bold stays through a later dark ink: a dark ink
  // after a bright one resets the intensity (SGR 22) with it. Ansi16 only.
  bool bright_from_bold = false;
  // The terminal does not draw box pieces, blocks and shapes one cell wide (two
  // cells where it draws them wide, three on a console not in UTF-8 mode): they
  // are sent as their ASCII stand-ins, letters and signs still in UTF-8.
  bool box_glyphs_as_ascii = false;
  // Box pieces that cannot go in UTF-8 (above) go in the terminal's own line
  // drawing, where its entry has it, rather than as stand-ins.
  LineDrawing line_drawing;
  // On a Linux virtual console, the glyphs its font lacks, which go in UTF-8
  // as a near glyph it has or as their stand-ins.
  FontGlyphs font;
};

// The encodings, decided here once for the whole program:
// - output follows the locale: UTF-8 in a UTF-8 locale, ASCII stand-ins for
//   every glyph otherwise (RenderOptions::utf8);
// - keys are always read as UTF-8, whatever the locale, so a letter typed beyond
//   ASCII is the same code page 437 character in every terminal;
// - the report file's name is always spelt in UTF-8 for the file system, so the
//   name typed is the name in the folder.
enum class TextEncoding : std::uint8_t {
  Utf8,
  AsciiStandIns,
};
constexpr TextEncoding OutputEncodingFor(bool locale_is_utf8) {
  return locale_is_utf8 ? TextEncoding::Utf8 : TextEncoding::AsciiStandIns;
}
inline constexpr TextEncoding kKeyEncoding = TextEncoding::Utf8;
inline constexpr TextEncoding kFileNameEncoding = TextEncoding::Utf8;

struct TerminalCaps {
  bool locale_utf8 = true;  // the locale says UTF-8: OutputEncodingFor it
  // Output in UTF-8: where the locale says so and the terminal is not known to
  // take 8-bit characters (UTF8UntilProbed, WithProbedWidth).
  bool utf8 = true;
  ColourMode colour_mode = ColourMode::Ansi16;  // None under NO_COLOR
  bool erases_in_paper = false;                // terminfo's bce
  bool bright_from_bold = false;               // BrightFromBold below
  bool box_glyphs_wide = false;  // the probe's glyph did not take one cell
  LineDrawing line_drawing;      // terminfo's smacs, rmacs and acsc
  // The Linux console in UTF-8 mode ignores the switch to its line drawing, so
  // it draws from it only once its probe has said it is not in UTF-8 mode.
  bool line_drawing_once_probed = false;
  FontGlyphs font;               // a virtual console's font (its Unicode map)

  bool operator==(const TerminalCaps&) const = default;
};

// Until the probe has answered, a terminal whose entry has no colours (vt100,
// vt220: the terminal at the end of a serial line, which Debian's getty
// announces as vt220 under any locale) is taken for one that does not take
// UTF-8: the first screen goes out in its line drawing or stand-ins, which
// every terminal shows, and not in UTF-8, whose frame bytes such a terminal
// takes for control strings that swallow the text after them.
bool Utf8UntilProbed(bool locale_utf8, bool entry_without_colours);

// The caps once the probe's glyph (é, in UTF-8) is known to take `cells`
// cells: one where the terminal takes UTF-8; two where it takes each byte for a
// character (or draws ambiguous-width letters wide, where UTF-8 frames break
// as well): from then on no UTF-8 at all, box pieces in its line drawing.
TerminalCaps WithProbedWidth(TerminalCaps caps, int cells);

// What the environment and the terminfo entry say about colour. A variable is
// null when unset.
struct ColourFacts {
  int terminfo_colours = 0;           // the entry's `colors`; 0 when it has none, or there is none
  bool terminfo_found = false;        // there is an entry for TERM
  const char* term = nullptr;         // TERM
  const char* colour_term = nullptr;  // COLORTERM
  const char* no_colour = nullptr;    // NO_COLOR
  // Each set by a terminal that shows the 256-colour set whatever its terminfo
  // entry says (Debian's xterm entry says 8): xterm, the VTE terminals (GNOME
  // Terminal and others), Konsole, mlterm.
  const char* xterm_version = nullptr;    // XTERM_VERSION
  const char* vte_version = nullptr;      // VTE_VERSION
  const char* konsole_version = nullptr;  // KONSOLE_VERSION
  const char* mlterm = nullptr;           // MLTERM
};

// The facts with every variable read from the environment now.
ColourFacts ColourFactsFromEnvironment(int terminfo_colours);

// No colour at all under a non-empty NO_COLOR, nor where TERM's entry has no
// colours (vt100, vt220: a serial line's terminal, which shows the codes'
// letters or nothing, whatever the environment says); RGB under COLORTERM
// truecolor or 24bit; the 256-colour set where terminfo says 256 or more, or where any other
// COLORTERM or a terminal's own variable (xterm's, VTE's, Konsole's, mlterm's)
// is set and not empty; the sixteen ANSI names otherwise.
ColourMode DecideColourMode(const ColourFacts& facts);

// The sixteen names go out and bright inks come from bold: where the entry
// gives fewer than 16 colours (no separate bright inks, or no entry), and on
// the Linux console (TERM linux, linux-16color ...), whose entries make bright
// from bold whatever their count.
bool BrightFromBold(const ColourFacts& facts);

// The terminal's name and version (XTVERSION) are asked where the answer can
// change the colours: under the sixteen names, which an xterm whose entry says
// 8 colours (Debian's TERM=xterm, over ssh or sudo, where XTERM_VERSION does
// not reach) would show in its theme's colours, brown as yellow.
bool AsksTerminalVersion(const TerminalCaps& caps);

// The caps once the terminal has said its name: an xterm shows the 256-colour
// set whatever its entry says.
TerminalCaps WithTerminalVersion(TerminalCaps caps, bool xterm);

// Whether the terminal's TERM names the Linux console (linux, linux-16color ...).
bool NamesLinuxConsole(const char* term);

// The renderer's options.
RenderOptions RenderOptionsFor(const TerminalCaps& caps);

// The start-up colours, in force until the program first sets one: the PC's,
// light grey on black, sent as such on every background, so that no ink of
// either scheme lands on a white paper and the screen shows one black; without
// colour, the terminal's own.
struct StartupColours {
  Colour ink = kDefaultColour;
  Colour paper = kDefaultColour;
};
StartupColours StartupColoursFor(const TerminalCaps& caps);

}  // namespace keldra
