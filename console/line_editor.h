// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Keldra Project Team
// The line editor behind ReadLine: a pure state machine fed one key at a time.
//
// It decides what each key does to the line and which bytes must be echoed (by
// the console's writing rules) to show it; it draws nothing itself.
#pragma once

#include <cstddef>
#include <cstdint>

namespace keldra {

// The longest line the editor holds; further characters are refused silently.
inline constexpr int kLineCapacity = 126;

struct LineEditor {
  std::uint8_t chars[kLineCapacity] = {};
  int length = 0;
  // The character last typed at each position, for Ctrl-D and Ctrl-F.
  std::uint8_t remembered[kLineCapacity] = {};
  int longest = 0;  // the greatest length the line has had
};

// Room for the longest echo one key can cause: Esc erasing a full line.
inline constexpr std::size_t kLineEchoCapacity = 3 * kLineCapacity + 2;

struct LineEcho {
  char bytes[kLineEchoCapacity] = {};
  std::size_t length = 0;
};

// Applies one key code. Appends to `echo` the bytes to write at the cursor.
// Returns true when the key was Enter and the line is finished.
bool EditLine(LineEditor& editor, std::uint8_t key, LineEcho& echo);

}  // namespace keldra
