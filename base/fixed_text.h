// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Keldra Project Team
// A string of at most N 8-bit code page 437 characters in fixed storage.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace keldra {

template <std::size_t N>
struct FixedText {
  static_assert(N < 256, "the length is held in one byte");
  static constexpr std::size_t kCapacity = N;

  std::uint8_t length = 0;
  char chars[N] = {};

  void Clear() { length = 0; }
  // Appends one character; a full text stays as it is.
  void Append(char c) {
    if (length < N) chars[length++] = c;
  }
  // Replaces the contents, cutting the text at N characters.
  void Assign(std::string_view text) {
    length = 0;
    for (char c : text) Append(c);
  }
  std::string_view View() const { return {chars, length}; }
};

}  // namespace keldra
