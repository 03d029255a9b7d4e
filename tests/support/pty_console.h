// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Keldra Project Team
// The real console in this process, on a pseudo-terminal of its own: the
// console reads and writes the terminal's end, the test types at the other
// end, and a thread there drains what the console sends, as a terminal would.
// The console is one for the process, so this is too: Start once, Stop once.
#pragma once

#include <string>
#include <string_view>

namespace keldra::testing {

struct PtyConsoleOptions {
  // The program's own signal handlers (the interrupt key, the ending signals),
  // as the real program has them; off, a signal does what it does by default.
  bool signal_handlers = false;
  // A thread reads what the console sends. Without it the output stays in the
  // pseudo-terminal's buffer, which is enough for a screen or two, and nothing
  // runs beside the test (a child that ends by exit(3) needs no join).
  bool drain = true;
  // What the drain reads is kept for HasReceived; a long run (a fuzzer) drops it.
  bool keep_received = true;
};

class PtyConsole {
 public:
  // TERM=xterm, an 80x25 window, no start-up questions. False when no
  // pseudo-terminal can be had; the console is not started then.
  static bool Start(const PtyConsoleOptions& options = {});
  // Stops the console, then the drain, and closes both ends.
  static void Stop();

  // Keys typed at the terminal, all of them; false when the write fails.
  static bool Type(std::string_view keys);
  // Bytes sent to the terminal past the console, as another writer would: they
  // arrive after everything the console sent before them.
  static bool WriteAround(std::string_view bytes);
  // Whether the terminal has received `text` from the console so far.
  static bool HasReceived(std::string_view text);
  // Waits up to `timeout_ms` for the terminal to receive `text`.
  static bool Receives(std::string_view text, int timeout_ms = 10000);
};

}  // namespace keldra::testing
