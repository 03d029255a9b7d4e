// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Keldra Project Team
#include "tests/support/pty_console.h"

#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "console/console.h"
#include "tests/support/portable.h"

namespace keldra::testing {

namespace {

// Runs the console on the slave end of a pseudo-terminal while the test types at the master end.
// With draining on, a thread reads the master and appends to g_received under the mutex, where
// HasReceived searches. All state is global to the process, so Start has to come before typing and
// Stop after it.
int g_master = -1;
int g_slave = -1;
bool g_keep_received = true;
std::atomic<bool> g_stop{false};
// Made only when a drain is asked for, and never destroyed: a child that ends
// by exit(3) with the drain running must not meet a joinable thread's destructor.
std::thread* g_drain = nullptr;
std::mutex g_received_mutex;
std::string* g_received = nullptr;

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t put = write(fd, bytes.data(), bytes.size());
    if (put <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
  return true;
}

void Drain() {
  char buffer[4096];
  while (!g_stop) {
    pollfd fd = {g_master, POLLIN, 0};
    // The 20 ms limit lets the loop notice g_stop even when the console is silent.
    if (poll(&fd, 1, 20) <= 0) continue;
    const ssize_t got = read(g_master, buffer, sizeof buffer);
    if (got <= 0) break;
    // Unwanted output is still read, since a full terminal buffer would block the console's
    // writes.
    if (!g_keep_received) continue;
    const std::lock_guard<std::mutex> lock(g_received_mutex);
    g_received->append(buffer, static_cast<std::size_t>(got));
  }
}

}  // namespace

bool PtyConsole::Start(const PtyConsoleOptions& options) {
  setenv("TERM", "xterm", 1);
  if (openpty(&g_master, &g_slave, nullptr, nullptr, nullptr) != 0) return false;
  TerminalSetup setup;
  setup.input_fd = g_slave;
  setup.output_fd = g_slave;
  setup.install_signal_handlers = options.signal_handlers;
  setup.ask_startup_questions = false;
  setup.columns = 80;
  setup.rows = 25;
  StartConsole(setup);
  g_keep_received = options.keep_received;
  // The string must exist before the thread starts, because Drain uses it without a null check.
  if (g_received == nullptr) g_received = new std::string;
  g_received->clear();
  g_stop = false;
  if (options.drain) g_drain = new std::thread(Drain);
  return true;
}

void PtyConsole::Stop() {
  // The drain is still reading here, so what the console sends while stopping has a reader.
  StopConsole();
  g_stop = true;
  if (g_drain != nullptr) {
    g_drain->join();
    delete g_drain;
    g_drain = nullptr;
  }
  close(g_slave);
  close(g_master);
  g_slave = g_master = -1;
}

bool PtyConsole::Type(std::string_view keys) {
  return WriteAll(g_master, keys);
}

bool PtyConsole::WriteAround(std::string_view bytes) {
  return WriteAll(g_slave, bytes);
}

bool PtyConsole::HasReceived(std::string_view text) {
  const std::lock_guard<std::mutex> lock(g_received_mutex);
  return g_received != nullptr && g_received->find(text) != std::string::npos;
}

bool PtyConsole::Receives(std::string_view text, int timeout_ms) {
  // Counts sleeps, not clock time: 12 ms means checks at 0, 5 and 10, then the last one below
  // after the third sleep. A timeout of 0 still checks once.
  for (int waited = 0; waited < timeout_ms; waited += 5) {
    if (HasReceived(text)) return true;
    usleep(5000);
  }
  return HasReceived(text);
}

}  // namespace keldra::testing
