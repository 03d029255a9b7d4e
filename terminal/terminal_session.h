// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Keldra Project Team
// The terminal layer's own shared state: the one session, the flags the signal
// handlers raise, and what the session's files in terminal/ give one another.
// Nothing outside terminal/ includes it, but for the unit test of WaitReady;
// the rest of the program uses terminal.h.
//
// Everything here is fixed-size and set up by OpenTerminal; nothing is allocated
// afterwards. Signal handlers never touch the terminal themselves (except the
// crash handler, which has no later to wait for): they raise a flag and write a
// byte to a self-pipe, and the next read, sleep or write acts on the flag. The
// self-pipe is what makes this race-free: a signal that lands between checking
// the flags and blocking in poll() still leaves a byte that ends the poll.
#pragma once

#include <poll.h>
#include <signal.h>
#include <termios.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "terminal/terminal.h"

namespace keldra::terminal {

// The plain form too, where these files call it.
using ::keldra::WriteAll;

inline constexpr std::size_t kInputQueueCapacity = 256;
inline constexpr std::size_t kRestoreCapacity = 64;
inline constexpr int kMaxModeChanges = 8;
// One slot for every signal number of the platform, 1 to kSignalSlots - 1: the
// set terminal_signals.cpp catches is taken from the numbers themselves.
#if defined(NSIG)
inline constexpr int kSignalSlots = NSIG;
#else
inline constexpr int kSignalSlots = _NSIG;
#endif

// =============================================================================
// Signal flags: written by the handlers, read and cleared on the main thread
// =============================================================================

static_assert(std::atomic<int>::is_always_lock_free, "signal flags must be lock-free");

extern std::atomic<int> g_interrupt_request;  // cleared by TakeInterruptRequest
extern std::atomic<int> g_interrupt_event;    // cleared when a wait reports it
extern std::atomic<int> g_interrupt_unheard;  // not yet left for the next key read or write
extern std::atomic<int> g_repaint_event;      // SIGWINCH or a resume
extern std::atomic<int> g_ending_signal;      // SIGTERM, SIGHUP ..., to be acted on
extern std::atomic<int> g_stop_request;       // SIGTSTP, SIGTTIN or SIGTTOU from outside
extern std::atomic<int> g_continued;          // SIGCONT: modes must be set again
extern std::atomic<int> g_continue_count;     // SIGCONTs so far, to see one that lands during a stop
extern std::atomic<int> g_modes_left;         // a handler gave the terminal back for a stop
extern std::atomic<int> g_blocking_call;      // the main thread is in a call that may block for ever
extern std::atomic<int> g_wake_fd;            // write end of the self-pipe
extern std::atomic<int> g_crash_restore_armed;

// =============================================================================
// The session
// =============================================================================

// One terminal mode the session has set: either the termios modes or a mode the
// terminal holds itself, set and undone by a pair of sequences.
enum class ModeKind : std::uint8_t { Termios, Sequence };

struct ModeChange {
  ModeKind kind;
  const char* set;   // Sequence: sent to set the mode
  const char* undo;  // Sequence: sent to undo it
};

// The start-up questions asked and which of their answers have come. Until all
// have, or the wait for them is over, a way out reads them first: they would
// reach the shell as typed text.
struct StartupQuestions {
  bool asked = false;
  bool width_asked = false;  // the probe glyph's cursor report
  bool width_answered = false;
  bool attributes_answered = false;
  std::int64_t deadline = -1;  // when the terminal counts as not answering
};

// The terminal's input: the bytes read and not yet handed out, in the order
// they came, and where the key decoder stands at them. A wait for the start-up
// answers tells apart the keys among them and cuts the answers out: the first
// `told_length` bytes are such keys, and `told_state` is the decoder's state
// past them.
struct InputQueue {
  std::uint8_t bytes[kInputQueueCapacity] = {};
  std::size_t length = 0;
  DecoderState state;  // at bytes[0]
  std::size_t told_length = 0;
  DecoderState told_state;      // at bytes[told_length], when that is not 0
  std::int64_t arrived_ms = 0;  // when the key reading last read bytes
};

struct Session {
  bool open = false;
  int input_fd = -1;
  int output_fd = -1;
  bool owns_input_fd = false;

