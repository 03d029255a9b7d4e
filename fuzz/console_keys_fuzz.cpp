// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Keldra Project Team
// The console's key buffer on any bytes a terminal could send: the real
// console on a pseudo-terminal, the input written to it in one go, read back
// key by key with WaitKey. The console reads at most a buffer's room at a time,
// so sequences are cut at the buffer's edge and the rest moved up as keys are
// taken.
//
// Rules: WaitKey hands out the codes the key decoder gives for all the bytes at
// once, in order, the second code of a two-code key on the next call; and once
// they are all taken nothing is left over: a marker key typed after them is the
// next key.
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <thread>
#include <vector>

#include "console/console.h"
#include "console/terminal.h"
#include "fuzz/decoding.h"
#include "fuzz/fuzz_support.h"
#include "tests/support/portable.h"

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
constexpr std::uint8_t kMarker = 'M';

int g_master = -1;
int g_slave = -1;
std::atomic<bool> g_stop{false};
std::thread g_drain;

void WriteAll(const std::uint8_t* bytes, std::size_t length) {
  while (length > 0) {
    const ssize_t put = write(g_master, bytes, length);
    Require(put > 0, "the terminal takes the input");
    bytes += put;
    length -= static_cast<std::size_t>(put);
  }
}

void Stop() {
  keldra::StopConsole();
  g_stop = true;
  g_drain.join();
  close(g_slave);
  close(g_master);
}

}  // namespace

// One console for the whole run, on a pseudo-terminal whose output a thread
// drains, as a terminal would.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("TERM", "xterm", 1);
  Require(openpty(&g_master, &g_slave, nullptr, nullptr, nullptr) == 0, "a pseudo-terminal");
  keldra::TerminalSetup setup;
  setup.input_fd = g_slave;
  setup.output_fd = g_slave;
  setup.install_signal_handlers = false;
  setup.ask_startup_questions = false;
  setup.columns = 80;
  setup.rows = 25;
  keldra::StartConsole(setup);
  g_drain = std::thread([] {
    char buffer[4096];
    while (!g_stop) {
      pollfd fd = {g_master, POLLIN, 0};
      if (poll(&fd, 1, 20) <= 0) continue;
      if (read(g_master, buffer, sizeof buffer) <= 0) break;
    }
  });
  std::atexit(Stop);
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

  WriteAll(bytes.data(), bytes.size());
  for (const int code : expected.codes) {
    Require(keldra::WaitKey() == code, "the console hands out the decoder's codes in order");
  }
  WriteAll(&kMarker, 1);
  Require(keldra::WaitKey() == kMarker, "nothing left over after the keys");
  return 0;
}
