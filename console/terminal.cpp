// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Keldra Project Team
// The terminal session: raw mode, the undo stack, the signal paths and the waits.
//
// Everything here is fixed-size and set up by OpenTerminal; nothing is allocated
// afterwards. Signal handlers never touch the terminal themselves (except the
// crash handler, which has no later to wait for): they raise a flag and write a
// byte to a self-pipe, and the next read, sleep or write acts on the flag. The
// self-pipe is what makes this race-free: a signal that lands between checking
// the flags and blocking in poll() still leaves a byte that ends the poll.
#include "console/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <strings.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "console/escape_sequences.h"
#include "console/key_decoder.h"
#include "console/terminfo.h"

namespace keldra {

namespace {

// =============================================================================
// Limits and facts about the terminal
// =============================================================================

// Ctrl-\ becomes the interrupt key, so that Ctrl-C reaches the program as 3.
constexpr cc_t kInterruptKey = 0x1C;

// How long a way out waits for the answers to the start-up questions, counted
// from when they were sent: a terminal answers within a round trip of its link,
// and the last question, the device attributes, is one every VT-class terminal
// answers. Nothing else waits for them: they are taken from the keys as they come.
constexpr int kAnswerWaitMs = 1500;

// How long giving the terminal back waits for a terminal that has stopped
// reading (a stalled link, a paused emulator): the bytes are dropped after it,
// since an ending must not hang on the very terminal it gives back.
constexpr int kRestoreWaitMs = 200;
// How long a write that the interrupt key found blocked still waits for the
// terminal, so that on a terminal that is only slow the screen stays whole.
constexpr int kStalledWriteWaitMs = 100;
// The status of the interrupt key, and what it shows at the cursor, when it
// ends a call that blocks.
constexpr int kInterruptStatus = 255;
constexpr char kInterruptEcho[] = "^C\r\n";

constexpr std::size_t kTypeaheadCapacity = 256;
constexpr std::size_t kRestoreCapacity = 64;
constexpr int kMaxModeChanges = 8;

// The crash handlers run here, so that a stack overflow can still restore.
constexpr std::size_t kAlternateStackSize = 64 * 1024;
alignas(16) char g_alternate_stack[kAlternateStackSize];

// =============================================================================
// Signal flags: written by the handlers, read and cleared on the main thread
// =============================================================================

static_assert(std::atomic<int>::is_always_lock_free, "signal flags must be lock-free");

std::atomic<int> g_interrupt_request{0};  // cleared by TakeInterruptRequest
std::atomic<int> g_interrupt_event{0};    // cleared when a wait reports it
std::atomic<int> g_interrupt_unheard{0};  // not yet left for the next key read or write
std::atomic<int> g_repaint_event{0};      // SIGWINCH or a resume
std::atomic<int> g_ending_signal{0};      // SIGTERM, SIGHUP ..., to be acted on
std::atomic<int> g_stop_request{0};       // SIGTSTP, SIGTTIN or SIGTTOU from outside
std::atomic<int> g_continued{0};          // SIGCONT: modes must be set again
std::atomic<int> g_continue_count{0};     // SIGCONTs so far, to see one that lands during a stop
std::atomic<int> g_modes_left{0};         // a handler gave the terminal back for a stop
std::atomic<int> g_blocking_call{0};      // the main thread is in a call that may block for ever
std::atomic<int> g_wake_fd{-1};           // write end of the self-pipe
std::atomic<int> g_crash_restore_armed{0};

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

// Every signal whose default action would end the program is caught, so that
// none can leave the terminal raw: those sent to end it (SIGTERM, SIGHUP, and
// the rarer SIGQUIT, SIGUSR1 ... from `kill`) are acted on at the next wait,
// the crash signals at once. SIGPIPE and SIGXFSZ are ignored by the program.
// SIGTTIN and SIGTTOU stop the program as SIGTSTP does, with the terminal given
// back first.
struct HandledSignal {
  int number;
  bool crash;  // a fault in the program: the restore string at once, then death by it
};

constexpr HandledSignal kHandledSignals[] = {
    {SIGINT, false},  {SIGWINCH, false}, {SIGTSTP, false},   {SIGTTIN, false}, {SIGTTOU, false},
    {SIGCONT, false}, {SIGTERM, false},  {SIGHUP, false},    {SIGQUIT, false}, {SIGUSR1, false},
    {SIGUSR2, false}, {SIGALRM, false},  {SIGVTALRM, false}, {SIGPROF, false}, {SIGXCPU, false},
    {SIGPWR, false},  {SIGSEGV, true},   {SIGBUS, true},     {SIGFPE, true},   {SIGILL, true},
    {SIGABRT, true},  {SIGSYS, true},    {SIGTRAP, true}};
constexpr int kHandledSignalCount = sizeof kHandledSignals / sizeof kHandledSignals[0];

bool IsCrashSignal(int number) {
  for (const HandledSignal& handled : kHandledSignals) {
    if (handled.number == number) return handled.crash;
  }
  return false;
}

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
  struct sigaction previous_actions[kHandledSignalCount] = {};
  sigset_t previous_mask{};
  stack_t previous_stack{};

  // Keys typed before the program took the terminal, or while a stop waited for
  // the start-up answers: handed out first.
  std::uint8_t typeahead[kTypeaheadCapacity] = {};
  std::size_t typeahead_start = 0;
  std::size_t typeahead_end = 0;

