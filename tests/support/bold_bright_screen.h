// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Keldra Project Team
// A terminal that makes its bright inks from bold, as the Linux console does:
// SGR 90-97 set bold and the dark colour of the same name, 30-37 and 39 change
// the colour and leave the intensity as it is, 0 and 22 end bold, and a bold
// cell shows its dark ink bright. libvterm plays the bytes, each SGR rewritten
// as such a terminal takes it (90-97 as 1 and 30-37).
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "tests/support/terminal_screen.h"

namespace keldra::testing {

// The bytes with every SGR 90-97 written as SGR 1 and 30-37, as the Linux
// console reads them; the colours of SGR 38 and 48 are left alone.
std::string AsBoldBright(std::string_view bytes);

class BoldBrightScreen {
 public:
  BoldBrightScreen(int columns, int rows);
  // Whole sequences only: an SGR cut between two feeds is not rewritten.
  void Feed(std::string_view bytes);
  // The PC colour number the cell's ink shows as (-1 for the terminal's own),
  // bright where it is bold.
  int ShownInk(int column, int row) const;
  int ShownPaper(int column, int row) const;
  const TerminalScreen& Screen() const { return *screen_; }

 private:
  std::unique_ptr<TerminalScreen> screen_;
};

}  // namespace keldra::testing
