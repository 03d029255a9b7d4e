// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Keldra Project Team
// Code page 437 glyphs: Unicode, UTF-8, ASCII stand-ins and typed characters.
#include "base/code_page_437.h"

#include "terminal/font_glyphs.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <cctype>
#include <clocale>
#include <iterator>
#include <set>
#include <string>
#include <vector>
#include <utility>

namespace keldra {
namespace {

// Code page 437 as the C library's iconv reads it: the Unicode of `code`, or
// 0 when the converter is missing. It knows no pictures for the control codes.
char32_t Cp437FromIconv(std::uint8_t code) {
  const iconv_t converter = iconv_open("UTF-32LE", "CP437");
  if (converter == reinterpret_cast<iconv_t>(-1)) return 0;
  char in[1] = {static_cast<char>(code)};
  unsigned char out[4] = {};
  char* in_at = in;
  char* out_at = reinterpret_cast<char*>(out);
  std::size_t in_left = sizeof in;
  std::size_t out_left = sizeof out;
  const std::size_t done = iconv(converter, &in_at, &in_left, &out_at, &out_left);
  iconv_close(converter);
  if (done == static_cast<std::size_t>(-1) || out_left != 0) return 0;
  return static_cast<char32_t>(out[0] | out[1] << 8 | out[2] << 16 | out[3] << 24);
}

// The C library's transliteration of a code page 437 glyph into ASCII ("e" for
// é, "ss" for ß, "?" where it knows none), in the C.UTF-8 locale; empty when it
// cannot be asked.
std::string TransliteratedToAscii(std::uint8_t code) {
  const std::string previous = std::setlocale(LC_CTYPE, nullptr);
  if (std::setlocale(LC_CTYPE, "C.UTF-8") == nullptr) return "";
  std::string text;
  const iconv_t converter = iconv_open("ASCII//TRANSLIT", "CP437");
  if (converter != reinterpret_cast<iconv_t>(-1)) {
    char in[1] = {static_cast<char>(code)};
    char out[8] = {};
    char* in_at = in;
    char* out_at = out;
    std::size_t in_left = sizeof in;
    std::size_t out_left = sizeof out;
    if (iconv(converter, &in_at, &in_left, &out_at, &out_left) != static_cast<std::size_t>(-1)) {
      text.assign(out, sizeof out - out_left);
    }
    iconv_close(converter);
  }
  std::setlocale(LC_CTYPE, previous.c_str());
  return text;
}

// The pictures the PC shows for the control codes 0 to 31 (0 a blank), which no
// character set converter gives.
constexpr char32_t kControlPictures[] = U" ☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼";
static_assert(std::size(kControlPictures) == 33);

constexpr std::uint8_t kDeleteCode = 0x7F;
constexpr std::uint8_t kLastCode = 0xFF;

// The code's glyph is the code page's: the control pictures, ASCII as itself,
// the house for 127, the upper half as the C library's CP437 converter reads it
// (the letters, the box pieces the frames use, the shades, the Greek), and 255
// a plain blank.
TEST(Cp437ToUnicode, ShowsTheCodePage437Glyph) {
  for (int code = 0; code < 32; ++code) {
    EXPECT_EQ(Cp437ToUnicode(static_cast<std::uint8_t>(code)), kControlPictures[code]) << code;
  }
  for (int code = 0x20; code < kDeleteCode; ++code) {
    EXPECT_EQ(Cp437ToUnicode(static_cast<std::uint8_t>(code)), static_cast<char32_t>(code)) << code;
  }
  EXPECT_EQ(Cp437ToUnicode(kDeleteCode), U'⌂');
  ASSERT_EQ(Cp437FromIconv(0xC9), U'╔') << "the C library's CP437 converter";
  for (int code = 0x80; code < kLastCode; ++code) {
    EXPECT_EQ(Cp437ToUnicode(static_cast<std::uint8_t>(code)),
              Cp437FromIconv(static_cast<std::uint8_t>(code)))
        << code;
  }
  EXPECT_EQ(Cp437ToUnicode(kLastCode), U' ');
}

// No two codes look alike, but for the three blanks (0, the space and 255).
TEST(Cp437ToUnicode, EveryGlyphButTheBlanksIsItsCodesAlone) {
  std::set<char32_t> glyphs;
  for (int code = 0; code < 256; ++code)
    glyphs.insert(Cp437ToUnicode(static_cast<std::uint8_t>(code)));
  EXPECT_EQ(glyphs.size(), 256u - 2);
}

// What a stand-in is made from: a glyph's shape.
bool IsBoxPiece(char32_t u) {
  return u >= U'\u2500' && u <= U'\u257F';
}
bool IsBlockOrShade(char32_t u) {
  return (u >= U'\u2580' && u <= U'\u259F') || u == U'■';
}
// The arrows and triangles and the ASCII pointer in their direction, or 0.
char Pointer(char32_t u) {
  switch (u) {
    case U'↑':
    case U'▲':
      return '^';
    case U'↓':
    case U'▼':
      return 'v';
    case U'→':
    case U'►':
      return '>';
    case U'←':
    case U'◄':
      return '<';
    default:
      return 0;
  }
}

// Box pieces become - and = across, | down and + at every corner, tee and
// cross; blocks and shades #; arrows and triangles their pointer; ASCII stays
// itself; and every letter or digit the C library transliterates a glyph to
// (é e, Ñ N, µ u, ² 2) is its stand-in. Blanks stay blanks.
TEST(Cp437ToAscii, EveryStandInFollowsTheGlyphsShape) {
  ASSERT_EQ(TransliteratedToAscii(0x82), "e") << "the C library's transliteration in C.UTF-8";
  for (int code = 0; code < 256; ++code) {
    const auto byte = static_cast<std::uint8_t>(code);
    const char32_t u = Cp437ToUnicode(byte);
    const char c = Cp437ToAscii(byte);
    if (u == U'─') {
      EXPECT_EQ(c, '-') << code;
    } else if (u == U'═') {
      EXPECT_EQ(c, '=') << code;
    } else if (u == U'│' || u == U'║') {
      EXPECT_EQ(c, '|') << code;
    } else if (IsBoxPiece(u)) {
      EXPECT_EQ(c, '+') << code;
    } else if (IsBlockOrShade(u)) {
      EXPECT_EQ(c, '#') << code;
    } else if (Pointer(u) != 0) {
      EXPECT_EQ(c, Pointer(u)) << code;
    } else if (u < 0x7F) {
      EXPECT_EQ(c, static_cast<char>(u)) << code;
    } else if (const std::string ascii = TransliteratedToAscii(byte);
               ascii.size() == 1 && std::isalnum(static_cast<unsigned char>(ascii[0]))) {
      EXPECT_EQ(c, ascii[0]) << code;
    }
  }
  EXPECT_EQ(Cp437ToAscii(kDeleteCode), '^');  // the house
  EXPECT_EQ(Cp437ToAscii(kLastCode), ' ');
}

// Glyphs with no rule of shape take the ASCII that looks most like them, and
// what looks like nothing a question mark.
TEST(Cp437ToAscii, GlyphsWithoutAShapeTakeALookalike) {
  const std::pair<char32_t, char> kLookalikes[] = {
      {U'☺', 'o'}, {U'•', '*'}, {U'◘', '#'}, {U'○', 'o'}, {U'◙', '#'}, {U'♪', '?'},
      {U'∟', 'L'}, {U'£', 'L'}, {U'¿', '?'}, {U'ß', 'B'}, {U'°', 'o'}};
  for (const auto& [glyph, stand_in] : kLookalikes) {
    const int code = [&] {
      for (int c = 0; c < 256; ++c) {
        if (Cp437ToUnicode(static_cast<std::uint8_t>(c)) == glyph) return c;
      }
      return -1;
    }();
    ASSERT_GE(code, 0) << static_cast<unsigned>(glyph);
    EXPECT_EQ(Cp437ToAscii(static_cast<std::uint8_t>(code)), stand_in) << code;
  }
}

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

// The round trip: every glyph from the space up is typed as its own code, and
// no picture of a control code is a key.
TEST(UnicodeToCp437, EveryGlyphFromTheSpaceUpMapsBack) {
  for (int code = 0x20; code < kLastCode; ++code) {
    EXPECT_EQ(UnicodeToCp437(Cp437ToUnicode(static_cast<std::uint8_t>(code))), code) << code;
  }
  for (int code = 1; code < 0x20; ++code) {
    EXPECT_EQ(UnicodeToCp437(Cp437ToUnicode(static_cast<std::uint8_t>(code))), -1) << code;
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
