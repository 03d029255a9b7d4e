// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Keldra Project Team
// The few calls the test harness needs whose name or header differs between
// Linux and the BSDs (macOS among them): openpty's and login_tty's header, a pipe made with its
// descriptor flags at once, and a child that dies with the process that made it.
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

}  // namespace keldra::testing
