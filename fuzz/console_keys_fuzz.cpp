// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Keldra Project Team
// The terminal's input queue on any bytes a terminal could send: the real
// console on a pseudo-terminal, the input written to it in one go, read back
// key by key with WaitKey. The queue takes at most its room at a time, so
// sequences are cut at its edge and the rest moved up as keys are taken.
//
// Rules: WaitKey hands out the codes the key decoder gives for all the bytes at
// once, in order, the second code of a two-code key on the next call; and once
// they are all taken nothing is left over: a marker key typed after them is the
// next key.
#include <cstdlib>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "fuzz/decoding.h"
#include "fuzz/fuzz_support.h"
#include "tests/support/pty_console.h"

namespace {

using keldra::fuzz::Require;

// Ctrl-\ raises SIGINT in the terminal's raw mode: the interrupt key, not a key.
constexpr std::uint8_t kInterruptKey = 0x1C;
// Within the pseudo-terminal's input buffer, so the one write never waits for
// the console to read.
constexpr std::size_t kMaxInput = 1024;
// Four CANs end whatever the input left begun (a mouse report takes three raw
// bytes, the fourth cancels), so the marker after them is a key of its own.
constexpr std::uint8_t kSettle[] = {0x18, 0x18, 0x18, 0x18};
constexpr char kMarker = 'M';

using keldra::testing::PtyConsole;

}  // namespace

// One console for the whole run, on a pseudo-terminal whose output a thread
// drains, as a terminal would, and forgets.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  keldra::testing::PtyConsoleOptions options;
  options.keep_received = false;
  Require(PtyConsole::Start(options), "a pseudo-terminal");
  std::atexit(PtyConsole::Stop);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> bytes;
  for (std::size_t i = 0; i < size && bytes.size() < kMaxInput; ++i) {
    if (data[i] != kInterruptKey) bytes.push_back(data[i]);
  }
  bytes.insert(bytes.end(), std::begin(kSettle), std::end(kSettle));
  const keldra::fuzz::Decoding expected = keldra::fuzz::DecodeAllAtOnce(bytes.data(), bytes.size());
  Require(expected.state == keldra::DecoderState{}, "the settling bytes end what was begun");

  Require(
      PtyConsole::Type(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())),
      "the terminal takes the input");
  for (const int code : expected.codes) {
    Require(keldra::WaitKey() == code, "the console hands out the decoder's codes in order");
  }
  Require(PtyConsole::Type(std::string_view(&kMarker, 1)), "the terminal takes the marker");
  Require(keldra::WaitKey() == kMarker, "nothing left over after the keys");
  return 0;
}