  StartupQuestions questions;
};

Session g_session;

// =============================================================================
// Small helpers
// =============================================================================

int RemainingMs(std::int64_t deadline);
std::int64_t DeadlineAfter(int milliseconds);
void DrainWakePipe();
void ActOnSignals();
void AwaitStartupAnswers();

// Writes all of the bytes, carrying on after partial writes and interruptions,
// and waiting while the terminal does not take them (the terminal's descriptor
// does not block). With `deadline` (a MonotonicMilliseconds moment) not -1, what
// is not written by then is dropped. With `hear_signals`, signals are acted on
// while it waits: an ending signal ends the program even when the terminal
// never reads again, and the interrupt key gives the write a short last wait.
void WriteAll(int fd, const char* bytes, std::size_t length, std::int64_t deadline,
              bool hear_signals) {
  while (length > 0) {
    const ssize_t written = write(fd, bytes, length);
    if (written > 0) {
      bytes += written;
      length -= static_cast<std::size_t>(written);
      continue;
    }
    const int error = written < 0 ? errno : EIO;
    if (error != EINTR && error != EAGAIN) return;  // the terminal is gone
    if (hear_signals) {
      ActOnSignals();
      if (deadline < 0 && g_interrupt_request.load() != 0) {
        g_session.stalled = true;
        deadline = DeadlineAfter(kStalledWriteWaitMs);
      }
    }
    const int wait = RemainingMs(deadline);
    if (wait == 0) return;
    if (error == EAGAIN) {
      pollfd ready[2] = {{fd, POLLOUT, 0}, {g_session.wake_pipe[0], POLLIN, 0}};
      const nfds_t count = hear_signals && g_session.wake_pipe[0] >= 0 ? 2 : 1;
      if (poll(ready, count, wait) > 0 && count == 2 && ready[1].revents != 0) DrainWakePipe();
    }
  }
}

// The plain form, declared in terminal.h and defined below.
using ::keldra::WriteAll;

void WriteAll(int fd, const char* text) {
  WriteAll(fd, text, std::strlen(text));
}

std::size_t Append(char* out, std::size_t used, std::size_t capacity, const char* text) {
  const std::size_t length = std::strlen(text);
  if (used + length > capacity) return used;
  std::memcpy(out + used, text, length);
  return used + length;
}

int RemainingMs(std::int64_t deadline) {
  if (deadline < 0) return -1;
  const std::int64_t remaining = deadline - MonotonicMilliseconds();
  return remaining > 0 ? static_cast<int>(remaining) : 0;
}

std::int64_t DeadlineAfter(int milliseconds) {
  return milliseconds < 0 ? -1 : MonotonicMilliseconds() + milliseconds;
}

void Refuse(const char* reason) {
  char line[256];
  const int length =
      std::snprintf(line, sizeof line, "%s: %s\n", program_invocation_short_name, reason);
  if (length > 0) {
    WriteAll(STDERR_FILENO, line,
             static_cast<std::size_t>(length) < sizeof line ? static_cast<std::size_t>(length)
                                                            : sizeof line - 1);
  }
}

void DrainWakePipe() {
  char discard[64];
  while (read(g_session.wake_pipe[0], discard, sizeof discard) > 0) {
  }
}

// =============================================================================
// Signal handlers
// =============================================================================

void WakeMainLoop() {
  const int fd = g_wake_fd.load();
  if (fd < 0) return;
  const char byte = 0;
  const ssize_t ignored = write(fd, &byte, 1);
  (void)ignored;  // a full pipe already holds a wake-up
}

// Gives the terminal back from a signal handler, with async-signal-safe calls
// only: the restore string composed in advance, one attempt at it (the
// descriptor does not block, so a terminal that stopped reading costs nothing),
// and the user's modes, taking effect at once.
void RestoreFromHandler() {
  const ssize_t ignored =
      write(g_session.output_fd, g_session.restore_bytes, g_session.restore_length);
  (void)ignored;
  tcsetattr(g_session.input_fd, TCSANOW, &g_session.saved);
}

// A signal that lands while the main thread is in a call that may block for ever
// (opening a FIFO, reading a terminal as a file) is acted on here and now: the
// call may never return to let the main thread look at the flags.
void ActInBlockingCall(int number) {
  if (g_crash_restore_armed.exchange(0) != 0) {
    if (number == SIGINT) {
      const ssize_t ignored = write(g_session.output_fd, kInterruptEcho, sizeof kInterruptEcho - 1);
      (void)ignored;
    }
    RestoreFromHandler();
  }
  if (number == SIGINT) _exit(kInterruptStatus);
  // The signal is blocked while this handler runs: with the default action put
  // back, it is delivered again when the handler returns, and ends the process.
  signal(number, SIG_DFL);
  raise(number);
}

// A stop inside a call that may block for ever: the same restore, then the stop.
// On continue the main thread finds the modes left and sets them again.
void StopInBlockingCall() {
  const int continues = g_continue_count.load();
  if (g_crash_restore_armed.exchange(0) != 0) {
    RestoreFromHandler();
    g_modes_left.store(1);
  }
  g_stop_request.store(0);
  if (g_continue_count.load() == continues) raise(SIGSTOP);
}

// Ctrl-\ is the quit key while the terminal still has the user's modes, in the
// moment between the start and raw mode: the terminal's own SIGQUIT then counts
// as the interrupt key, as Ctrl-\ does from raw mode on. A SIGQUIT sent with
// kill comes from a process, not from the kernel.
bool IsQuitKey(int number, const siginfo_t* info) {
  return number == SIGQUIT && info != nullptr && info->si_code == SI_KERNEL;
}

void OnSignal(int number, siginfo_t* info, void*) {
  const int saved_errno = errno;
  const bool blocking = g_blocking_call.load() != 0;
  if (IsQuitKey(number, info)) number = SIGINT;
  switch (number) {
    case SIGINT:
      g_interrupt_request.store(1);
      g_interrupt_event.store(1);
      g_interrupt_unheard.store(1);
      if (blocking) ActInBlockingCall(number);
      break;
    case SIGWINCH:
      g_repaint_event.store(1);
      break;
    case SIGCONT:
      // A stop not yet acted on is undone by this continue: acting on it later
      // would stop the program with nobody left to continue it.
      g_stop_request.store(0);
      g_continue_count.fetch_add(1);
      g_continued.store(1);
      g_repaint_event.store(1);
      break;
    case SIGTSTP:
    case SIGTTIN:
    case SIGTTOU:
      g_stop_request.store(1);
      if (blocking) StopInBlockingCall();
      break;
    default:  // SIGTERM, SIGHUP and the other ending signals
      g_ending_signal.store(number);
      if (blocking) ActInBlockingCall(number);
      break;
  }
  WakeMainLoop();
  errno = saved_errno;
}

// A crash leaves no later moment to act in: give the terminal back here, with
// one write and one tcsetattr (both async-signal-safe), then die by the signal.
void OnCrash(int number) {
  const int saved_errno = errno;
  if (g_crash_restore_armed.exchange(0) != 0) RestoreFromHandler();
  errno = saved_errno;
  // SA_RESETHAND has put the default action back, and the signal is blocked until
  // this handler returns: it is then delivered again and ends the process.
  raise(number);
}

void InstallSignalHandlers() {
  stack_t stack{};
  stack.ss_sp = g_alternate_stack;
  stack.ss_size = sizeof g_alternate_stack;
  sigaltstack(&stack, &g_session.previous_stack);

  for (int i = 0; i < kHandledSignalCount; ++i) {
    const int number = kHandledSignals[i].number;
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    if (IsCrashSignal(number)) {
      action.sa_handler = OnCrash;
      action.sa_flags = SA_ONSTACK | SA_RESETHAND;
    } else {
      // No SA_RESTART: a call that blocks returns EINTR, so that the signal is
      // heard (a restarted open of a FIFO would wait for ever, deaf).
      action.sa_sigaction = OnSignal;
      action.sa_flags = SA_SIGINFO;
    }
    sigaction(number, &action, &g_session.previous_actions[i]);
  }
  // A signal blocked by whoever started the program would never reach its
  // handler: the interrupt key would do nothing and SIGTERM would wait for ever.
  sigset_t handled;
  sigemptyset(&handled);
  for (const HandledSignal& signal : kHandledSignals) sigaddset(&handled, signal.number);
  sigprocmask(SIG_UNBLOCK, &handled, &g_session.previous_mask);
  g_session.handlers_installed = true;
}

void RestoreSignalHandlers() {
  if (!g_session.handlers_installed) return;
  // Blocked again only what was blocked before: unblocking here could deliver a
  // signal held back on purpose (HoldInterruptSignal) to its default action.
  sigset_t reblock;
  sigemptyset(&reblock);
  for (const HandledSignal& signal : kHandledSignals) {
    if (sigismember(&g_session.previous_mask, signal.number) == 1) {
      sigaddset(&reblock, signal.number);
    }
  }
  sigprocmask(SIG_BLOCK, &reblock, nullptr);
  for (int i = 0; i < kHandledSignalCount; ++i) {
    sigaction(kHandledSignals[i].number, &g_session.previous_actions[i], nullptr);
  }
  sigaltstack(&g_session.previous_stack, nullptr);
  g_session.handlers_installed = false;
}

void ClearSignalFlags() {
  g_interrupt_request.store(0);
  g_interrupt_event.store(0);
  g_interrupt_unheard.store(0);
  g_repaint_event.store(0);
  g_ending_signal.store(0);
  g_stop_request.store(0);
  g_continued.store(0);
  g_modes_left.store(0);
  g_blocking_call.store(0);
}

// =============================================================================
// Modes and their undo stack
// =============================================================================

void PushMode(ModeKind kind, const char* set, const char* undo) {
  if (g_session.mode_count >= kMaxModeChanges) return;
  g_session.modes[g_session.mode_count++] = ModeChange{kind, set, undo};
}

// No echo, no line editing, no flow control, no CR/LF translation either way;
// signals stay on, but only Ctrl-\ raises one (SIGINT). Ctrl-C, Ctrl-Z and
// Ctrl-S all reach the program as the codes 3, 26 and 19.
termios RawModes(const termios& user) {
  termios raw = user;
  raw.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
  raw.c_oflag &= ~OPOST;
  raw.c_lflag &= ~(ECHO | ECHONL | ICANON | IEXTEN);
  raw.c_lflag |= ISIG;
  raw.c_cflag &= ~(CSIZE | PARENB);
  raw.c_cflag |= CS8;
  raw.c_cc[VINTR] = kInterruptKey;
  raw.c_cc[VQUIT] = _POSIX_VDISABLE;
  raw.c_cc[VSUSP] = _POSIX_VDISABLE;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  return raw;
}

// True when the program's process group owns the terminal; a descriptor that is
// no terminal (a pipe in tests) counts as owned.
bool InForeground() {
  const pid_t owner = tcgetpgrp(g_session.input_fd);
  return owner < 0 || owner == getpgrp();
}

// Sets the modes, taking effect at once. Started in the background, the program
// is stopped by SIGTTOU here until brought to the foreground, then tries again.
bool SetModesNow(const termios& modes) {
  for (;;) {
    if (tcsetattr(g_session.input_fd, TCSANOW, &modes) == 0) return true;
    if (errno != EINTR) return false;
    if (g_stop_request.exchange(0) != 0) raise(SIGSTOP);
  }
}

// TCSANOW rather than TCSAFLUSH: keys typed before the start must stay queued.
// False when a terminal refuses raw mode: with echo and line editing on, no
// prompt could work.
bool EnterRawModes() {
  if (tcgetattr(g_session.input_fd, &g_session.saved) != 0) return true;  // a pipe: no modes
  g_session.raw = RawModes(g_session.saved);
  if (!SetModesNow(g_session.raw)) return false;
  PushMode(ModeKind::Termios, nullptr, nullptr);
  return true;
}

}  // namespace

