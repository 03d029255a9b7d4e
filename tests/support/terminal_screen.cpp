// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Keldra Project Team
// The libvterm side of TerminalScreen.
#include "tests/support/terminal_screen.h"

#include <vterm.h>

namespace keldra::testing {

// Runs terminal output through an emulator and turns the colours it shows back into PC colour
// numbers. A factory picks the emulator, and the libvterm one is built here: bytes fed in change
// libvterm's own state, and cells, colours and cursor are read from that state on request.
// Callbacks bring replies and cursor visibility back into the object while bytes are being fed.
// Colours leave as default, indexed or RGB values, and a separate step maps those to PC numbers,
// so the mapping does not depend on which emulator made them.
std::unique_ptr<TerminalScreen> MakeXtermJsScreen(int columns, int rows);  // xterm_screen.cpp

namespace {

// The default test comes first because libvterm marks a default as a flag on a colour that also
// has an indexed or RGB form; tested later, it would pass for an ordinary colour. `foreground`
// picks which of the two flags counts.
ScreenColour FromVterm(const VTermColor& colour, bool foreground) {
  ScreenColour out;
  if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&colour) : VTERM_COLOR_IS_DEFAULT_BG(&colour)) {
    return out;
  }
  if (VTERM_COLOR_IS_INDEXED(&colour)) {
    out.kind = ScreenColour::Kind::Indexed;
    out.index = colour.indexed.idx;
  } else {
    out.kind = ScreenColour::Kind::Rgb;
    out.rgb = (std::uint32_t{colour.rgb.red} << 16) | (std::uint32_t{colour.rgb.green} << 8) |
              colour.rgb.blue;
  }
  return out;
}

class LibvtermScreen final : public TerminalScreen {
 public:
  // libvterm takes rows before columns, the reverse of this class. The UTF-8 mode is set before
  // the reset, which chooses the character decoding from it, and the callbacks are in place by
  // then too, so properties set by the reset are heard.
  LibvtermScreen(int columns, int rows, bool utf8) : vt_(vterm_new(rows, columns)) {
    vterm_set_utf8(vt_, utf8 ? 1 : 0);
    vterm_output_set_callback(vt_, &LibvtermScreen::OnOutput, this);
    screen_ = vterm_obtain_screen(vt_);
    state_ = vterm_obtain_state(vt_);
    callbacks_.settermprop = &LibvtermScreen::OnTermProp;
    vterm_screen_set_callbacks(screen_, &callbacks_, this);
    vterm_screen_reset(screen_, 1);
  }
  ~LibvtermScreen() override { vterm_free(vt_); }
  LibvtermScreen(const LibvtermScreen&) = delete;
  LibvtermScreen& operator=(const LibvtermScreen&) = delete;

  void Feed(std::string_view bytes) override { vterm_input_write(vt_, bytes.data(), bytes.size()); }

  void Resize(int columns, int rows) override { vterm_set_size(vt_, rows, columns); }

  // The size is asked of libvterm on each call, so the bounds follow a Resize. A position outside
  // them gives a blank cell in default colours. An erased cell has 0 as its first character and
  // keeps the blank glyph; of a character with combining marks only the first code point is read.
  ScreenCell CellAt(int column, int row) const override {
    ScreenCell out;
    int rows = 0;
    int columns = 0;
    vterm_get_size(vt_, &rows, &columns);
    if (column < 1 || column > columns || row < 1 || row > rows) return out;
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell);
    if (cell.chars[0] != 0) out.glyph = static_cast<char32_t>(cell.chars[0]);
    out.ink = FromVterm(cell.fg, true);
    out.paper = FromVterm(cell.bg, false);
    out.bold = cell.attrs.bold != 0;
    out.reverse = cell.attrs.reverse != 0;
    return out;
  }

  // libvterm counts from 0 and this class from 1: its row 0, column 0 comes back as {1, 1}, column
  // first.
  std::pair<int, int> Cursor() const override {
    VTermPos position{};
    vterm_state_get_cursorpos(state_, &position);
    return {position.col + 1, position.row + 1};
  }

  bool CursorVisible() const override { return cursor_visible_; }

 private:
  // A plain C callback, so it is static and finds its object through the `user` pointer given at
  // set-up.
  static void OnOutput(const char* bytes, std::size_t length, void* user) {
    static_cast<LibvtermScreen*>(user)->Reply({bytes, length});
  }

  static int OnTermProp(VTermProp prop, VTermValue* value, void* user) {
    if (prop == VTERM_PROP_CURSORVISIBLE) {
      static_cast<LibvtermScreen*>(user)->cursor_visible_ = value->boolean;
    }
    return 1;
  }

  VTerm* vt_;
  VTermScreen* screen_ = nullptr;
  VTermState* state_ = nullptr;
  // libvterm keeps a pointer to this table instead of copying it, so it must live as long as the
  // terminal. That pointer and the registered `this` are why the object cannot be copied.
  VTermScreenCallbacks callbacks_{};
  bool cursor_visible_ = true;
};

}  // namespace

