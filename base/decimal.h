// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Keldra Project Team
// Decimal numbers as text: the one formatter behind the numbers on screen, in
// the report file and in the escape sequences, so that none can disagree. It
// sits below every other part, which all may use it.
#pragma once

#include <cstddef>

namespace keldra {

// The most characters a number takes without padding: "-2147483648".
inline constexpr std::size_t kDecimalDigitsCapacity = 11;

// Writes `value` in decimal into `out`, right-aligned with blanks in front to at
// least `width` characters; returns the length. `out` has room for `width` or
// kDecimalDigitsCapacity characters, whichever is more. No terminating NUL.
constexpr std::size_t FormatDecimal(int value, std::size_t width, char* out) {
  char digits[kDecimalDigitsCapacity];
  std::size_t count = 0;
  // The magnitude in unsigned arithmetic, so that the most negative int has one too.
  unsigned magnitude = value < 0 ? 0u - static_cast<unsigned>(value) : static_cast<unsigned>(value);
  do {
    digits[count++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude > 0);
  if (value < 0) digits[count++] = '-';
  std::size_t length = 0;
  for (std::size_t pad = count; pad < width; ++pad) out[length++] = ' ';
  while (count > 0) out[length++] = digits[--count];
  return length;
}

}  // namespace keldra