void WriteAll(int fd, const char* bytes, std::size_t length) {
  WriteAll(fd, bytes, length, -1, false);
}

std::uint8_t UncookTypedByte(std::uint8_t byte, unsigned input_flags) {
  constexpr std::uint8_t kReturn = '\r';
  constexpr std::uint8_t kNewline = '\n';
  const bool cr_became_lf = (input_flags & ICRNL) != 0 && (input_flags & IGNCR) == 0;
  const bool lf_became_cr = (input_flags & INLCR) != 0;
  // A queued LF is Enter when Enter was turned into LF; Ctrl-J could give the same
  // LF, but is far rarer. A queued CR is Ctrl-J when Enter could not leave a CR.
  if (byte == kNewline && cr_became_lf) return kReturn;
  if (byte == kReturn && lf_became_cr && (cr_became_lf || (input_flags & IGNCR) != 0)) {
    return kNewline;
  }
  return byte;
}

namespace {

// Keys typed before the program took the terminal were queued by its cooked
// mode, which has already translated them (Enter to LF under ICRNL). They are
// taken now, as what the user typed, ahead of everything read later.
void TakeCookedTypeahead() {
  pollfd ready = {g_session.input_fd, POLLIN, 0};
  if (poll(&ready, 1, 0) <= 0 || (ready.revents & POLLIN) == 0) return;
  std::uint8_t* free_space = g_session.typeahead + g_session.typeahead_end;
  const ssize_t got =
      read(g_session.input_fd, free_space, kTypeaheadCapacity - g_session.typeahead_end);
  if (got <= 0) return;
  for (ssize_t i = 0; i < got; ++i) {
    free_space[i] = UncookTypedByte(free_space[i], g_session.saved.c_iflag);
  }
  g_session.typeahead_end += static_cast<std::size_t>(got);
}

bool SequenceModesSet() {
  for (int i = 0; i < g_session.mode_count; ++i) {
    if (g_session.modes[i].kind == ModeKind::Sequence) return true;
  }
  return false;
}

// The restore's bytes down from mode `index`: SGR 0 and a visible cursor first
// when `first` (the program may leave either changed once it has sent anything),
// then the undo of each sequence mode, newest first, as far as the next mode
// that is not a sequence. Leaves `index` on that mode (-1 past the oldest);
// returns the length. A session that never sent a byte gives back none.
std::size_t ComposeUndo(char* out, std::size_t capacity, int& index, bool first) {
  std::size_t used = 0;
  if (first && SequenceModesSet()) {
    used = Append(out, used, capacity, sequence::kResetAttributes);
    used = Append(out, used, capacity, sequence::kCursorVisible);
  }
  for (; index >= 0 && g_session.modes[index].kind == ModeKind::Sequence; --index) {
    used = Append(out, used, capacity, g_session.modes[index].undo);
  }
  return used;
}

// What the crash handler sends: the restore's bytes of every sequence mode at
// once, the terminal modes between them left to its tcsetattr.
void ComposeRestoreBytes() {
  char* out = g_session.restore_bytes;
  int index = g_session.mode_count - 1;
  std::size_t used = ComposeUndo(out, kRestoreCapacity, index, true);
  while (index >= 0) {
    --index;  // a terminal mode: the crash handler's tcsetattr gives it back
    used += ComposeUndo(out + used, kRestoreCapacity - used, index, false);
  }
  g_session.restore_length = used;
}

void SetTerminalMode(const char* set, const char* undo) {
  WriteAll(g_session.output_fd, set);
  PushMode(ModeKind::Sequence, set, undo);
  ComposeRestoreBytes();
}

// Undoes every mode, newest first, keeping the stack so the modes can be set
// again after a stop. It never waits long for a terminal that does not read:
// the modes are given back whatever becomes of the bytes.
void LeaveModes() {
  const std::int64_t deadline = DeadlineAfter(kRestoreWaitMs);
  char pending[kRestoreCapacity];
  int index = g_session.mode_count - 1;
  std::size_t used = ComposeUndo(pending, sizeof pending, index, true);
  while (index >= 0) {
    WriteAll(g_session.output_fd, pending, used, deadline, false);
    tcsetattr(g_session.input_fd, TCSANOW, &g_session.saved);
    --index;
    used = ComposeUndo(pending, sizeof pending, index, false);
  }
  WriteAll(g_session.output_fd, pending, used, deadline, false);
  g_session.modes_entered = false;
}

void ReenterModes() {
  const std::int64_t deadline = DeadlineAfter(kRestoreWaitMs);
  for (int i = 0; i < g_session.mode_count; ++i) {
    const ModeChange& mode = g_session.modes[i];
    if (mode.kind == ModeKind::Sequence) {
      WriteAll(g_session.output_fd, mode.set, std::strlen(mode.set), deadline, false);
    } else {
      tcsetattr(g_session.input_fd, TCSANOW, &g_session.raw);
    }
  }
  g_session.modes_entered = true;
}

// =============================================================================
// Acting on signals, on the main thread
// =============================================================================

// SIGTERM, SIGHUP and the other ending signals: give the terminal back, then die
// by the same signal, so the parent sees how the program ended.
void ActOnEndingSignal() {
  const int number = g_ending_signal.exchange(0);
  if (number == 0) return;
  RestoreTerminal();
  signal(number, SIG_DFL);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, number);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  raise(number);
  _exit(128 + number);  // not reached
}

