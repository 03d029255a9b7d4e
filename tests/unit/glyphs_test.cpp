// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Keldra Project Team
// Code page 437 glyphs: Unicode, UTF-8, ASCII stand-ins and typed characters.
#include "console/glyphs.h"

#include "console/font_glyphs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>
#include <utility>

namespace keldra {
namespace {

struct GlyphCase {
  std::uint8_t code;
  char32_t unicode;
  char ascii;
};

class GlyphTableTest : public ::testing::TestWithParam<GlyphCase> {};

TEST_P(GlyphTableTest, ShowsTheCodePage437Glyph) {
  const GlyphCase& c = GetParam();
  EXPECT_EQ(Cp437ToUnicode(c.code), c.unicode);
  EXPECT_EQ(Cp437ToAscii(c.code), c.ascii);
}

INSTANTIATE_TEST_SUITE_P(
    Codes, GlyphTableTest,
    ::testing::Values(
        // The pictures of the control codes.
        GlyphCase{0x00, U' ', ' '}, GlyphCase{0x01, U'☺', 'o'}, GlyphCase{0x07, U'•', '*'},
        GlyphCase{0x08, U'◘', '#'}, GlyphCase{0x09, U'○', 'o'}, GlyphCase{0x0A, U'◙', '#'},
        GlyphCase{0x0D, U'♪', '?'}, GlyphCase{0x10, U'►', '>'}, GlyphCase{0x11, U'◄', '<'},
        GlyphCase{0x1B, U'←', '<'}, GlyphCase{0x1C, U'∟', 'L'}, GlyphCase{0x1F, U'▼', 'v'},
        GlyphCase{0x7F, U'⌂', '^'},
        // ASCII is itself.
        GlyphCase{' ', U' ', ' '}, GlyphCase{'A', U'A', 'A'}, GlyphCase{'~', U'~', '~'},
        GlyphCase{'\\', U'\\', '\\'},
        // Letters, symbols, box pieces, shades and the last code.
        GlyphCase{0x80, U'Ç', 'C'}, GlyphCase{0x81, U'ü', 'u'}, GlyphCase{0x9C, U'£', 'L'},
        GlyphCase{0xA5, U'Ñ', 'N'}, GlyphCase{0xA8, U'¿', '?'}, GlyphCase{0xB0, U'░', '#'},
        GlyphCase{0xB3, U'│', '|'}, GlyphCase{0xBA, U'║', '|'}, GlyphCase{0xBB, U'╗', '+'},
        GlyphCase{0xBC, U'╝', '+'}, GlyphCase{0xBF, U'┐', '+'}, GlyphCase{0xC0, U'└', '+'},
        GlyphCase{0xC4, U'─', '-'}, GlyphCase{0xC8, U'╚', '+'}, GlyphCase{0xC9, U'╔', '+'},
        GlyphCase{0xCD, U'═', '='}, GlyphCase{0xD9, U'┘', '+'}, GlyphCase{0xDA, U'┌', '+'},
        GlyphCase{0xDB, U'█', '#'}, GlyphCase{0xE1, U'ß', 'B'}, GlyphCase{0xE6, U'µ', 'u'},
        GlyphCase{0xF8, U'°', 'o'}, GlyphCase{0xFE, U'■', '#'}, GlyphCase{0xFF, U' ', ' '}),
    // Code01, CodeC9, ...: the code point in hexadecimal.
    [](const ::testing::TestParamInfo<GlyphCase>& param) {
      static const char kHex[] = "0123456789ABCDEF";
      return std::string("Code") + kHex[param.param.code >> 4] + kHex[param.param.code & 0xF];
    });

// The UTF-8 of a code point, written out independently of the code under test.
std::string Utf8(char32_t u) {
  std::string s;
  if (u < 0x80) {
    s += static_cast<char>(u);
  } else if (u < 0x800) {
    s += static_cast<char>(0xC0 | (u >> 6));
    s += static_cast<char>(0x80 | (u & 0x3F));
  } else {
    s += static_cast<char>(0xE0 | (u >> 12));
    s += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (u & 0x3F));
  }
  return s;
}

TEST(EncodeGlyphUtf8, KnownEncodings) {
  char out[4];
  EXPECT_EQ(std::string(out, EncodeGlyphUtf8(0x1B, out)), "\xE2\x86\x90");  // ←
  EXPECT_EQ(std::string(out, EncodeGlyphUtf8(0xCD, out)), "\xE2\x95\x90");  // ═
  EXPECT_EQ(std::string(out, EncodeGlyphUtf8(0x82, out)), "\xC3\xA9");      // é
  EXPECT_EQ(std::string(out, EncodeGlyphUtf8('z', out)), "z");
}

// No code may reach the terminal as a control byte, raw or hidden in UTF-8.
TEST(EncodeGlyphUtf8, EveryCodeIsOnePrintableCharacter) {
  for (int code = 0; code < 256; ++code) {
    char out[4] = {};
    const std::size_t length = EncodeGlyphUtf8(static_cast<std::uint8_t>(code), out);
    const char32_t u = Cp437ToUnicode(static_cast<std::uint8_t>(code));
    EXPECT_EQ(std::string(out, length), Utf8(u)) << code;
    EXPECT_GE(u, 0x20u) << code;
    EXPECT_FALSE(u >= 0x7F && u < 0xA0) << code;
  }
}

TEST(Cp437ToAscii, EveryStandInIsPrintableAscii) {
  for (int code = 0; code < 256; ++code) {
    const char c = Cp437ToAscii(static_cast<std::uint8_t>(code));
    EXPECT_GE(c, 0x20) << code;
    EXPECT_LE(c, 0x7E) << code;
  }
}

// Every box piece has its DEC line-drawing piece by the sides it joins, double
// lines as single; nothing else has one.
TEST(DecLineDrawingOf, EveryBoxPieceBySidesItJoins) {
  const std::pair<std::uint8_t, char> pieces[] = {
      {0xC9, 'l'}, {0xBB, 'k'}, {0xC8, 'm'}, {0xBC, 'j'}, {0xCD, 'q'}, {0xBA, 'x'},
      {0xDA, 'l'}, {0xBF, 'k'}, {0xC0, 'm'}, {0xD9, 'j'}, {0xC4, 'q'}, {0xB3, 'x'},
      {0xC3, 't'}, {0xB4, 'u'}, {0xC1, 'v'}, {0xC2, 'w'}, {0xC5, 'n'}, {0xCE, 'n'},
      {0xD5, 'l'}, {0xB7, 'k'}, {0xD3, 'm'}, {0xBE, 'j'}, {0xCC, 't'}, {0xB9, 'u'},
      {0xCA, 'v'}, {0xCB, 'w'}, {0xD8, 'n'}, {0xD7, 'n'},
  };
  for (const auto& [code, piece] : pieces) EXPECT_EQ(DecLineDrawingOf(code), piece) << int{code};
  for (const std::uint8_t code : {0x11, 0xB2, 0xDB, 0x41, 0x82, 0x00, 0xFF}) {
    EXPECT_EQ(DecLineDrawingOf(code), 0) << int{code};
  }
}

// A console font's Unicode map as console-setup's Lat15 fonts have it: the
// frames' lines (═ drawn as ─ by the font's own choice), ◀ but not ◄, no ►
// nor ▶. What it lacks goes as the near glyph it has, or as the stand-in.
TEST(FontGlyphsFrom, WhatTheFontLacksGoesAsANearGlyphOrTheStandIn) {
  std::vector<std::uint16_t> map;
  for (std::uint16_t c = 0x20; c < 0x7F; ++c) map.push_back(c);
  for (const std::uint16_t c : {0x2550, 0x2551, 0x2554, 0x2557, 0x255A, 0x255D, 0x2500, 0x2518,
                                0x25C0, 0x00E9, 0x2500}) {
    map.push_back(c);
  }
  const FontGlyphs glyphs = FontGlyphsFrom(map.data(), map.size());
  EXPECT_TRUE(glyphs.known);
  EXPECT_EQ(glyphs.by_code[0xCD], FontGlyph::AsItself);  // ═
  EXPECT_EQ(glyphs.by_code[0xD9], FontGlyph::AsItself);  // ┘
  EXPECT_EQ(glyphs.by_code[0x82], FontGlyph::AsItself);  // é
  EXPECT_EQ(glyphs.by_code[static_cast<int>('A')], FontGlyph::AsItself);
  EXPECT_EQ(glyphs.by_code[0x11], FontGlyph::AsNearGlyph);     // ◄ as ◀
  EXPECT_EQ(glyphs.by_code[0x10], FontGlyph::AsAsciiStandIn);  // ►, and no ▶ either
  EXPECT_EQ(glyphs.by_code[0xB1], FontGlyph::AsAsciiStandIn);  // ▒
  char near[4];
  ASSERT_EQ(NearGlyphUtf8(0x11, near), 3u);
  EXPECT_EQ(std::string(near, 3), "\xE2\x97\x80");
  EXPECT_EQ(NearGlyphUtf8('A', near), 0u);
  // Not a console: nothing known, every glyph as itself.
  EXPECT_FALSE(ReadConsoleFontGlyphs(-1).known);
}

TEST(Cp437ToAscii, ContinuePromptReadsInAscii) {
  const std::uint8_t prompt[] = {'[', 0x11, 0xC4, 0xD9, ']'};
  std::string text;
  for (std::uint8_t code : prompt) text += Cp437ToAscii(code);
  EXPECT_EQ(text, "[<-+]");
}

TEST(UnicodeToCp437, EveryGlyphFrom127UpMapsBack) {
  for (int code = 127; code < 255; ++code) {
    EXPECT_EQ(UnicodeToCp437(Cp437ToUnicode(static_cast<std::uint8_t>(code))), code) << code;
  }
}

// Whatever can be typed comes back as the same character: a report file name
// typed on the terminal is that name in the folder.
TEST(EncodeTypedUtf8, SpellsBackEveryTypedCharacter) {
  int typeable = 0;
  for (char32_t u = 0; u < 0x3000; ++u) {
    const int code = UnicodeToCp437(u);
    if (code < 0) continue;
    ++typeable;
    char out[4] = {};
    EXPECT_EQ(std::string(out, EncodeTypedUtf8(static_cast<std::uint8_t>(code), out)), Utf8(u))
        << static_cast<unsigned>(u);
  }
  EXPECT_EQ(typeable, 256 - 32);  // every code from the space up has its character
}

TEST(UnicodeToCp437, TypedCharacters) {
  EXPECT_EQ(UnicodeToCp437(U'a'), 'a');
  EXPECT_EQ(UnicodeToCp437(U' '), ' ');
  EXPECT_EQ(UnicodeToCp437(U'~'), '~');
  EXPECT_EQ(UnicodeToCp437(U'é'), 0x82);
  EXPECT_EQ(UnicodeToCp437(U'ÿ'), 0x98);
  EXPECT_EQ(UnicodeToCp437(U'\u00A0'), 0xFF);
  EXPECT_EQ(UnicodeToCp437(U'€'), -1);
  EXPECT_EQ(UnicodeToCp437(U'Ω'), 0xEA);
  EXPECT_EQ(UnicodeToCp437(U'\U0001F600'), -1);
  // Control characters are keys, not glyphs; nor are the pictures of them, so a
  // typed smiley never acts as Ctrl-A.
  EXPECT_EQ(UnicodeToCp437(U'\r'), -1);
  EXPECT_EQ(UnicodeToCp437(U'\x1b'), -1);
  EXPECT_EQ(UnicodeToCp437(U'\0'), -1);
  EXPECT_EQ(UnicodeToCp437(U'☺'), -1);
  EXPECT_EQ(UnicodeToCp437(U'←'), -1);
  // Latin-1 characters the code page lacks, and the C1 controls.
  EXPECT_EQ(UnicodeToCp437(U'\u0080'), -1);
  EXPECT_EQ(UnicodeToCp437(U'Ã'), -1);
}

}  // namespace
}  // namespace keldra
