// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Keldra Project Team
// Writing to the terminal and waiting on it, with the signals heard throughout
// (the reading is terminal_input.cpp's): no handler restarts an interrupted
// call, and the terminal's own descriptor does not block, so a write the
// terminal does not take waits with the signals heard.
#include <poll.h>
#include <sys/select.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "terminal/terminal_session.h"

namespace keldra {
namespace terminal {

namespace {

// How long a write that the interrupt key found blocked still waits for the
// terminal, so that on a terminal that is only slow the screen stays whole.
constexpr int kStalledWriteWaitMs = 100;

}  // namespace

// macOS's poll answers POLLNVAL for a terminal device instead of waiting on it;
// its select waits on a terminal as on anything else.
#if defined(__APPLE__) && !defined(KELDRA_POLL_BY_SELECT)
#define KELDRA_POLL_BY_SELECT 1
#endif

#if KELDRA_POLL_BY_SELECT
// As poll does for POLLIN and POLLOUT: a hang-up or an error shows as ready, and
// the read or write that follows tells which. A descriptor select cannot hold
// (beyond FD_SETSIZE) is left to poll.
int WaitReady(pollfd* fds, nfds_t count, int timeout_ms) {
  fd_set readable;
  fd_set writable;
  FD_ZERO(&readable);
  FD_ZERO(&writable);
  int highest = -1;
  for (nfds_t i = 0; i < count; ++i) {
    fds[i].revents = 0;
    if (fds[i].fd < 0 || fds[i].fd >= FD_SETSIZE) return poll(fds, count, timeout_ms);
    if ((fds[i].events & POLLIN) != 0) FD_SET(fds[i].fd, &readable);
    if ((fds[i].events & POLLOUT) != 0) FD_SET(fds[i].fd, &writable);
    if (fds[i].fd > highest) highest = fds[i].fd;
  }
  timeval timeout = {timeout_ms / 1000, static_cast<suseconds_t>(timeout_ms % 1000) * 1000};
  const int ready =
      select(highest + 1, &readable, &writable, nullptr, timeout_ms < 0 ? nullptr : &timeout);
  if (ready <= 0) return ready;
  int described = 0;
  for (nfds_t i = 0; i < count; ++i) {
    if (FD_ISSET(fds[i].fd, &readable)) fds[i].revents |= POLLIN;
    if (FD_ISSET(fds[i].fd, &writable)) fds[i].revents |= POLLOUT;
    if (fds[i].revents != 0) ++described;
  }
  return described;
}
#else
int WaitReady(pollfd* fds, nfds_t count, int timeout_ms) {
  return poll(fds, count, timeout_ms);
}
#endif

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
      if (WaitReady(ready, count, wait) > 0 && count == 2 && ready[1].revents != 0) DrainWakePipe();
    }
  }
}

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

void DrainWakePipe() {
  char discard[64];
  while (read(g_session.wake_pipe[0], discard, sizeof discard) > 0) {
  }
}

}  // namespace terminal

using namespace terminal;

void WriteAll(int fd, const char* bytes, std::size_t length) {
  WriteAll(fd, bytes, length, -1, false);
}

void WriteTerminal(const char* bytes, std::size_t length) {
  if (!g_session.open) return;
  ActOnSignals();
  const std::int64_t deadline = g_session.stalled ? DeadlineAfter(kStalledWriteWaitMs) : -1;
  WriteAll(g_session.output_fd, bytes, length, deadline, true);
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
    if (WaitReady(&ready, 1, wait) > 0) DrainWakePipe();
    ActOnSignals();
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
