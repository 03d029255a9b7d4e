// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Keldra Project Team
// The glyphs a Linux virtual console's loaded font lacks, told from the
// console's Unicode map, and what is sent in their place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace keldra {

// How the renderer sends each code page 437 glyph to a console whose font is
// known: as itself, as a near glyph the font has (◄ as ◀, ► as ▶), or as its
// ASCII stand-in, never as one the console would show as its replacement glyph.
enum class FontGlyph : std::uint8_t { AsItself, AsNearGlyph, AsAsciiStandIn };

struct FontGlyphs {
  bool known = false;  // false: every glyph as itself
  FontGlyph by_code[256] = {};

  // The table as one block: compared member by member it costs a few
  // instructions a glyph, on every answer to the start-up questions.
  bool operator==(const FontGlyphs& other) const {
    return known == other.known && std::memcmp(by_code, other.by_code, sizeof by_code) == 0;
  }
};

// The near glyph sent for `code` under FontGlyph::AsNearGlyph, in UTF-8
// (`out` at least 4 bytes); its length, 0 where there is none.
std::size_t NearGlyphUtf8(std::uint8_t code, char* out);

// The font's glyphs from the code points its Unicode map holds (`count` of
// them, in any order, repeats allowed).
FontGlyphs FontGlyphsFrom(const std::uint16_t* code_points, std::size_t count);

// Reads the Unicode map of the virtual console `fd`; not known where `fd` is no
// virtual console or the map cannot be read whole.
FontGlyphs ReadConsoleFontGlyphs(int fd);

}  // namespace keldra