// SIGTSTP, SIGTTIN or SIGTTOU from outside (the suspend key is off): the shell
// must get the terminal as the user had it while the program is stopped. In the
// background the terminal is the foreground job's, and is left alone.
void ActOnStopRequest() {
  const int continues = g_continue_count.load();
  if (g_stop_request.exchange(0) == 0) return;
  AwaitStartupAnswers();  // read now, or the shell would read them while we are stopped
  g_crash_restore_armed.store(0);
  if (g_session.modes_entered && InForeground()) LeaveModes();
  g_session.modes_entered = false;
  // A continue that came while the modes were being left has undone the stop.
  if (g_continue_count.load() == continues) raise(SIGSTOP);
  // Execution resumes here on SIGCONT.
}

// After any stop the shell has had the terminal and may have changed its modes:
// they are set again, once the program is in the foreground. Continued in the
// background (`bg`), it stops again until brought back (`fg`), as a program
// that needs the terminal does, rather than draw over the shell.
void ResumeModes() {
  if (g_modes_left.exchange(0) != 0) g_session.modes_entered = false;
  // Stopped by SIGSTOP, which no handler sees, the program is continued all the
  // same: the modes are set again after every continue.
  if (g_continued.exchange(0) != 0) g_session.modes_entered = false;
  while (g_session.open && !g_session.modes_entered) {
    ActOnEndingSignal();
    if (InForeground()) {
      ReenterModes();
      g_crash_restore_armed.store(1);
      g_repaint_event.store(1);
      return;
    }
    raise(SIGSTOP);
  }
}