const char* EmulatorName(Emulator emulator) {
  return emulator == Emulator::Libvterm ? "libvterm" : "xterm.js";
}

// Needs an index of at least 16, since a lower one would give a negative cube offset. Index 25 is
// offset 9: red 0, green 9 / 6 = 1, blue 9 % 6 = 3, so 0x005FAF. Greys run from 8 at 232 to 238 at
// 255.
std::uint32_t Xterm256Rgb(int index) {
  if (index >= 232) {
    const std::uint32_t grey = static_cast<std::uint32_t>(8 + 10 * (index - 232));
    return (grey << 16) | (grey << 8) | grey;
  }
  static constexpr std::uint32_t kLevels[6] = {0x00, 0x5F, 0x87, 0xAF, 0xD7, 0xFF};
  const int cube = index - 16;
  return (kLevels[cube / 36] << 16) | (kLevels[(cube / 6) % 6] << 8) | kLevels[cube % 6];
}

std::unique_ptr<TerminalScreen> MakeTerminalScreen(Emulator emulator, int columns, int rows,
                                                   bool utf8) {
  if (emulator == Emulator::XtermJs) return MakeXtermJsScreen(columns, rows);
  return std::make_unique<LibvtermScreen>(columns, rows, utf8);
}

namespace {

// ---------------------------------------------------------------------------
// Colours: the emulator's view back to PC colour numbers
// ---------------------------------------------------------------------------

// ANSI orders the low colours red-green-blue, the PC blue-green-red.
int PcColourFromAnsi(int index) {
  static constexpr std::array<int, 8> kPcOfAnsi = {0, 4, 2, 6, 1, 5, 3, 7};
  // Bit 8, the bright half, is kept and the low three bits are reordered: 1 becomes 4, and 12
  // becomes 8 | 1 = 9.
  return (index & 8) | kPcOfAnsi[index & 7];
}

}  // namespace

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

// The position in the table is the PC colour number, so the order must not change: PcColourFromRgb
// returns the position it finds.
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

namespace {

constexpr int kBlueStandIn = 25;

// Squared distance over the 16 entries; the strict comparison leaves a tie with the lower number.
// For example 175, 95, 0 is 25 + 100 + 0 = 125 from entry 6, which wins.
int PcColourFromRgb(int red, int green, int blue) {
  int best = 0;
  long best_distance = -1;
  for (int colour = 0; colour < 16; ++colour) {
    const long dr = red - kPcRgb[colour].red;
    const long dg = green - kPcRgb[colour].green;
    const long db = blue - kPcRgb[colour].blue;
    const long distance = dr * dr + dg * dg + db * db;
    if (best_distance < 0 || distance < best_distance) {
      best = colour;
      best_distance = distance;
    }
  }
  return best;
}

}  // namespace

int PcColourOf(const ScreenColour& colour) {
  if (colour.kind == ScreenColour::Kind::Default) return -1;
  if (colour.kind == ScreenColour::Kind::Indexed && colour.index < 16) {
    return PcColourFromAnsi(colour.index);
  }
  // The 256-colour set holds no blue of the PC's own beyond entry 21, which
  // themes set: its #005faf, nearer to cyan by distance, is what stands for it.
  if (colour.kind == ScreenColour::Kind::Indexed && colour.index == kBlueStandIn) return 1;
  const std::uint32_t rgb =
      colour.kind == ScreenColour::Kind::Indexed ? Xterm256Rgb(colour.index) : colour.rgb;
  return PcColourFromRgb(static_cast<int>(rgb >> 16), static_cast<int>((rgb >> 8) & 0xFF),
                         static_cast<int>(rgb & 0xFF));
}

}  // namespace keldra::testing
