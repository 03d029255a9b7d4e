// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Keldra Project Team
#include "console/terminal_caps.h"

#include <cmath>
#include <cstring>

namespace keldra {

namespace {

constexpr Colour kPcLightGrey = 7;
constexpr Colour kPcBlack = 0;

// Light blue, the darkest ink either scheme puts on black paper (the headings),
// as the PC shows it; the palettes' own light blues are lighter still.
constexpr RgbColour kPcLightBlue = {0x55, 0x55, 0xFF};
constexpr double kLeastContrast = 2.5;

constexpr int kTrueColourThreshold = 256;

bool Equals(const char* text, const char* wanted) {
  return text != nullptr && std::strcmp(text, wanted) == 0;
}

int HexDigit(std::uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// One component of rgb:R/G/B, 1 to 4 hex digits scaled to 0-255; ends at `stop`
// or at the end of the text. Returns false when it is not one.
bool ReadComponent(const std::uint8_t* text, std::size_t length, std::size_t& at, int& value) {
  long raw = 0;
  int digits = 0;
  while (at < length && HexDigit(text[at]) >= 0) {
    if (++digits > 4) return false;
    raw = raw * 16 + HexDigit(text[at]);
    ++at;
  }
  if (digits == 0) return false;
  const long full = (1L << (4 * digits)) - 1;
  value = static_cast<int>((raw * 255 + full / 2) / full);
  return true;
}

bool ReadRgb(const std::uint8_t* text, std::size_t length, RgbColour& rgb) {
  constexpr char kPrefix[] = "rgb:";
  constexpr std::size_t kPrefixLength = sizeof kPrefix - 1;
  if (length < kPrefixLength || std::memcmp(text, kPrefix, kPrefixLength) != 0) return false;
  std::size_t at = kPrefixLength;
  int* components[3] = {&rgb.red, &rgb.green, &rgb.blue};
  for (int i = 0; i < 3; ++i) {
    if (i > 0 && (at >= length || text[at++] != '/')) return false;
    if (!ReadComponent(text, length, at, *components[i])) return false;
  }
  return at == length;
}

double Linear(int component) {
  const double c = component / 255.0;
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

}  // namespace

ColourMode DecideColourMode(int terminfo_colours, const char* colour_term, const char* no_colour) {
  if (no_colour != nullptr && no_colour[0] != '\0') return ColourMode::None;
  if (Equals(colour_term, "truecolor") || Equals(colour_term, "24bit")) {
    return ColourMode::TrueColour;
  }
  if (terminfo_colours >= kTrueColourThreshold) return ColourMode::Ansi256;
  return ColourMode::Ansi16;
}

bool ShouldAskBackground(const char* terminal_type, ColourMode mode) {
  if (mode == ColourMode::None) return false;
  return terminal_type == nullptr || std::strncmp(terminal_type, "linux", 5) != 0;
}

BackgroundReply FindBackgroundReply(const std::uint8_t* bytes, std::size_t length) {
  constexpr char kIntroducer[] = "\x1b]11;";
  constexpr std::size_t kIntroducerLength = sizeof kIntroducer - 1;
  BackgroundReply reply;
  for (std::size_t start = 0; start + kIntroducerLength <= length; ++start) {
    if (std::memcmp(bytes + start, kIntroducer, kIntroducerLength) != 0) continue;
    const std::size_t text = start + kIntroducerLength;
    for (std::size_t i = text; i < length; ++i) {
      const bool bell = bytes[i] == 0x07;
      const bool string_terminator = bytes[i] == 0x1B && i + 1 < length && bytes[i + 1] == '\\';
      if (!bell && !string_terminator) continue;
      reply.found = true;
      reply.start = start;
      reply.end = i + (bell ? 1 : 2);
      reply.readable = ReadRgb(bytes + text, i - text, reply.rgb);
      return reply;
    }
    return reply;  // begun but not ended yet
  }
  return reply;
}

double RelativeLuminance(RgbColour rgb) {
  return 0.2126 * Linear(rgb.red) + 0.7152 * Linear(rgb.green) + 0.0722 * Linear(rgb.blue);
}

Background ClassifyBackground(RgbColour rgb) {
  if (rgb.red == 0 && rgb.green == 0 && rgb.blue == 0) return Background::Black;
  const double ink = RelativeLuminance(kPcLightBlue);
  const double paper = RelativeLuminance(rgb);
  if (paper >= ink) return Background::Light;
  return (ink + 0.05) / (paper + 0.05) >= kLeastContrast ? Background::Dark : Background::Light;
}

RenderOptions RenderOptionsFor(const TerminalCaps& caps) {
  RenderOptions options;
  options.utf8 = caps.utf8;
  options.colour_mode = caps.colour_mode;
  options.erase_in_paper = caps.erases_in_paper;
  options.black_paper_is_default = caps.background == Background::Dark;
  options.box_glyphs_as_ascii = caps.box_glyphs_wide;
  return options;
}

StartupColours StartupColoursFor(const TerminalCaps& caps) {
  if (caps.colour_mode == ColourMode::None || caps.background == Background::Dark ||
      caps.background == Background::Black) {
    return {};
  }
  return {kPcLightGrey, kPcBlack};
}

}  // namespace keldra
