// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Keldra Project Team
// The key decoder as the console drives it, with time passing: the input is
// pairs of bytes, a timing byte and a key-stream byte. The timing byte says
// whether a read ends after its byte and how many milliseconds pass before the
// next decoding, so gaps fall anywhere inside a sequence, not only between
// reads cut by a repeating mask.
//
// Rules: however the bytes are cut and whatever gaps shorter than the escape
// wait pass, the keys are those of all bytes at once; with any gaps, no call
// uses more bytes than it was given, an incomplete key consumes nothing and is
// never left after the wait, every call makes progress, and a key is one code
// or a 0 and a scan code.
#include <algorithm>
#include <vector>

#include "fuzz/decoding.h"
#include "fuzz/fuzz_support.h"
#include "terminal/key_decoder.h"

namespace {

using keldra::kEscapeWaitMs;
using keldra::fuzz::Decoding;
using keldra::fuzz::DecodeWaiting;
using keldra::fuzz::Require;

// The gap a timing byte spells: its upper seven bits, in steps that reach past
// the escape wait (0 to 127 ms), clamped below the wait when asked.
int GapOf(std::uint8_t timing, bool short_gaps) {
  const int gap = timing >> 1;
  return short_gaps ? std::min(gap, kEscapeWaitMs - 1) : gap;
}

// As the console reads: bytes arrive in reads; after each read the waiting
// bytes are decoded once at once and then again each time the gap passes,
// the time counted from the read, as the console counts it.
std::vector<int> DecodeOverTime(const std::uint8_t* data, std::size_t pairs, bool short_gaps) {
  Decoding decoding;
  for (std::size_t i = 0; i < pairs; ++i) {
    const std::uint8_t timing = data[2 * i];
    decoding.waiting.push_back(data[2 * i + 1]);
    const bool read_ends = (timing & 1) != 0 || i + 1 == pairs;
    if (!read_ends) continue;
    DecodeWaiting(decoding, 0);
    DecodeWaiting(decoding, GapOf(timing, short_gaps));
  }
  DecodeWaiting(decoding, kEscapeWaitMs);
  Require(decoding.waiting.empty(), "everything decided after the wait");
  return decoding.codes;
}

std::vector<int> DecodeAtOnce(const std::uint8_t* data, std::size_t pairs) {
  std::vector<std::uint8_t> bytes;
  for (std::size_t i = 0; i < pairs; ++i) bytes.push_back(data[2 * i + 1]);
  return keldra::fuzz::DecodeAllAtOnce(bytes.data(), bytes.size()).codes;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::size_t pairs = size / 2;
  const std::vector<int> at_once = DecodeAtOnce(data, pairs);
  const std::vector<int> short_gaps = DecodeOverTime(data, pairs, true);
  Require(at_once == short_gaps, "gaps shorter than the escape wait change no key");
  DecodeOverTime(data, pairs, false);
  return 0;
}
