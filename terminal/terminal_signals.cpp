// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Keldra Project Team
// The signals: the handlers, which only raise flags (and, inside a call that
// may block for ever or on a crash, give the terminal back themselves with
// async-signal-safe calls), and the main thread's acting on those flags.
//
// The interrupt key is Ctrl-\ (raw mode moves VINTR to it, so Ctrl-C reaches
// the program as code 3); SIGINT sent from outside counts the same, and so does
// the terminal's own SIGQUIT from the same key before raw mode.
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "terminal/terminal_session.h"

namespace keldra {
namespace terminal {

std::atomic<int> g_interrupt_request{0};
std::atomic<int> g_interrupt_event{0};
std::atomic<int> g_interrupt_unheard{0};
std::atomic<int> g_repaint_event{0};
std::atomic<int> g_ending_signal{0};
std::atomic<int> g_stop_request{0};
std::atomic<int> g_continued{0};
std::atomic<int> g_continue_count{0};
std::atomic<int> g_modes_left{0};
std::atomic<int> g_blocking_call{0};
std::atomic<int> g_wake_fd{-1};
std::atomic<int> g_crash_restore_armed{0};

namespace {

// The crash handlers run here, so that a stack overflow can still restore.
constexpr std::size_t kAlternateStackSize = 64 * 1024;
alignas(16) char g_alternate_stack[kAlternateStackSize];

// Every signal whose default action would end the program is caught, so that
// none can leave the terminal raw: those sent to end it (SIGTERM, SIGHUP, and
// the rarer SIGQUIT, SIGUSR1, SIGIO, the real-time signals ... from `kill`) are
// acted on at the next wait, the crash signals at once. The set is not written
// out by hand: every signal number the platform has is caught unless its
// default action ignores it or stops the program, so a signal that one system
// has and another lacks (SIGSTKFLT, SIGPWR, SIGEMT, SIGLOST) is never left out.
// SIGPIPE and SIGXFSZ are ignored by the program (a failed write says what
// happened). SIGTTIN and SIGTTOU stop the program as SIGTSTP does, with the
// terminal given back first.
enum class SignalRole : std::uint8_t {
  Left,    // ignored by default, or not to be caught at all
  Acted,   // raises a flag, acted on by the main thread (OnSignal)
  Crash,   // a fault in the program: the restore string at once, then death by it
};

SignalRole RoleOf(int number) {
  switch (number) {
    // No handler can catch these.
    case SIGKILL:
    case SIGSTOP:
    // Ignored by default: nothing to restore after them.
    case SIGCHLD:
    case SIGURG:
    // Ignored by the program itself (main).
    case SIGPIPE:
    case SIGXFSZ:
      return SignalRole::Left;
#if defined(SIGINFO) && (!defined(SIGPWR) || SIGINFO != SIGPWR)
    case SIGINFO:  // the BSDs' status key, ignored by default
      return SignalRole::Left;
#endif
    case SIGSEGV:
    case SIGBUS:
    case SIGFPE:
    case SIGILL:
    case SIGABRT:
    case SIGSYS:
    case SIGTRAP:
#ifdef SIGEMT
    case SIGEMT:
#endif
      return SignalRole::Crash;
    default:
      // SIGWINCH and SIGCONT (ignored by default) and the stops are caught for
      // what they do to the screen; every other number ends the program by default.
      return SignalRole::Acted;
  }
}

// The numbers to walk: every slot, the real-time signals included.
constexpr int kFirstSignal = 1;

// The actions the handlers replaced, by signal number, and the numbers caught
// in the order they were, so that giving them back walks those alone. Written
// whole by every installing before they are read.
struct sigaction g_previous_actions[kSignalSlots];
std::uint8_t g_caught_numbers[kSignalSlots];
int g_caught_count = 0;
static_assert(kSignalSlots <= 256, "a signal number fits a byte");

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
bool SentByKernel(const siginfo_t& info) {
#ifdef SI_KERNEL
  return info.si_code == SI_KERNEL;
#else
  // No code of its own for the kernel (macOS): one that no process sent.
  return info.si_code != SI_USER && info.si_code != SI_QUEUE;
#endif
}

bool IsQuitKey(int number, const siginfo_t* info) {
  return number == SIGQUIT && info != nullptr && SentByKernel(*info);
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

}  // namespace

void InstallSignalHandlers() {
  stack_t stack{};
  stack.ss_sp = g_alternate_stack;
  stack.ss_size = sizeof g_alternate_stack;
  sigaltstack(&stack, &g_session.previous_stack);

  struct sigaction acted {};
  sigemptyset(&acted.sa_mask);
  // No SA_RESTART: a call that blocks returns EINTR, so that the signal is
  // heard (a restarted open of a FIFO would wait for ever, deaf).
  acted.sa_sigaction = OnSignal;
  acted.sa_flags = SA_SIGINFO;
  struct sigaction crash {};
  sigemptyset(&crash.sa_mask);
  crash.sa_handler = OnCrash;
  crash.sa_flags = SA_ONSTACK | SA_RESETHAND;

  sigemptyset(&g_session.caught);
  g_caught_count = 0;
  for (int number = kFirstSignal; number < kSignalSlots; ++number) {
    const SignalRole role = RoleOf(number);
    if (role == SignalRole::Left) continue;
    // A number the C library keeps for itself (glibc's first two real-time
    // signals) or one the system does not have is refused, and left alone.
    if (sigaction(number, role == SignalRole::Crash ? &crash : &acted,
                  &g_previous_actions[number]) == 0) {
      sigaddset(&g_session.caught, number);
      g_caught_numbers[g_caught_count++] = static_cast<std::uint8_t>(number);
    }
  }
  // A signal blocked by whoever started the program would never reach its
  // handler: the interrupt key would do nothing and SIGTERM would wait for ever.
  sigprocmask(SIG_UNBLOCK, &g_session.caught, &g_session.previous_mask);
  g_session.handlers_installed = true;
}

void RestoreSignalHandlers() {
  if (!g_session.handlers_installed) return;
  // Blocked again only what was blocked before: unblocking here could deliver a
  // signal held back on purpose (HoldInterruptSignal) to its default action.
  sigset_t reblock;
  sigemptyset(&reblock);
  for (int i = 0; i < g_caught_count; ++i) {
    if (sigismember(&g_session.previous_mask, g_caught_numbers[i]) == 1) {
      sigaddset(&reblock, g_caught_numbers[i]);
    }
  }
  sigprocmask(SIG_BLOCK, &reblock, nullptr);
  for (int i = 0; i < g_caught_count; ++i) {
    sigaction(g_caught_numbers[i], &g_previous_actions[g_caught_numbers[i]], nullptr);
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
// Acting on signals, on the main thread
// =============================================================================

namespace {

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
      // Keys typed while the program was stopped were queued by the user's
      // cooked modes (Enter as LF): taken now, they are the keys they were.
      TakeCookedTypeahead();
      g_crash_restore_armed.store(1);
      g_repaint_event.store(1);
      return;
    }
    raise(SIGSTOP);
  }
}

}  // namespace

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

}  // namespace terminal

using namespace terminal;

void ActOnPendingSignals() {
  if (g_session.open) ActOnSignals();
}

bool SignalsPending() {
  if (!g_session.open) return false;
  return g_ending_signal.load() != 0 || g_stop_request.load() != 0 ||
         g_interrupt_unheard.load() != 0 || g_modes_left.load() != 0;
}

bool TerminalIsOpen() {
  return g_session.open;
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

}  // namespace keldra
