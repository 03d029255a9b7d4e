// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Keldra Project Team
#include "terminal/font_glyphs.h"

#include <sys/ioctl.h>

#include <algorithm>
#include <iterator>

#include "base/code_page_437.h"

#if defined(__linux__)
#include <linux/kd.h>
#endif

namespace keldra {

namespace {

// Glyphs that most console fonts lack beside one they have: console-setup's
// fonts have the triangles ◀ and ▶ where code page 437 has the pointers ◄ and ►.
struct NearGlyph {
  char32_t glyph;
  char32_t near;
};

constexpr NearGlyph kNearGlyphs[] = {
    {U'\u25C4', U'\u25C0'},  // ◄ as ◀
    {U'\u25BA', U'\u25B6'},  // ► as ▶
};

char32_t NearOf(char32_t glyph) {
  for (const NearGlyph& near : kNearGlyphs) {
    if (near.glyph == glyph) return near.near;
  }
  return 0;
}

std::size_t EncodeUtf8(char32_t code_point, char* out) {
  if (code_point < 0x80) {
    out[0] = static_cast<char>(code_point);
    return 1;
  }
  if (code_point < 0x800) {
    out[0] = static_cast<char>(0xC0 | (code_point >> 6));
    out[1] = static_cast<char>(0x80 | (code_point & 0x3F));
    return 2;
  }
  out[0] = static_cast<char>(0xE0 | (code_point >> 12));
  out[1] = static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
  out[2] = static_cast<char>(0x80 | (code_point & 0x3F));
  return 3;
}

// The map's code points as a set: one bit each of the Basic Multilingual Plane.
struct CodePointSet {
  std::uint64_t words[0x10000 / 64] = {};

  void Add(std::uint16_t code_point) { words[code_point / 64] |= 1ull << (code_point % 64); }
  bool Has(char32_t code_point) const {
    return code_point < 0x10000 && (words[code_point / 64] >> (code_point % 64) & 1) != 0;
  }
};

CodePointSet font_code_points;  // 8 KB: static, not on a small stack

}  // namespace

std::size_t NearGlyphUtf8(std::uint8_t code, char* out) {
  const char32_t near = NearOf(Cp437ToUnicode(code));
  return near == 0 ? 0 : EncodeUtf8(near, out);
}

FontGlyphs FontGlyphsFrom(const std::uint16_t* code_points, std::size_t count) {
  CodePointSet& set = font_code_points;
  set = CodePointSet{};
  for (std::size_t i = 0; i < count; ++i) set.Add(code_points[i]);
  FontGlyphs glyphs;
  glyphs.known = true;
  for (int code = 0; code < 256; ++code) {
    const char32_t glyph = Cp437ToUnicode(static_cast<std::uint8_t>(code));
    // The blank and printable ASCII every console font has; the rest is looked up.
    if (glyph < 0x7F || set.Has(glyph)) continue;
    const char32_t near = NearOf(glyph);
    glyphs.by_code[code] = near != 0 && set.Has(near) ? FontGlyph::AsNearGlyph
                                                       : FontGlyph::AsAsciiStandIn;
  }
  return glyphs;
}

FontGlyphs ReadConsoleFontGlyphs(int fd) {
#if defined(__linux__) && defined(GIO_UNIMAP)
  char keyboard_type = 0;
  // Only a virtual console has a keyboard type.
  if (ioctl(fd, KDGKBTYPE, &keyboard_type) != 0) return {};
  // A font maps at most 512 glyphs, a few code points each; console-setup's
  // largest maps under 2,000.
  static unipair pairs[4096];
  unimapdesc map{static_cast<unsigned short>(std::size(pairs)), pairs};
  if (ioctl(fd, GIO_UNIMAP, &map) != 0) return {};
  static std::uint16_t code_points[std::size(pairs)];
  const std::size_t count = std::min<std::size_t>(map.entry_ct, std::size(pairs));
  for (std::size_t i = 0; i < count; ++i) code_points[i] = pairs[i].unicode;
  return FontGlyphsFrom(code_points, count);
#else
  (void)fd;
  return {};
#endif
}

}  // namespace keldra
