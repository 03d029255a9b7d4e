// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Keldra Project Team
// The terminal: the controlling terminal (/dev/tty), kept apart from standard output.
// This header is the terminal layer's one interface; doc/HACKING.md lists the
// files behind it and what each holds.
//
// One owner for the terminal session. Opening it saves the user's modes, puts the
// terminal into raw mode without echo and arms the signal handlers, sending
// nothing; the first screen turns the terminal's auto-wrap off. Every mode that is set is recorded with its undo, and
// RestoreTerminal unwinds them in reverse; it is safe to call twice and is reached
// from the normal end, atexit, and every signal that ends the program (SIGTERM,
// SIGHUP, SIGQUIT ...). A stop (SIGTSTP, SIGTTIN, SIGTTOU) undoes the same modes
// and sets them again on continue, once in the foreground; a continue that comes
// before a stop was acted on undoes the stop. A crash sends a restore string
// composed in advance, since only async-signal-safe calls may run then.
//
// No handler restarts an interrupted call, and the terminal's own descriptor
// does not block: a write the terminal does not take waits with the signals
// heard, and giving the terminal back never waits long for one that stopped
// reading. Inside a call marked with MarkBlockingCall, the handlers themselves
// give the terminal back and end the program.
//
// The interrupt key is Ctrl-\ (the terminal's VINTR is moved to it, so Ctrl-C
// reaches the program as code 3); SIGINT sent from outside counts the same, and
// so does the quit key's SIGQUIT in the moment before raw mode.
// Signal handlers only raise flags and write a byte to a self-pipe, except the
// crash handlers and any handler inside a marked blocking call, which write one
// precomposed restore string, reset the modes and end the program.
#pragma once

#include <cstddef>
#include <cstdint>

#include "terminal/key_decoder.h"
#include "terminal/terminal_caps.h"

