// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Keldra Project Team
// The key decoder on any bytes a terminal could send, cut into reads where the
// input says. However the reads cut them, the keys must be the same as when all
// bytes came at once; no call may use more bytes than it was given, a call given
// the whole escape wait never waits, and every call makes progress.
#include <cstring>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "terminal/key_decoder.h"

namespace {

using keldra::DecodedKey;
using keldra::DecoderState;
using keldra::DecodeStatus;
using keldra::fuzz::Require;

// Decodes what is waiting until it needs more; appends the keys' codes.
void DecodeWaiting(std::vector<std::uint8_t>& waiting, DecoderState& state, int elapsed_ms,
                   std::vector<int>& codes) {
  while (!waiting.empty()) {
    const DecodedKey key = keldra::DecodeKey(state, waiting.data(), waiting.size(), elapsed_ms);
    Require(key.consumed <= waiting.size(), "consumed within the bytes given");
    if (key.status == DecodeStatus::Incomplete) {
      Require(elapsed_ms < keldra::kEscapeWaitMs, "no waiting after the escape wait");
      Require(key.consumed == 0, "an incomplete key consumes nothing");
      state = key.state;
      return;
    }
    Require(key.consumed > 0 || !(key.state == state), "progress");
    if (key.status == DecodeStatus::Key) {
      Require(key.count == 1 || (key.count == 2 && key.codes[0] == 0), "one code or 0 and a scan");
      for (int i = 0; i < key.count; ++i) codes.push_back(key.codes[i]);
    }
    state = key.state;
    waiting.erase(waiting.begin(), waiting.begin() + static_cast<long>(key.consumed));
  }
}

// The bytes in reads: a read ends after byte i when bit i % 8 of `cuts` is set.
std::vector<int> DecodeInReads(const std::uint8_t* bytes, std::size_t size, std::uint8_t cuts) {
  std::vector<int> codes;
  std::vector<std::uint8_t> waiting;
  DecoderState state;
  for (std::size_t i = 0; i < size; ++i) {
    waiting.push_back(bytes[i]);
    if (cuts & (1u << (i % 8))) DecodeWaiting(waiting, state, 0, codes);
  }
  DecodeWaiting(waiting, state, 0, codes);
  DecodeWaiting(waiting, state, 1000, codes);
  Require(waiting.empty(), "everything decided after the wait");
  return codes;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::uint8_t cuts = data[0];
  const std::uint8_t* bytes = data + 1;
  const std::size_t length = size - 1;
  const std::vector<int> at_once = DecodeInReads(bytes, length, 0);
  const std::vector<int> in_reads = DecodeInReads(bytes, length, cuts);
  Require(at_once == in_reads, "the same keys however the reads cut the bytes");
  const std::vector<int> byte_by_byte = DecodeInReads(bytes, length, 0xFF);
  Require(at_once == byte_by_byte, "the same keys byte by byte");
  return 0;
}
