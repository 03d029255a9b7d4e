// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Keldra Project Team
#include "tests/support/privileges.h"

#include <sys/wait.h>
#include <unistd.h>

namespace keldra::testing {

bool BecomeOrdinaryUser() {
  if (geteuid() != 0) return true;
  // The group goes first: after setuid the process is no longer root, and setgid would be refused.
  return setgid(kOrdinaryUser) == 0 && setuid(kOrdinaryUser) == 0;
}

bool CanRunAsOrdinaryUser() {
  if (geteuid() != 0) return true;
  const pid_t child = fork();
  // A child tries it, because this process could not take root back afterwards.
  if (child == 0) _exit(BecomeOrdinaryUser() ? 0 : 1);
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace keldra::testing