  termios saved{};  // the user's modes, given back on every way out
  termios raw{};

  ModeChange modes[kMaxModeChanges] = {};
  int mode_count = 0;
  bool modes_entered = false;  // false while stopped, or continued in the background
  bool stalled = false;        // a write found the terminal not reading when the interrupt came

  // What the crash handler sends: every sequence undo, newest first.
  char restore_bytes[kRestoreCapacity] = {};
  std::size_t restore_length = 0;

  int wake_pipe[2] = {-1, -1};

  // The size the caller gave instead of asking the terminal (0: ask).
  WindowSize fixed_size = {0, 0};
  bool ask_questions = true;  // TerminalSetup::ask_startup_questions

  bool handlers_installed = false;
  // The signals caught, whose previous actions terminal_signals.cpp keeps (in a
  // table of its own, outside the session, which is cleared on every opening).
  sigset_t caught{};
  sigset_t previous_mask{};
  stack_t previous_stack{};

  // Keys typed before the program took the terminal, or while a stop waited for
  // the start-up answers, come first, as they were queued.
  InputQueue input;

  StartupQuestions questions;
};

extern Session g_session;

// =============================================================================
// What the files give one another
// =============================================================================

// terminal_io.cpp
// Writes all of the bytes, carrying on after partial writes and interruptions,
// and waiting while the terminal does not take them (the terminal's descriptor
// does not block). With `deadline` (a MonotonicMilliseconds moment) not -1, what
// is not written by then is dropped. With `hear_signals`, signals are acted on
// while it waits: an ending signal ends the program even when the terminal
// never reads again, and the interrupt key gives the write a short last wait.
void WriteAll(int fd, const char* bytes, std::size_t length, std::int64_t deadline,
              bool hear_signals);
void WriteAll(int fd, const char* text);
// Appends `text` to out[used..capacity) when it fits whole; returns the new length.
std::size_t Append(char* out, std::size_t used, std::size_t capacity, const char* text);
// Milliseconds left until `deadline` (-1: none, for ever), 0 once it has passed.
int RemainingMs(std::int64_t deadline);
std::int64_t DeadlineAfter(int milliseconds);
void DrainWakePipe();
// poll() for the terminal layer's descriptors, every wait of the layer goes
// through it: where poll cannot wait on a terminal device (macOS, or any build
// with KELDRA_POLL_BY_SELECT), it waits in select() and answers as poll would.
int WaitReady(pollfd* fds, nfds_t count, int timeout_ms);

// terminal_signals.cpp
void InstallSignalHandlers();
void RestoreSignalHandlers();
void ClearSignalFlags();
// Acts on the ending signals, a stop and a continue that have arrived.
void ActOnSignals();
// The events a wait reports (TerminalEvent), each once.
unsigned TakeEvents();
// The terminal hung up without a SIGHUP: ends as one would.
[[noreturn]] void EndOnHangup();

// terminal_modes.cpp
// Raw mode, recorded for its undo; false when the terminal refuses it.
bool EnterRawModes();
bool SequenceModesSet();
// True when the program's process group owns the terminal.
bool InForeground();
// Undoes every mode, newest first, keeping them to be set again after a stop.
void LeaveModes();
void ReenterModes();

// startup_answers.cpp
// True while an answer to the start-up questions is still on its way and the
// wait for it is not over.
bool AnswersOutstanding();

// terminal_input.cpp
// Empties the input queue, its decoder's state with it.
void ClearInputQueue();
// Queues the keys the cooked mode held before the program took the terminal.
void TakeCookedTypeahead();
// Reads the start-up answers still on their way, bounded; keys typed among
// them stay queued. With `up_to_last_answer` (a way out) not a byte past the
// last of them, so that keys typed after it stay for whatever reads the
// terminal next.
void AwaitStartupAnswers(bool up_to_last_answer = false);

}  // namespace keldra::terminal
