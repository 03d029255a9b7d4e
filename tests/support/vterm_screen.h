// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Keldra Project Team
// libvterm in memory: bytes in, the screen a real terminal emulator makes of
// them out, as text and PC colour numbers. PtySession reads the running
// program's screen with the same colour mapping; the in-process screen tests
// feed it what the real drawing code renders.
#pragma once

#include <vterm.h>

#include <array>
#include <string>
#include <string_view>

namespace keldra::testing {

// An 8-bit RGB colour as the emulator shows it.
struct Rgb {
  int red = 0;
  int green = 0;
  int blue = 0;
  bool operator==(const Rgb&) const = default;
};

// PC colour numbers as read back from libvterm; -1 is the terminal's default colour.
struct CellColours {
  int ink = -1;
  int paper = -1;
  bool operator==(const CellColours&) const = default;
};

// The PC text screen's own RGB values, colour numbers 0 to 15.
extern const std::array<Rgb, 16> kPcRgb;

// xterm's default 16-colour palette, in ANSI order, which the emulators are given.
extern const std::array<Rgb, 16> kXtermPalette;

// The PC colour libvterm's colour stands for: the nearest of kPcRgb, an ANSI
// index turned into the PC's order, -1 for the terminal's default.
int PcColourOf(const VTermScreen* screen, VTermColor colour, bool paper);

// The UTF-8 bytes of one code point.
std::string Utf8(char32_t code_point);

// A libvterm screen of `columns` by `rows` in UTF-8 with xterm's palette.
class VtermScreen {
 public:
  VtermScreen(int columns, int rows);
  ~VtermScreen();
  VtermScreen(const VtermScreen&) = delete;
  VtermScreen& operator=(const VtermScreen&) = delete;

  void Feed(std::string_view bytes);
  // The row's text (1-based) as UTF-8, all columns, trailing blanks kept.
  std::string Row(int row) const;
  CellColours Colours(int column, int row) const;
  int Columns() const { return columns_; }
  int Rows() const { return rows_; }

 private:
  struct Impl;
  Impl* impl_;
  int columns_;
  int rows_;
};

}  // namespace keldra::testing
