// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Keldra Project Team
// The terminal: the controlling terminal (/dev/tty), kept apart from standard output.
//
// One owner for the terminal session. Opening it saves the user's modes, puts the
// terminal into raw mode without echo, turns the terminal's auto-wrap off and arms
// the signal handlers. Every mode that is set is recorded with its undo, and
// RestoreTerminal unwinds them in reverse; it is safe to call twice and is reached
// from the normal end, atexit, and every signal that ends the program (SIGTERM,
// SIGHUP, SIGQUIT ...). A stop (SIGTSTP) undoes the same modes and sets them again
// on continue; a crash sends a restore string composed in advance, since only
// async-signal-safe calls may run then.
//
// The interrupt key is Ctrl-\ (the terminal's VINTR is moved to it, so Ctrl-C
// reaches the program as code 3); SIGINT sent from outside counts the same.
// Signal handlers only raise flags and write a byte to a self-pipe, except the
// crash handlers, which write one precomposed restore string, reset the modes and
// die by the signal.
#pragma once

#include <cstddef>
#include <cstdint>

#include "console/terminal_caps.h"

namespace keldra {

struct TerminalSetup {
  int input_fd = -1;   // -1: open /dev/tty
  int output_fd = -1;  // -1: the same /dev/tty
  bool install_signal_handlers = true;
  // Ask the terminal where its cursor stands, and with the same question its
  // background and the width of a box-drawing glyph.
  bool query_cursor = true;
  int columns = 0;           // 0: ask the terminal for its size
  int rows = 0;
};

struct TerminalInfo {
  int columns = 80;
  int rows = 25;
  int cursor_column = 1;  // where the terminal's cursor stood at start (fallback 1, 1)
  int cursor_row = 1;
  bool cursor_known = true;  // false: asked, and the terminal did not say in time
  TerminalCaps caps;         // what is known of the terminal
  RenderOptions render;      // taken from caps
  StartupColours startup;    // the colours in force until the program sets one
};

// Events that a wait can report besides input. Each is reported once per
// arrival; the interrupt request itself stays raised until TakeInterruptRequest.
enum TerminalEvent : unsigned {
  kTerminalInput = 1u << 0,      // bytes were read
  kTerminalInterrupt = 1u << 1,  // the interrupt key was pressed (or SIGINT arrived)
  kTerminalRepaint = 1u << 2,    // the window was resized or the program resumed after a stop
};

struct TerminalRead {
  std::size_t bytes = 0;
  unsigned events = 0;
};

// Takes over the terminal. When it cannot (no terminal, TERM unset or "dumb",
// a window smaller than 80 by 25) it writes a one-line message saying what is
// needed to standard error and returns false, having changed nothing.
bool OpenTerminal(const TerminalSetup& setup, TerminalInfo& info);

// Restores the terminal exactly as the user had it: modes, auto-wrap, colours
// reset, cursor visible. Safe to call twice and from atexit.
void RestoreTerminal();

// Sends the bytes with one write(2) (continuing only after a partial write).
void WriteTerminal(const char* bytes, std::size_t length);

// Waits up to `timeout_ms` (-1: for ever) for input or an event, and reads what
// input is waiting into `buffer`. Bytes typed before the cursor report arrived at
// start come first. Acts on the ending signals (SIGTERM, SIGHUP ...) and SIGTSTP
// itself; a terminal that has hung up (end of input) ends the program as SIGHUP
// would.
TerminalRead ReadTerminal(std::uint8_t* buffer, std::size_t capacity, int timeout_ms);

// Sleeps about `milliseconds` without reading input, so typed keys stay queued.
// Returns early only to report events (kTerminalInterrupt, kTerminalRepaint).
unsigned SleepTerminal(int milliseconds);

// True once when the interrupt key was pressed since the last call; clears it.
bool TakeInterruptRequest();

// Holds further interrupt signals back for the rest of the process, before the
// program ends on one: a wrapper that forwards the terminal's SIGINT (timeout
// --foreground, a supervisor) sends a copy that may land after the user's
// handlers are back, and must not turn the interrupt's exit into death by signal.
void HoldInterruptSignal();

// Discards every key typed and not yet read.
void DiscardTerminalInput();

// True when the process's standard output is this same terminal.
bool StandardOutputIsTerminal();

// Milliseconds on a monotonic clock, for the key decoder's escape wait.
std::int64_t MonotonicMilliseconds();

}  // namespace keldra
