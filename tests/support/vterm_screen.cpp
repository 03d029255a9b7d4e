// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Keldra Project Team
#include "tests/support/vterm_screen.h"

#include <vterm.h>

#include <cstdint>
#include <utility>

namespace keldra::testing {

// Feeds bytes to an in-memory libvterm and reads its screen back as row text and PC colour
// numbers. The VtermScreen constructor sets up decoding, the screen layer and the low palette;
// then Feed changes the screen, and Row and Colours read it cell by cell without keeping a copy. A
// cell's colour goes through PcColourOf, which reorders an ANSI index or has libvterm resolve the
// colour to RGB and takes the nearest entry of this table. The class counts columns and rows from
// 1, libvterm from 0.
const std::array<Rgb, 16> kPcRgb = {{{0x00, 0x00, 0x00},
                                     {0x00, 0x00, 0xAA},
                                     {0x00, 0xAA, 0x00},
                                     {0x00, 0xAA, 0xAA},
                                     {0xAA, 0x00, 0x00},
                                     {0xAA, 0x00, 0xAA},
                                     {0xAA, 0x55, 0x00},
                                     {0xAA, 0xAA, 0xAA},
                                     {0x55, 0x55, 0x55},
                                     {0x55, 0x55, 0xFF},
                                     {0x55, 0xFF, 0x55},
                                     {0x55, 0xFF, 0xFF},
                                     {0xFF, 0x55, 0x55},
                                     {0xFF, 0x55, 0xFF},
                                     {0xFF, 0xFF, 0x55},
                                     {0xFF, 0xFF, 0xFF}}};

// The constructor installs entry n as libvterm's index n, so the order must stay ANSI.
const std::array<Rgb, 16> kXtermPalette = {{{0x00, 0x00, 0x00},
                                            {0xcd, 0x00, 0x00},
                                            {0x00, 0xcd, 0x00},
                                            {0xcd, 0xcd, 0x00},
                                            {0x00, 0x00, 0xee},
                                            {0xcd, 0x00, 0xcd},
                                            {0x00, 0xcd, 0xcd},
                                            {0xe5, 0xe5, 0xe5},
                                            {0x7f, 0x7f, 0x7f},
                                            {0xff, 0x00, 0x00},
                                            {0x00, 0xff, 0x00},
                                            {0xff, 0xff, 0x00},
                                            {0x5c, 0x5c, 0xff},
                                            {0xff, 0x00, 0xff},
                                            {0x00, 0xff, 0xff},
                                            {0xff, 0xff, 0xff}}};

namespace {

// ANSI orders the low colours red-green-blue, the PC blue-green-red.
int PcColourFromAnsi(int index) {
  static constexpr std::array<int, 8> kPcOfAnsi = {0, 4, 2, 6, 1, 5, 3, 7};
  // Bit 3 is brightness and is kept; the rest goes through the table. ANSI 12 (bright blue)
  // becomes 8 | 1 = 9.
  return (index & 8) | kPcOfAnsi[index & 7];
}

int PcColourFromRgb(int red, int green, int blue) {
  int best = 0;
  long best_distance = -1;
  for (int colour = 0; colour < 16; ++colour) {
    const long dr = red - kPcRgb[colour].red;
    const long dg = green - kPcRgb[colour].green;
    const long db = blue - kPcRgb[colour].blue;
    const long distance = dr * dr + dg * dg + db * db;
    // -1 marks that nothing has been measured yet. A grey of 0x808080 is 5292 from colour 7 and
    // 5547 from colour 8, so it becomes 7; on a tie the lower number stays.
    if (best_distance < 0 || distance < best_distance) {
      best = colour;
      best_distance = distance;
    }
  }
  return best;
}

}  // namespace

int PcColourOf(const VTermScreen* screen, VTermColor colour, bool paper) {
  if (paper ? VTERM_COLOR_IS_DEFAULT_BG(&colour) : VTERM_COLOR_IS_DEFAULT_FG(&colour)) return -1;
  // Matching these by shade would go wrong: index 7 is 0xe5e5e5 in the palette, nearer to PC 15
  // than to PC 7.
  if (VTERM_COLOR_IS_INDEXED(&colour) && colour.indexed.idx < 16) {
    return PcColourFromAnsi(colour.indexed.idx);
  }
  // Rewrites `colour` in place, which is why it is taken by value. The RGB fields share storage
  // with the index, so they mean nothing until this has run.
  vterm_screen_convert_color_to_rgb(screen, &colour);
  return PcColourFromRgb(colour.rgb.red, colour.rgb.green, colour.rgb.blue);
}

// Each branch takes the shortest form that holds the value, six bits to each byte after the first.
// U+2500 takes the third branch and gives E2 94 80.
std::string Utf8(char32_t c) {
  std::string out;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

struct VtermScreen::Impl {
  VTerm* vterm = nullptr;
  // Borrowed from `vterm` and freed with it.
  VTermScreen* screen = nullptr;
};

VtermScreen::VtermScreen(int columns, int rows) : impl_(new Impl), columns_(columns), rows_(rows) {
  // libvterm takes rows first, the reverse of this class's order.
  impl_->vterm = vterm_new(rows, columns);
  vterm_set_utf8(impl_->vterm, 1);
  impl_->screen = vterm_obtain_screen(impl_->vterm);
  vterm_screen_reset(impl_->screen, 1);
  VTermState* state = vterm_obtain_state(impl_->vterm);
  // Indices from 16 up keep libvterm's own values, which PcColourOf gets through the conversion to
  // RGB.
  for (int index = 0; index < 16; ++index) {
    VTermColor colour;
    vterm_color_rgb(&colour, static_cast<std::uint8_t>(kXtermPalette[index].red),
                    static_cast<std::uint8_t>(kXtermPalette[index].green),
                    static_cast<std::uint8_t>(kXtermPalette[index].blue));
    vterm_state_set_palette_color(state, index, &colour);
  }
}

VtermScreen::~VtermScreen() {
  // Must come before the delete, as the pointer lives in impl_.
  vterm_free(impl_->vterm);
  delete impl_;
}

void VtermScreen::Feed(std::string_view bytes) {
  vterm_input_write(impl_->vterm, bytes.data(), bytes.size());
}

std::string VtermScreen::Row(int row) const {
  std::string text;
  for (int column = 1; column <= columns_; ++column) {
    VTermScreenCell cell{};
    vterm_screen_get_cell(impl_->screen, VTermPos{row - 1, column - 1}, &cell);
    // An erased cell holds 0 and is written as a blank, so later text keeps its column. Offsets in
    // the result count bytes, not columns: each '─' takes three.
    text += Utf8(cell.chars[0] == 0 ? U' ' : static_cast<char32_t>(cell.chars[0]));
  }
  return text;
}

CellColours VtermScreen::Colours(int column, int row) const {
  VTermScreenCell cell{};
  vterm_screen_get_cell(impl_->screen, VTermPos{row - 1, column - 1}, &cell);
  CellColours colours{PcColourOf(impl_->screen, cell.fg, false),
                      PcColourOf(impl_->screen, cell.bg, true)};
  // Swapped after the mapping, so a default moves too: default ink on blue paper, {-1, 1}, reads
  // as {1, -1} when reversed.
  if (cell.attrs.reverse) std::swap(colours.ink, colours.paper);
  return colours;
}

}  // namespace keldra::testing
