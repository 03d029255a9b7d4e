// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Keldra Project Team
#include "console/prompts.h"

#include <cstdint>

#include "console/console.h"
#include "terminal/key_decoder.h"

namespace keldra {

namespace {

using key::kEnter;

std::uint8_t UpperCase(std::uint8_t code) {
  return code >= 'a' && code <= 'z' ? static_cast<std::uint8_t>(code - 'a' + 'A') : code;
}

}  // namespace

bool AskChoice() {
  for (;;) {
    const std::uint8_t code = WaitKey();
    if (code == '1' || code == '2') return code == '2';
  }
}

bool AskYesNo() {
  for (;;) {
    const std::uint8_t code = UpperCase(WaitKey());
    if (code == kEnter || code == 'Y') return true;
    if (code == 'N') return false;
  }
}

void DrawEnterPrompt(const Palette& palette) {
  SetForeground(palette[Slot::HighlightInk]);
  PlaceCursor(4, 24);
  // The key symbol between the brackets is ◄─┘ in code page 437.
  WriteText("Press [\x11\xC4\xD9] to continue....");
  SetForeground(palette[Slot::PlainInk]);
}

void WaitForEnter(const Palette& palette) {
  DrawEnterPrompt(palette);
  while (WaitKey() != kEnter) {
  }
}

}  // namespace keldra