void ActOnSignals() {
  ActOnEndingSignal();
  ActOnStopRequest();
  ResumeModes();
}

unsigned TakeEvents() {
  unsigned events = 0;
  if (g_interrupt_event.exchange(0) != 0) events |= kTerminalInterrupt;
  if (g_repaint_event.exchange(0) != 0) events |= kTerminalRepaint;
  return events;
}

// The terminal hung up (the window closed) without a SIGHUP reaching us, as
// when it is not our controlling terminal: end as a hang-up would.
[[noreturn]] void EndOnHangup() {
  g_ending_signal.store(SIGHUP);
  ActOnEndingSignal();
  _exit(128 + SIGHUP);
}

// =============================================================================
// Start-up facts
// =============================================================================

bool TerminalTypeUsable() {
  const char* type = std::getenv("TERM");
  return type != nullptr && type[0] != '\0' && std::strcmp(type, "dumb") != 0;
}

WindowSize MeasureWindow(WindowSize fixed, int input_fd, int output_fd) {
  if (fixed.columns > 0 && fixed.rows > 0) return fixed;
  winsize size{};
  if ((ioctl(output_fd, TIOCGWINSZ, &size) == 0 || ioctl(input_fd, TIOCGWINSZ, &size) == 0) &&
      size.ws_col > 0 && size.ws_row > 0) {
    return {size.ws_col, size.ws_row};
  }
  return {kMinimumColumns, kMinimumRows};
}

// "UTF-8", "utf8", "Utf-8" ... : the codeset as a locale name spells it.
bool CodesetIsUtf8(const char* codeset, std::size_t length) {
  return (length == 5 && strncasecmp(codeset, "utf-8", 5) == 0) ||
         (length == 4 && strncasecmp(codeset, "utf8", 4) == 0);
}

// The user's locale decides whether the terminal takes UTF-8. Only its name is
// read: the program's own text is code page 437 and nothing in it depends on
// the C library's locale, so the locale files are never loaded (setlocale would
// cost more at start than the rest of it, and fails for a locale that is named
// but not installed, although the terminal takes UTF-8 all the same).
bool LocaleIsUtf8() {
  return LocaleNamesUtf8(std::getenv("LC_ALL"), std::getenv("LC_CTYPE"), std::getenv("LANG"));
}

// What the environment and the terminfo entry say; the terminal's own answers
// are added by ApplyStartupAnswers.
TerminalCaps ReadCaps() {
  TerminalCaps caps;
  caps.utf8 = OutputEncodingFor(LocaleIsUtf8()) == TextEncoding::Utf8;
  const char* no_colour = std::getenv("NO_COLOR");
  caps.colour_mode = DecideColourMode(0, std::getenv("COLORTERM"), no_colour);
  // Without colour nothing terminfo could say matters: every erase is in the
  // terminal's own colours.
  if (caps.colour_mode == ColourMode::None) return caps;
  const TerminfoFacts terminfo = ReadTerminfo(std::getenv("TERM"));
  caps.colour_mode = DecideColourMode(terminfo.colours, std::getenv("COLORTERM"), no_colour);
  caps.erases_in_paper = terminfo.bce;
  return caps;
}

// =============================================================================
// The start-up questions and their answers
// =============================================================================

// The start-up questions, in one write: in UTF-8, how wide one ═ is (written in
// column 1 of the cursor's row, where the cursor then stands one column past
// it), then the device attributes, which every VT-class terminal answers, last,
// so that its answer marks the end of the others. The probe is blanked and the
// cursor put back; the first screen clears it all anyway.
std::size_t ComposeStartupQuestions(bool probe_width, char* out, std::size_t capacity) {
  std::size_t used = 0;
  if (probe_width) {
    used = Append(out, used, capacity, sequence::kSaveCursor);
    out[used++] = sequence::kCarriageReturn;
    used = Append(out, used, capacity, sequence::kWidthProbeGlyph);
    used = Append(out, used, capacity, sequence::kQueryCursor);
    out[used++] = sequence::kCarriageReturn;
    // As many cells as a glyph sent in UTF-8 to a terminal that does not take it covers.
    used = Append(out, used, capacity, "   ");
    used = Append(out, used, capacity, sequence::kRestoreCursor);
  }
  return Append(out, used, capacity, sequence::kQueryDeviceAttributes);
}

