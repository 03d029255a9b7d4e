// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Keldra Project Team
// The key decoder driven as the console drives it, with the rules every call
// must keep checked on the way: the reference the key targets compare with.
#pragma once

#include <cstdint>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "terminal/key_decoder.h"

namespace keldra::fuzz {

struct Decoding {
  std::vector<std::uint8_t> waiting;
  DecoderState state;
  std::vector<int> codes;
};

// Decodes what is waiting until it needs more, `elapsed_ms` after it came: no
// call uses more bytes than it was given, an incomplete key consumes nothing
// and is never left after the escape wait, every call makes progress, and a
// key is one code or a 0 and a scan code.
inline void DecodeWaiting(Decoding& decoding, int elapsed_ms) {
  while (!decoding.waiting.empty()) {
    const DecodedKey key =
        DecodeKey(decoding.state, decoding.waiting.data(), decoding.waiting.size(), elapsed_ms);
    Require(key.consumed <= decoding.waiting.size(), "consumed within the bytes given");
    if (key.status == DecodeStatus::Incomplete) {
      Require(elapsed_ms < kEscapeWaitMs, "no waiting after the escape wait");
      Require(key.consumed == 0, "an incomplete key consumes nothing");
      decoding.state = key.state;
      return;
    }
    Require(key.consumed > 0 || !(key.state == decoding.state), "progress");
    if (key.status == DecodeStatus::Key) {
      Require(key.count == 1 || (key.count == 2 && key.codes[0] == 0), "one code or 0 and a scan");
      for (int i = 0; i < key.count; ++i) decoding.codes.push_back(key.codes[i]);
    }
    decoding.state = key.state;
    decoding.waiting.erase(decoding.waiting.begin(),
                           decoding.waiting.begin() + static_cast<long>(key.consumed));
  }
}

// All bytes at once, then decided after the escape wait.
inline Decoding DecodeAllAtOnce(const std::uint8_t* bytes, std::size_t length) {
  Decoding decoding;
  decoding.waiting.assign(bytes, bytes + length);
  DecodeWaiting(decoding, 0);
  DecodeWaiting(decoding, kEscapeWaitMs);
  Require(decoding.waiting.empty(), "everything decided after the wait");
  return decoding;
}

}  // namespace keldra::fuzz
