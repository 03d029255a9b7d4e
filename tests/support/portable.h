// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Keldra Project Team
// The few calls the test harness needs whose name or header differs between
// Linux and the BSDs (macOS among them): openpty's and login_tty's header, a pipe made with its
// descriptor flags at once, a child that dies with the process that made it,
// every descriptor from one on closed (or marked close-on-exec), and whether a
// process waits for a file lock.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#if defined(__APPLE__) || defined(__NetBSD__) || defined(__OpenBSD__)
#include <util.h>
#elif defined(__FreeBSD__) || defined(__DragonFly__)
#include <libutil.h>
#include <sys/procctl.h>
#else
#include <pty.h>
#include <utmp.h>  // login_tty
#endif
#if defined(__linux__) && defined(__GLIBC__) && (__GLIBC__ > 2 || __GLIBC_MINOR__ >= 34)
#include <linux/close_range.h>  // CLOSE_RANGE_CLOEXEC
#endif
#ifdef __linux__
#include <sys/prctl.h>
#endif

namespace keldra::testing {

// pipe2(2) where the system has it; elsewhere (macOS) pipe(2) with the flags set
// right after, which is enough in tests that start no program in between.
inline int OpenPipe(int ends[2], int flags) {
#if defined(__APPLE__)
  if (pipe(ends) != 0) return -1;
  for (int i = 0; i < 2; ++i) {
    if ((flags & O_CLOEXEC) != 0) fcntl(ends[i], F_SETFD, FD_CLOEXEC);
    if ((flags & O_NONBLOCK) != 0) fcntl(ends[i], F_SETFL, fcntl(ends[i], F_GETFL) | O_NONBLOCK);
  }
  return 0;
#else
  return pipe2(ends, flags);
#endif
}

// Asks for SIGKILL when the parent ends, so that a test process killed halfway
// leaves no child running; a system without the call gets nothing.
inline void DieWithParent() {
#if defined(__linux__)
  prctl(PR_SET_PDEATHSIG, SIGKILL);
#elif defined(__FreeBSD__)
  int signal_number = SIGKILL;
  procctl(P_PID, 0, PROC_PDEATHSIG_CTL, &signal_number);
#endif
}

// Closes every descriptor from `first` on, or with `on_exec` marks them
// close-on-exec: close_range(2) where the system has it (Linux 5.9 and glibc
// 2.34, FreeBSD), else one at a time up to the limit of open files.
inline void CloseFrom(int first, bool on_exec) {
#if defined(__linux__) && defined(__GLIBC__) && (__GLIBC__ > 2 || __GLIBC_MINOR__ >= 34)
  if (close_range(static_cast<unsigned>(first), ~0u, on_exec ? CLOSE_RANGE_CLOEXEC : 0) == 0) return;
#elif defined(__FreeBSD__)
  if (!on_exec) {
    closefrom(first);
    return;
  }
#endif
  const long limit = sysconf(_SC_OPEN_MAX);
  const int last = limit > 0 && limit < 65536 ? static_cast<int>(limit) : 65536;
  for (int fd = first; fd < last; ++fd) {
    if (on_exec) {
      fcntl(fd, F_SETFD, FD_CLOEXEC);
    } else {
      close(fd);
    }
  }
}

}  // namespace keldra::testing
