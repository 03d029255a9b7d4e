// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Keldra Project Team
// Code page 437 glyphs as Unicode, and typed Unicode back to code page 437.
#pragma once

#include <cstddef>
#include <cstdint>

namespace keldra {

// The Unicode code point that shows the code page 437 glyph of `code`; the control
// codes 1-31 and 127 map to their glyphs (☺ ♪ ← ⌂ ...), 0 and 255 to spaces.
char32_t Cp437ToUnicode(std::uint8_t code);

// Writes the UTF-8 form of the glyph into `out` (at least 4 bytes); returns its length.
std::size_t EncodeGlyphUtf8(std::uint8_t code, char* out);

// The glyph of one code as the renderer sends it, looked up rather than worked
// out for every cell: its UTF-8 bytes, and whether it is a box piece, block or
// shape (U+2500 to U+25FF), which a terminal drawing ambiguous-width characters
// two cells wide breaks the frames with.
struct GlyphUtf8 {
  char bytes[3];
  std::uint8_t length;
  bool box_piece;
};
struct GlyphTable {
  GlyphUtf8 glyphs[256];
};
extern const GlyphTable kGlyphUtf8Table;

inline const GlyphUtf8& Utf8OfGlyph(std::uint8_t code) {
  return kGlyphUtf8Table.glyphs[code];
}

// Writes the UTF-8 form of the character that was typed to give `code`, the
// inverse of UnicodeToCp437 (so 255 is a no-break space, not a blank); a control
// code, which no typed character gives, stays itself. At least 4 bytes.
std::size_t EncodeTypedUtf8(std::uint8_t code, char* out);

// A plain printable ASCII stand-in for the glyph, for terminals that are not UTF-8:
// box pieces become + - |, shades #, letters with accents their base letter.
char Cp437ToAscii(std::uint8_t code);

// The character of the DEC line-drawing set (the VT100's graphics, as terminfo's
// acsc names them) that draws the box piece `code`, single and double lines
// alike: q the horizontal line, x the vertical, l k m j the corners, t u v w
// the tees, n the cross; 0 for every other code.
char DecLineDrawingOf(std::uint8_t code);

// The code page 437 code of a typed Unicode character, or -1 when it has none.
// Printable ASCII is itself; the glyphs of 127 to 255 map back to their codes (a
// no-break space to 255). Control characters, and the pictures that show the
// control codes 1 to 31 (☺ ♪ ←), give -1: a typed picture must not act as a key.
int UnicodeToCp437(char32_t code_point);

}  // namespace keldra