bool AnswersOutstanding() {
  const StartupQuestions& questions = g_session.questions;
  if (!questions.asked) return false;
  if (questions.attributes_answered && (questions.width_answered || !questions.width_asked)) {
    return false;
  }
  return RemainingMs(questions.deadline) != 0;
}

// Decodes what a way out read while it waited: the answers are noted and cut
// out, the keys typed meanwhile go to the typeahead, in order. Returns how many
// bytes at the end are the start of something still unfinished.
std::size_t TakeAnswersFrom(DecoderState& state, std::uint8_t* bytes, std::size_t length) {
  std::size_t at = 0;
  while (at < length) {
    const DecodedKey key = DecodeKey(state, bytes + at, length - at, 0);
    if (key.status == DecodeStatus::Incomplete) break;
    state = key.state;
    if (key.answer.kind != AnswerKind::None) {
      TakeStartupAnswer(key.answer);
    } else if (key.consumed > 0 && g_session.typeahead_end + key.consumed <= kTypeaheadCapacity) {
      std::memcpy(g_session.typeahead + g_session.typeahead_end, bytes + at, key.consumed);
      g_session.typeahead_end += key.consumed;
    }
    if (key.consumed == 0) break;
    at += key.consumed;
  }
  std::memmove(bytes, bytes + at, length - at);
  return length - at;
}

// Reads the answers still on their way until all are in or their wait is over.
// Signals only interrupt the wait: they stay raised for the caller. Runs on the
// main thread only, before the terminal is given back or left for a stop.
void AwaitStartupAnswers() {
  DecoderState state;
  std::uint8_t bytes[64];
  std::size_t held = 0;
  while (AnswersOutstanding()) {
    pollfd ready = {g_session.input_fd, POLLIN, 0};
    const int count = poll(&ready, 1, RemainingMs(g_session.questions.deadline));
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) break;
    const ssize_t got = read(g_session.input_fd, bytes + held, sizeof bytes - held);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (got <= 0) break;
    held = TakeAnswersFrom(state, bytes, held + static_cast<std::size_t>(got));
    if (held == sizeof bytes) held = 0;  // no answer is that long
  }
  g_session.questions.asked = false;
}

std::size_t TakeTypeahead(std::uint8_t* buffer, std::size_t capacity) {
  std::size_t waiting = g_session.typeahead_end - g_session.typeahead_start;
  if (waiting > capacity) waiting = capacity;
  std::memcpy(buffer, g_session.typeahead + g_session.typeahead_start, waiting);
  g_session.typeahead_start += waiting;
  if (g_session.typeahead_start == g_session.typeahead_end) {
    g_session.typeahead_start = 0;
    g_session.typeahead_end = 0;
  }
  return waiting;
}

void CloseSessionFds() {
  g_wake_fd.store(-1);
  for (int& fd : g_session.wake_pipe) {
    if (fd >= 0) close(fd);
    fd = -1;
  }
  if (g_session.owns_input_fd && g_session.input_fd >= 0) close(g_session.input_fd);
  g_session.owns_input_fd = false;
  g_session.input_fd = -1;
  g_session.output_fd = -1;
}

}  // namespace

// =============================================================================
// Opening and restoring
// =============================================================================

