// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Keldra Project Team
// peak_memory FILE PROGRAM [ARGUMENTS...]: runs the program, writes its peak
// resident memory in kilobytes to FILE, and ends as it ended.
//
// wait4's ru_maxrss alone falls short: the kernel keeps a process's resident
// count in per-processor parts and reads them at exit without adding up what
// each processor still holds, up to 31 pages of each kind, so the same program
// reads 660 KB in one build and 780 KB in the next while /proc shows 892 KB for
// both. The program is therefore traced for its exit alone: stopped there, with
// its memory still in place, its high-water mark (VmHWM) is read from /proc,
// which adds the parts up. Every signal it gets is passed on to it unchanged.
// Where tracing is refused, ru_maxrss is what is written.
//
// It stays in the program's process group, so it ignores the keys that signal
// the group (the interrupt key, quit, suspend) and leaves them to the program.
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <initializer_list>

namespace {

// VmHWM of /proc/PID/status in kilobytes, 0 when it cannot be read.
long HighWaterKb(pid_t pid) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/status", static_cast<int>(pid));
  std::FILE* file = std::fopen(path, "r");
  if (file == nullptr) return 0;
  char line[256];
  long kb = 0;
  while (std::fgets(line, sizeof line, file) != nullptr) {
    if (std::sscanf(line, "VmHWM: %ld", &kb) == 1) break;
  }
  std::fclose(file);
  return kb;
}

// Lets a traced program go on from a stop: a group stop (a stop event with
// the stopping signal) is listened through, so the program stays stopped until
// it is continued; the exit is read; any other event goes on; a signal is
// handed on.
void GoOnFrom(pid_t program, int status, long& high_water_kb) {
  const int event = status >> 16;
  if (event == PTRACE_EVENT_EXIT) {
    high_water_kb = HighWaterKb(program);
    ptrace(PTRACE_CONT, program, nullptr, nullptr);
  } else if (event == PTRACE_EVENT_STOP && WSTOPSIG(status) != SIGTRAP) {
    ptrace(PTRACE_LISTEN, program, nullptr, nullptr);
  } else if (event != 0) {
    ptrace(PTRACE_CONT, program, nullptr, nullptr);
  } else {
    ptrace(PTRACE_CONT, program, nullptr, reinterpret_cast<void*>(static_cast<long>(WSTOPSIG(status))));
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: peak_memory FILE PROGRAM [ARGUMENTS...]\n");
    return 2;
  }
  const pid_t program = fork();
  if (program < 0) return 126;
  if (program == 0) {
    execv(argv[2], argv + 2);
    _exit(127);
  }
  for (int sig : {SIGINT, SIGQUIT, SIGTSTP, SIGHUP}) signal(sig, SIG_IGN);
  ptrace(PTRACE_SEIZE, program, nullptr, reinterpret_cast<void*>(PTRACE_O_TRACEEXIT));
  int status = 0;
  rusage usage{};
  long high_water_kb = 0;
  for (;;) {
    if (wait4(program, &status, 0, &usage) < 0) {
      if (errno == EINTR) continue;
      return 1;
    }
    if (!WIFSTOPPED(status)) break;
    GoOnFrom(program, status, high_water_kb);
  }
  if (std::FILE* file = std::fopen(argv[1], "w")) {
    std::fprintf(file, "%ld\n", std::max(high_water_kb, usage.ru_maxrss));
    std::fclose(file);
  }
  if (WIFSIGNALED(status)) {
    signal(WTERMSIG(status), SIG_DFL);
    raise(WTERMSIG(status));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
