// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Keldra Project Team
// What is known of the terminal, and every decision taken from it, in one place.
//
// The facts come from the environment (TERM, COLORTERM, NO_COLOR, the locale),
// from the terminal's terminfo entry, and from the terminal's own answers at
// start (its default background, and where its cursor stands after one
// box-drawing glyph). Everything here except the gathering in terminal.cpp is a
// pure function of those facts, so each decision is tested on its own.
#pragma once

#include <cstddef>
#include <cstdint>

#include "console/colour.h"
#include "console/renderer.h"

namespace keldra {

// The terminal's own background, as its answer to the background query says.
enum class Background : std::uint8_t {
  Unknown,  // no answer, or one the program cannot read
  Black,    // #000000: PC black itself
  Dark,     // another colour dark enough for every ink of both schemes to read on
  Light,    // anything lighter
};

struct TerminalCaps {
  bool utf8 = true;                            // the locale says UTF-8
  ColourMode colour_mode = ColourMode::Ansi16;  // None under NO_COLOR
  bool erases_in_paper = false;                // terminfo's bce
  Background background = Background::Unknown;
  bool box_glyphs_wide = false;  // the terminal draws ═ two cells wide
};

struct RgbColour {
  int red = 0;
  int green = 0;
  int blue = 0;
};

// The colour mode from terminfo's `colors` (0 when unknown), COLORTERM and
// NO_COLOR (either may be null): no colour at all under a non-empty NO_COLOR,
// RGB under COLORTERM truecolor or 24bit, the 256-colour set where terminfo says
// 256 or more, the sixteen ANSI names otherwise.
ColourMode DecideColourMode(int terminfo_colours, const char* colour_term, const char* no_colour);

// Whether to ask the terminal for its background at start: not without colour,
// and not on the Linux console, which prints an unknown OSC's text.
bool ShouldAskBackground(const char* terminal_type, ColourMode mode);

// Finds the answer to the background query, OSC 11 ; rgb:R/G/B ended by BEL or
// ST, among `length` bytes. Sets `start` and `end` (one past it) when found,
// `rgb` when its colour could be read (1 to 4 hex digits a component).
struct BackgroundReply {
  bool found = false;
  bool readable = false;
  std::size_t start = 0;
  std::size_t end = 0;
  RgbColour rgb;
};
BackgroundReply FindBackgroundReply(const std::uint8_t* bytes, std::size_t length);

// Black for #000000; dark when the PC's darkest ink on black paper, light blue,
// still reads on it at a contrast ratio of 2.5 or more; light otherwise.
Background ClassifyBackground(RgbColour rgb);

// The renderer's options. A known dark background takes the place of PC black
// paper, so the screen shows one black, the terminal's own.
RenderOptions RenderOptionsFor(const TerminalCaps& caps);

// The start-up colours, in force until the program first sets one. On a known
// black or dark background (and without colour) the terminal's own; anywhere else the
// PC's, light grey on black, so that no ink of either scheme lands on a white
// paper.
struct StartupColours {
  Colour ink = kDefaultColour;
  Colour paper = kDefaultColour;
};
StartupColours StartupColoursFor(const TerminalCaps& caps);

// WCAG relative luminance (0 black to 1 white) of an 8-bit sRGB colour.
double RelativeLuminance(RgbColour rgb);

}  // namespace keldra