bool OpenTerminal(const TerminalSetup& setup, TerminalInfo& info) {
  if (g_session.open) return true;  // one session per process: the first one holds
  if (!TerminalTypeUsable()) {
    Refuse("needs a terminal that can place its cursor (TERM is unset or \"dumb\")");
    return false;
  }

  int input_fd = setup.input_fd;
  const bool owns_input_fd = input_fd < 0;
  if (owns_input_fd) {
    // Not blocking: a terminal that stops reading must not hold a write, and
    // with it the program, beyond the reach of its signals.
    input_fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (input_fd < 0) {
      char reason[160];
      std::snprintf(reason, sizeof reason, "needs a terminal to run in (/dev/tty: %s)",
                    std::strerror(errno));
      Refuse(reason);
      return false;
    }
  }
  const int output_fd = setup.output_fd < 0 ? input_fd : setup.output_fd;

  int wake_pipe[2];
  if (pipe2(wake_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    Refuse("cannot set up its signal handling (no pipe)");
    if (owns_input_fd) close(input_fd);
    return false;
  }

  g_session = Session{};
  g_session.input_fd = input_fd;
  g_session.output_fd = output_fd;
  g_session.owns_input_fd = owns_input_fd;
  g_session.wake_pipe[0] = wake_pipe[0];
  g_session.wake_pipe[1] = wake_pipe[1];
  g_session.fixed_size = {setup.columns, setup.rows};
  g_wake_fd.store(wake_pipe[1]);
  ClearSignalFlags();

  // The handlers come first, so that no signal can end the program between
  // entering raw mode and being able to undo it.
  if (setup.install_signal_handlers) InstallSignalHandlers();
  if (!EnterRawModes()) {
    char reason[160];
    std::snprintf(reason, sizeof reason, "cannot put the terminal into raw mode (%s)",
                  std::strerror(errno));
    RestoreSignalHandlers();
    CloseSessionFds();
    Refuse(reason);
    return false;
  }
  TakeCookedTypeahead();
  g_session.ask_questions = setup.ask_startup_questions;
  g_session.modes_entered = true;
  g_session.open = true;
  g_crash_restore_armed.store(1);

  info = TerminalInfo{};
  info.caps = ReadCaps();
  const WindowSize size = MeasureTerminalWindow();
  info.columns = size.columns;
  info.rows = size.rows;
  info.render = RenderOptionsFor(info.caps);
  info.startup = StartupColoursFor(info.caps);
  return true;
}

void EnterScreenModes() {
  if (!g_session.open || SequenceModesSet()) return;
  SetTerminalMode(sequence::kAutoWrapOff, sequence::kAutoWrapOn);
}

void AskStartupQuestions(const TerminalCaps& caps) {
  if (!g_session.open || !g_session.ask_questions || g_session.questions.asked) return;
  char questions[64];
  const std::size_t length = ComposeStartupQuestions(caps.utf8, questions, sizeof questions);
  // Outstanding from the first byte on: a way out taken while the write waits
  // reads what has come of the answers.
  g_session.questions = StartupQuestions{true, caps.utf8, false, false, DeadlineAfter(kAnswerWaitMs)};
  WriteAll(g_session.output_fd, questions, length, -1, /*hear_signals=*/true);
  // The wait counts from the moment the terminal has the questions.
  g_session.questions.deadline = DeadlineAfter(kAnswerWaitMs);
}

int TakeStartupAnswer(const TerminalAnswer& answer) {
  StartupQuestions& questions = g_session.questions;
  if (answer.kind == AnswerKind::DeviceAttributes) questions.attributes_answered = true;
  if (answer.kind != AnswerKind::CursorPosition || !questions.width_asked ||
      questions.width_answered) {
    return -1;
  }
  questions.width_answered = true;
  // The glyph went into column 1.
  return answer.column - 1;
}

void RestoreTerminal() {
  if (!g_session.open) return;
  // While the modes are still the program's: an answer that came after them
  // would be the shell's typed text. What is left of them then, a half one or
  // one sent twice, is drained.
  if (g_session.modes_entered && g_session.questions.asked) {
    AwaitStartupAnswers();
    tcflush(g_session.input_fd, TCIFLUSH);
  }
  g_session.open = false;
  g_crash_restore_armed.store(0);
  g_blocking_call.store(0);
  if (g_session.modes_entered) LeaveModes();
  g_session.mode_count = 0;
  RestoreSignalHandlers();
  CloseSessionFds();
  g_session.typeahead_start = 0;
  g_session.typeahead_end = 0;
}

// =============================================================================
// A window too small for the screens
// =============================================================================

WindowSize MeasureTerminalWindow() {
  return MeasureWindow(g_session.fixed_size, g_session.input_fd, g_session.output_fd);
}

bool WindowLargeEnough(WindowSize size) {
  return size.columns >= kMinimumColumns && size.rows >= kMinimumRows;
}

std::size_t ComposeSmallWindowLine(WindowSize size, char* out, std::size_t capacity) {
  if (capacity == 0) return 0;
  // Longest first; the first one narrower than the window is taken.
  static constexpr const char* kWordings[] = {
      "Keldra needs %dx%d; this window is %dx%d. Enlarge it, or press Ctrl-\\ to leave.",
      "Keldra needs %dx%d; this is %dx%d. Enlarge it, or press Ctrl-\\.",
      "Needs %dx%d, now %dx%d; Ctrl-\\ quits",
      "Needs %dx%d; Ctrl-\\ quits",
  };
  const std::size_t room = size.columns > 1 ? static_cast<std::size_t>(size.columns - 1) : 0;
  char line[128];
  int length = 0;
  for (const char* wording : kWordings) {
    length = std::snprintf(line, sizeof line, wording, kMinimumColumns, kMinimumRows,
                           size.columns, size.rows);
    if (length > 0 && static_cast<std::size_t>(length) <= room) break;
  }
  std::size_t kept = length > 0 ? static_cast<std::size_t>(length) : 0;
  if (kept > room) kept = room;  // a very narrow window: as much of the shortest as fits
  if (kept > capacity) kept = capacity;
  std::memcpy(out, line, kept);
  return kept;
}

namespace {

void ShowSmallWindowLine(WindowSize size, WindowLinePlace place) {
  char bytes[192];
  std::size_t used = 0;
  used = Append(bytes, used, sizeof bytes, sequence::kResetAttributes);
  if (place == WindowLinePlace::TopRow) {
    used = Append(bytes, used, sizeof bytes, sequence::kCursorHome);
    used = Append(bytes, used, sizeof bytes, sequence::kEraseScreen);
  } else {
    bytes[used++] = sequence::kCarriageReturn;
  }
  used += ComposeSmallWindowLine(size, bytes + used, sizeof bytes - used - 8);
  used = Append(bytes, used, sizeof bytes, sequence::kEraseLineTail);
  WriteAll(g_session.output_fd, bytes, used);
}

void EraseSmallWindowLine() {
  char bytes[8];
  std::size_t used = 0;
  bytes[used++] = sequence::kCarriageReturn;
  used = Append(bytes, used, sizeof bytes, sequence::kEraseLineTail);
  WriteAll(g_session.output_fd, bytes, used);
}

}  // namespace

bool WaitForLargeWindow(WindowLinePlace place) {
  if (!g_session.open) return true;
  WindowSize size = MeasureTerminalWindow();
  if (WindowLargeEnough(size)) return true;
  ShowSmallWindowLine(size, place);
  for (;;) {
    // Only the self-pipe is watched: typed keys stay queued for later.
    pollfd ready = {g_session.wake_pipe[0], POLLIN, 0};
    if (poll(&ready, 1, -1) > 0) DrainWakePipe();
    ActOnSignals();
    const unsigned events = TakeEvents();
    // The interrupt stays raised in g_interrupt_request for the caller.
    if (events & kTerminalInterrupt) return false;
    if ((events & kTerminalRepaint) == 0) continue;
    const WindowSize now = MeasureTerminalWindow();
    if (WindowLargeEnough(now)) {
      if (place == WindowLinePlace::CursorRow) EraseSmallWindowLine();
      return true;
    }
    // Shown again even at the same size: a resume after a stop needs it too.
    size = now;
    ShowSmallWindowLine(size, place);
  }
}

bool LocaleNamesUtf8(const char* lc_all, const char* lc_ctype, const char* lang) {
  const char* name = nullptr;
  for (const char* candidate : {lc_all, lc_ctype, lang}) {
    if (candidate != nullptr && candidate[0] != '\0') {
      name = candidate;
      break;
    }
  }
  if (name == nullptr) return false;  // the C locale
  // language_TERRITORY.codeset@modifier; a bare codeset names it alone.
  const char* dot = std::strchr(name, '.');
  const char* codeset = dot != nullptr ? dot + 1 : name;
  const char* at = std::strchr(codeset, '@');
  const std::size_t length = at != nullptr ? static_cast<std::size_t>(at - codeset) : std::strlen(codeset);
  return CodesetIsUtf8(codeset, length);
}

// =============================================================================
// Writing, reading and waiting
// =============================================================================

void WriteTerminal(const char* bytes, std::size_t length) {
  if (!g_session.open) return;
  ActOnSignals();
  const std::int64_t deadline = g_session.stalled ? DeadlineAfter(kStalledWriteWaitMs) : -1;
  WriteAll(g_session.output_fd, bytes, length, deadline, true);
}

TerminalRead ReadTerminal(std::uint8_t* buffer, std::size_t capacity, int timeout_ms) {
  TerminalRead result;
  if (!g_session.open || capacity == 0) return result;
  ActOnSignals();
  if (g_session.typeahead_end > g_session.typeahead_start) {
    result.bytes = TakeTypeahead(buffer, capacity);
    result.events = kTerminalInput | TakeEvents();
    return result;
  }

  const std::int64_t deadline = DeadlineAfter(timeout_ms);
  for (;;) {
    result.events |= TakeEvents();
    // With an event to report, only look whether input is already there.
    const int wait = result.events != 0 ? 0 : RemainingMs(deadline);
    pollfd ready[2] = {{g_session.input_fd, POLLIN, 0}, {g_session.wake_pipe[0], POLLIN, 0}};
    const int count = poll(ready, 2, wait);
    if (count < 0 && errno != EINTR) return result;
    if (count > 0 && ready[1].revents != 0) DrainWakePipe();
    ActOnSignals();
    result.events |= TakeEvents();
    if (count > 0 && ready[0].revents != 0) {
      const ssize_t got = read(g_session.input_fd, buffer, capacity);
      if (got > 0) {
        result.bytes = static_cast<std::size_t>(got);
        result.events |= kTerminalInput;
        return result;
      }
      if (got == 0 || (errno != EINTR && errno != EAGAIN)) EndOnHangup();
    }
    if (result.events != 0 || wait == 0) return result;
  }
}

unsigned SleepTerminal(int milliseconds) {
  if (!g_session.open) {
    const timespec pause = {milliseconds / 1000, (milliseconds % 1000) * 1000000L};
    nanosleep(&pause, nullptr);
    return 0;
  }
  ActOnSignals();
  const std::int64_t deadline = DeadlineAfter(milliseconds < 0 ? 0 : milliseconds);
  for (;;) {
    const unsigned events = TakeEvents();
    if (events != 0) return events;
    const int wait = RemainingMs(deadline);
    if (wait == 0) return 0;
    pollfd ready = {g_session.wake_pipe[0], POLLIN, 0};
    if (poll(&ready, 1, wait) > 0) DrainWakePipe();
    ActOnSignals();
  }
}

void ActOnPendingSignals() {
  if (g_session.open) ActOnSignals();
}

bool SignalsPending() {
  if (!g_session.open) return false;
  return g_ending_signal.load() != 0 || g_stop_request.load() != 0 ||
         g_interrupt_unheard.load() != 0 || g_modes_left.load() != 0;
}

void MarkBlockingCall(bool inside) {
  g_blocking_call.store(inside && g_session.open ? 1 : 0);
}

bool TakeInterruptRequest() {
  g_interrupt_unheard.store(0);
  return g_interrupt_request.exchange(0) != 0;
}

bool TakeUnheardInterrupt() {
  if (g_interrupt_unheard.exchange(0) == 0) return false;
  g_interrupt_request.store(0);
  return true;
}

void LeaveInterruptForNextWrite() {
  g_interrupt_unheard.store(0);
}

void HoldInterruptSignal() {
  sigset_t interrupt;
  sigemptyset(&interrupt);
  sigaddset(&interrupt, SIGINT);
  sigprocmask(SIG_BLOCK, &interrupt, nullptr);
}

void DiscardTerminalInput() {
  g_session.typeahead_start = 0;
  g_session.typeahead_end = 0;
  if (!g_session.open) return;
  if (tcflush(g_session.input_fd, TCIFLUSH) == 0) return;
  // Not a terminal (a pipe in tests): read away what is there.
  std::uint8_t discard[256];
  pollfd ready = {g_session.input_fd, POLLIN, 0};
  while (poll(&ready, 1, 0) > 0 && (ready.revents & POLLIN) != 0 &&
         read(g_session.input_fd, discard, sizeof discard) > 0) {
  }
}

bool StandardOutputIsTerminal() {
  if (!g_session.open) return false;
  struct stat standard_output {};
  struct stat terminal {};
  if (fstat(STDOUT_FILENO, &standard_output) != 0 || fstat(g_session.output_fd, &terminal) != 0) {
    return false;
  }
  if (!S_ISCHR(standard_output.st_mode) || !S_ISCHR(terminal.st_mode)) return false;
  if (standard_output.st_rdev == terminal.st_rdev) return true;
  // /dev/tty reports its own device number, not the terminal's. A session has one
  // controlling terminal, so standard output is that same terminal exactly when it
  // is the controlling terminal of our session too.
  const pid_t session = tcgetsid(g_session.output_fd);
  return session != -1 && tcgetsid(STDOUT_FILENO) == session;
}

std::int64_t MonotonicMilliseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

}  // namespace keldra
