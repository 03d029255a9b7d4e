// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Keldra Project Team
// Key decoding: the bytes a terminal sends, turned into the console's key codes.
//
// A pure function of the bytes waiting and of the time since the first of them
// arrived, so every terminal's sequences can be tested without a terminal.
// Keys with a character code give that code; keys without one (cursor keys,
// Home, End, PgUp, PgDn, Ins, Del, F1-F12, Alt with a letter or digit) give 0 and
// then the PC keyboard's scan code.
#pragma once

#include <cstddef>
#include <cstdint>

namespace keldra {

// How long a lone ESC waits for the rest of a sequence before it counts as Esc.
inline constexpr int kEscapeWaitMs = 50;

enum class DecodeStatus : std::uint8_t {
  Key,         // `codes` holds one or two codes; `consumed` bytes are used
  Incomplete,  // the bytes may be the start of a sequence: wait for more
  Swallowed,   // `consumed` bytes meant nothing for the program (a cursor report,
               // a typed character with no code page 437 code, an unknown sequence)
};

struct DecodedKey {
  DecodeStatus status = DecodeStatus::Incomplete;
  std::size_t consumed = 0;
  std::uint8_t count = 0;      // 1 or 2 codes when status is Key
  std::uint8_t codes[2] = {};  // {character code} or {0, scan code}
};

// Decodes the first key of `bytes`. `elapsed_ms` is the time since the first of
// these bytes arrived; with kEscapeWaitMs or more, an unfinished sequence is
// decided as far as it goes (a lone ESC becomes Esc 27).
DecodedKey DecodeKey(const std::uint8_t* bytes, std::size_t length, int elapsed_ms);

// Character codes of the keys the prompts and the line editor tell apart.
namespace key {
inline constexpr std::uint8_t kCtrlA = 1, kCtrlD = 4, kCtrlF = 6, kBackspace = 8, kTab = 9,
                              kCtrlL = 12, kEnter = 13, kCtrlS = 19, kEscape = 27;
}  // namespace key

// Scan codes of the PC keyboard that the decoder produces as second codes.
namespace scan {
inline constexpr std::uint8_t kF1 = 59, kF2 = 60, kF3 = 61, kF4 = 62, kF5 = 63, kF6 = 64, kF7 = 65,
                              kF8 = 66, kF9 = 67, kF10 = 68, kF11 = 133, kF12 = 134;
inline constexpr std::uint8_t kHome = 71, kUp = 72, kPageUp = 73, kLeft = 75, kRight = 77,
                              kEnd = 79, kDown = 80, kPageDown = 81, kInsert = 82, kDelete = 83;
}  // namespace scan

}  // namespace keldra
