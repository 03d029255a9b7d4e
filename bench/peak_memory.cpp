// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Keldra Project Team
// peak_memory FILE PROGRAM [ARGUMENTS...]: runs the program, writes its peak
// resident memory in kilobytes (wait4's ru_maxrss) to FILE, and ends as it ended.
//
// It stays in the program's process group, so it ignores the keys that signal
// the group (the interrupt key, quit, suspend) and leaves them to the program.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <initializer_list>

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
  int status = 0;
  rusage usage{};
  while (wait4(program, &status, 0, &usage) < 0) {
  }
  if (std::FILE* file = std::fopen(argv[1], "w")) {
    std::fprintf(file, "%ld\n", usage.ru_maxrss);
    std::fclose(file);
  }
  if (WIFSIGNALED(status)) {
    signal(WTERMSIG(status), SIG_DFL);
    raise(WTERMSIG(status));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