namespace keldra {

// What the interrupt key shows at the cursor when it ends the program, and the
// program's status then: the one definition every way out of it uses.
inline constexpr char kInterruptEcho[] = "^C\r\n";
inline constexpr int kInterruptStatus = 255;

struct TerminalSetup {
  int input_fd = -1;   // -1: open /dev/tty
  int output_fd = -1;  // -1: the same /dev/tty
  bool install_signal_handlers = true;
  // Ask the terminal, when the first screen is drawn, how wide a box-drawing
  // glyph is (AskStartupQuestions).
  bool ask_startup_questions = true;
  int columns = 0;           // 0: ask the terminal for its size
  int rows = 0;
};

// The smallest window every screen fits in.
inline constexpr int kMinimumColumns = 80;
inline constexpr int kMinimumRows = 25;

struct TerminalInfo {
  int columns = 80;
  int rows = 25;
  TerminalCaps caps;       // what is known of the terminal
  RenderOptions render;    // taken from caps
  StartupColours startup;  // the colours in force until the program sets one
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

// Takes over the terminal: raw mode and the signal handlers, and not a byte
// sent, so that a way out before the first screen (a missing question file)
// leaves the terminal exactly as it was. When it cannot (no terminal, TERM unset
// or "dumb") it writes a one-line message saying what is needed to standard
// error and returns false, having changed nothing. `info` holds what the
// environment, terminfo and the window's size say.
bool OpenTerminal(const TerminalSetup& setup, TerminalInfo& info);

// The terminal's modes for drawing (auto-wrap off), set before the first byte
// of the first screen; once.
void EnterScreenModes();

// Sends the start-up questions, once, and does not wait for their answers: they
// come among the keys, whenever they come, and the key decoder knows them
// (TerminalAnswer). Until the last has come, or a second and a half has passed, every way
// out (RestoreTerminal, a stop) reads them first, so that none reaches the shell
// as typed text.
void AskStartupQuestions(const TerminalCaps& caps);

// Takes one answer the key decoder found. Returns how many cells the probe
// glyph took when this was the probe's cursor report, -1 otherwise.
int TakeStartupAnswer(const TerminalAnswer& answer);

struct WindowSize {
  int columns;
  int rows;
};

// The window's size now (80 by 25 when the terminal does not say).
WindowSize MeasureTerminalWindow();

// True when every screen fits in the window.
bool WindowLargeEnough(WindowSize size);

// Where the waiting line stands while the window is too small.
enum class WindowLinePlace : std::uint8_t {
  CursorRow,  // over the cursor's row, erased again once the window is large
  TopRow,     // the screen erased and the line on row 1; the caller repaints
};

// Waits while the window is smaller than 80 by 25, showing the waiting line
// again after each change of size. Keys typed meanwhile stay queued; the ending
// signals and a stop are acted on as in every wait. Returns true once the
// window is large enough (at once when it already is), false when the
// interrupt key was pressed: the request stays raised, and the line stays shown
// with the cursor after it.
bool WaitForLargeWindow(WindowLinePlace place);

// Restores the terminal exactly as the user had it: modes, auto-wrap, colours
// reset, cursor visible (nothing is sent when nothing was). Reads first the
// start-up answers still on their way. Safe to call twice and from atexit.
void RestoreTerminal();

// Sends the bytes with one write(2) (continuing only after a partial write).
void WriteTerminal(const char* bytes, std::size_t length);

// Writes all of the bytes to `fd`, carrying on after partial writes and
// interruptions and waiting while the descriptor does not take them; stops,
// with nothing to report, when the descriptor refuses them. The terminal's own
// writes and the failure report go out this way.
void WriteAll(int fd, const char* bytes, std::size_t length);

// The terminal's input goes through one queue, with the key decoder's state:
// the keys typed before the program took the terminal come first, then
// everything read after, in order. ReadTerminalKey, DiscardTerminalInput, a
// stop's and a way out's wait for the start-up answers all decode it the same
// way (DecodeKey), from where the last left off.

// What one step of the key reading found: a key, an answer to the start-up
// questions taken from among the keys (status Swallowed, `answer` set), or
// neither, with the events that came while it waited.
struct TerminalKey {
  DecodedKey key;       // status Incomplete when no key or answer was decoded
  unsigned events = 0;  // kTerminalInterrupt, kTerminalRepaint
};

// One step of the key reading: decodes the first key or answer queued, and
// when the queue holds none, or only the start of a sequence, waits for more
// input (for ever, or for the rest of the escape wait) and reports what came.
// The caller calls it again until it has its key. Acts on signals as
// ReadTerminal does.
TerminalKey ReadTerminalKey();

// Waits up to `timeout_ms` (-1: for ever) for input or an event, and hands out
// what input is queued into `buffer`, undecoded. Acts on the ending signals (SIGTERM, SIGHUP ...) and SIGTSTP
// itself; a terminal that has hung up (end of input) ends the program as SIGHUP
// would.
TerminalRead ReadTerminal(std::uint8_t* buffer, std::size_t capacity, int timeout_ms);

// Sleeps about `milliseconds` without reading input, so typed keys stay queued.
// Returns early only to report events (kTerminalInterrupt, kTerminalRepaint).
unsigned SleepTerminal(int milliseconds);

// Acts on the ending signals (restore, then die by the signal) and on stops and
// continues that arrived while the program was busy outside a wait, as the
// reads, sleeps and writes do. The interrupt request is left for the caller.
void ActOnPendingSignals();

// True when a signal waits to be acted on: an ending signal, a stop, an
// interrupt not left for the next write, or modes to set again after a stop.
bool SignalsPending();

// True while the program has the terminal (OpenTerminal until the restore).
bool TerminalIsOpen();

// Marks the main thread as inside a call that may block for ever (opening a FIFO
// that has no writer, reading a terminal as a file). A signal that lands then is
// acted on in its handler: the interrupt and the ending signals give the
// terminal back at once and end the program (status 255, or death by the
// signal), and a stop gives it back and stops. The call itself returns EINTR
// for every other signal. Outside an open terminal session it does nothing.
void MarkBlockingCall(bool inside);

// True once when the interrupt key was pressed since the last call; clears it.
bool TakeInterruptRequest();

// True once for an interrupt not left for the next write; clears the request.
bool TakeUnheardInterrupt();

// Leaves an interrupt that has arrived for the next key read or console write
// to act on, as the writing rules have it: SignalsPending no longer counts it.
void LeaveInterruptForNextWrite();

// Holds further interrupt signals back for the rest of the process, before the
// program ends on one: a wrapper that forwards the terminal's SIGINT (timeout
// --foreground, a supervisor) sends a copy that may land after the user's
// handlers are back, and must not turn the interrupt's exit into death by signal.
void HoldInterruptSignal();

// Discards every key typed and not yet read: what the input queue holds, then
// what the terminal holds. The start-up answers among them are taken first, so
// that a way out after them does not wait for answers that had come.
void DiscardTerminalInput();

// True when the process's standard output is this same terminal.
bool StandardOutputIsTerminal();

// Milliseconds on a monotonic clock, for the key decoder's escape wait.
std::int64_t MonotonicMilliseconds();

}  // namespace keldra
