// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Keldra Project Team
// The renderer's colours: the PC's sixteen as SGR in the form that shows them on
// this terminal (the 256-colour set's nearest entries, the exact RGB, or the
// ANSI names), with the intensity reset where a bright ink made from bold turns
// dark, and each change in its shortest form.

#include <algorithm>
#include <iterator>
#include <string_view>

#include "render/renderer_parts.h"

namespace keldra::renderer_parts {

namespace {

// The ANSI colour number of each PC colour of the same name: the PC counts
// blue, green, red; ANSI counts red, green, blue. Brown is ANSI yellow.
constexpr int kAnsiOfPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// The sixteen ANSI names show whatever the user's theme makes them: light blue
// on black at 2.4:1 in one palette, yellow on its paper at 2.9:1 in another,
// and brown as a full yellow on which the frame's green lines all but vanish.
// The 256-colour set holds each PC colour's nearest entry, the same on every
// palette, from entry 22 on only: themes set entries 16 to 21 along with the
// sixteen names (base16's make 16 an orange and 18 to 21 its greys), so black
// comes from the grey ramp and blue from the cube's next blue.
constexpr int k256OfPc[kPcColours] = {
    232,  // black: #080808
    25,   // blue: #005faf
    34,   // green: #00af00
    37,   // cyan: #00afaf
    124,  // red: #af0000
    127,  // magenta: #af00af
    130,  // brown: #af5f00
    248,  // light grey: #a8a8a8
    240,  // dark grey: #585858
    63,   // light blue: #5f5fff
    83,   // light green: #5fff5f
    87,   // light cyan: #5fffff
    203,  // light red: #ff5f5f
    207,  // light magenta: #ff5fff
    227,  // yellow: #ffff5f
    231,  // white: #ffffff
};
static_assert(std::all_of(std::begin(k256OfPc), std::end(k256OfPc),
                          [](int entry) { return entry >= 22 && entry <= 255; }),
              "no entry a theme sets with the sixteen names");

struct Rgb {
  int red, green, blue;
};

// The sixteen colours of the VGA text mode.
constexpr Rgb kVgaRgb[kPcColours] = {
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
};

// The parameters of one SGR, built apart so that two forms can be compared.
struct Parameters {
  char text[kMaxColourParameterBytes] = {};
  std::size_t length = 0;

  std::string_view View() const { return {text, length}; }
  void Put(char c) { text[length++] = c; }
  void PutNumber(int value) {
    PutDecimal(value, [this](char c) { Put(c); });
  }
  void Separate() {
    if (length > 0) Put(sequence::kParameterSeparator);
  }
  void Add(int value) {
    Separate();
    PutNumber(value);
  }
  // `introducer` is "38;2;" or "48;2;", ending in its own separator.
  void AddRgb(std::string_view introducer, Rgb rgb) {
    Separate();
    for (char c : introducer) Put(c);
    PutNumber(rgb.red);
    Put(sequence::kParameterSeparator);
    PutNumber(rgb.green);
    Put(sequence::kParameterSeparator);
    PutNumber(rgb.blue);
  }
};

void AddIndexed(Parameters& parameters, std::string_view introducer, int index) {
  parameters.Separate();
  for (char c : introducer) parameters.Put(c);
  parameters.PutNumber(index);
}

void AddInk(Parameters& parameters, Colour ink, ColourMode mode) {
  if (ink == kDefaultColour) {
    parameters.Add(sequence::kDefaultInk);
  } else if (mode == ColourMode::Ansi256) {
    AddIndexed(parameters, sequence::kIndexedInk, k256OfPc[ink & 0x0F]);
  } else if (mode == ColourMode::TrueColour) {
    parameters.AddRgb(sequence::kTrueColourInk, kVgaRgb[ink & 0x0F]);
  } else if (!IsBright(ink)) {
    parameters.Add(sequence::kInkBase + kAnsiOfPc[ink]);
  } else {
    parameters.Add(sequence::kBrightInkBase + kAnsiOfPc[ink & 0x07]);
  }
}

void AddPaper(Parameters& parameters, Colour paper, ColourMode mode) {
  if (paper == kDefaultColour) {
    parameters.Add(sequence::kDefaultPaper);
  } else if (mode == ColourMode::Ansi256) {
    AddIndexed(parameters, sequence::kIndexedPaper, k256OfPc[PaperOf(paper)]);
  } else if (mode == ColourMode::TrueColour) {
    parameters.AddRgb(sequence::kTrueColourPaper, kVgaRgb[PaperOf(paper)]);
  } else {
    parameters.Add(sequence::kPaperBase + kAnsiOfPc[PaperOf(paper)]);
  }
}

// Where bright comes from bold, the bold of a bright ink stays through a later
// dark ink (or the terminal's own) until the intensity is reset.
bool IntensityToReset(const RenderOptions& options, Colour from, Colour to) {
  return options.bright_from_bold && from != kDefaultColour && IsBright(from) &&
         (to == kDefaultColour || !IsBright(to));
}

// A blank shows no ink, but terminals keep the ink in force in the cells they
// erase, and the Linux console draws its cursor in the ink of the cell under
// it: rows erased in a scheme's ink would show the waiting cursor, and the
// shell's after the program, in that ink. Erases are made in a plain ink, light
// grey or the terminal's own. (A blank printed between words keeps the ink in
// force: the cursor never waits there, and a change for each would cost more
// than the words.)
bool IsPlainInk(Colour ink) {
  return ink == kPcLightGrey || ink == kDefaultColour;
}

// The ink in force where it is plain, so that most erases need no change;
// otherwise light grey on a paper of the PC's, the terminal's own on its own.
Colour EraseInk(const TerminalShadow& shadow, const Cell& blank) {
  if (shadow.colours_known && IsPlainInk(shadow.ink)) return shadow.ink;
  return blank.paper == kDefaultColour ? kDefaultColour : kPcLightGrey;
}

}  // namespace

// One SGR with only what changed, or SGR 0 and what is not the default when that
// is shorter.
void SendColours(Render& render, Colour ink, Colour paper) {
  const ColourMode mode = render.options.colour_mode;
  TerminalShadow& shadow = render.shadow;

  Parameters reset;
  reset.Add(sequence::kResetParameter);
  if (ink != kDefaultColour) AddInk(reset, ink, mode);
  if (paper != kDefaultColour) AddPaper(reset, paper, mode);

  Parameters changes;
  if (shadow.colours_known) {
    if (IntensityToReset(render.options, shadow.ink, ink)) {
      changes.Add(sequence::kNormalIntensityParameter);
    }
    if (shadow.ink != ink) AddInk(changes, ink, mode);
    if (shadow.paper != paper) AddPaper(changes, paper, mode);
  }
  const bool use_changes = shadow.colours_known && changes.length <= reset.length;

  render.out.Put(sequence::kCsi);
  render.out.Put(use_changes ? changes.View() : reset.View());
  render.out.Put(sequence::kGraphicRenditionFinal);
  shadow.ink = ink;
  shadow.paper = paper;
  shadow.colours_known = true;
}

// Sets the paper of the cells an erase makes, and a plain ink where the one in
// force is not.
void SetColoursForErase(Render& render, const Cell& blank) {
  SetColours(render, EraseInk(render.shadow, blank), blank.paper);
}

}  // namespace keldra::renderer_parts
