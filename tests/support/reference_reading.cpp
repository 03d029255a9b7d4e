// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Keldra Project Team
#include "tests/support/reference_reading.h"

namespace keldra::testing {

ReferenceBank ReadReference(std::string_view bytes) {
  ReferenceBank bank;
  std::size_t at = 0;
  auto next = [&](int& byte) {
    if (at >= bytes.size()) return false;
    byte = static_cast<unsigned char>(bytes[at]);
    return true;
  };
  // The rest of the line and its CR (with the LF right after it); a 26 stops it.
  auto skip_line = [&] {
    int byte;
    while (next(byte) && byte != 26) {
      ++at;
      if (byte == 13) {
        if (next(byte) && byte == 10) ++at;
        return;
      }
    }
  };
  for (int i = 1; i <= kReferenceStatements; ++i) {
    int byte;
    while (bank.texts[i].size() < 60 && next(byte) && byte != 13 && byte != 26) {
      bank.texts[i] += static_cast<char>(byte);
      ++at;
    }
    skip_line();
    bank.categories[i] = 26;
    if (next(byte)) {
      bank.categories[i] = byte;
      ++at;
    }
    skip_line();
  }
  return bank;
}

}  // namespace keldra::testing
