// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Keldra Project Team
// The keldra programs' entry point and main flow. keldra checks for the
// floating-point unit before it touches the terminal; keldra-soft does its
// arithmetic in integers and has no check.
#include <signal.h>
#include <unistd.h>

#include "app/question_load.h"
#include "app/run_setup.h"
#include "app/test_flow.h"
#include "console/console.h"

#if !KELDRA_SOFT_ARITHMETIC
#include "app/fpu_check.h"
#endif

namespace {

#if !KELDRA_SOFT_ARITHMETIC
constexpr int kNoFloatingPointUnitStatus = 255;

[[noreturn]] void RefuseWithoutFloatingPointUnit() {
  static constexpr char kMessage[] = "Numeric co-processor required\r\n";
  // Nothing more can be said if standard output is gone; the status tells it all.
  [[maybe_unused]] const ssize_t written = write(STDOUT_FILENO, kMessage, sizeof kMessage - 1);
  _exit(kNoFloatingPointUnitStatus);
}
#endif

}  // namespace

int main() {
  // A write to a pipe nobody reads, or past the file-size limit, then fails with
  // EPIPE or EFBIG and ends with its own status (the failure report's code, or
  // the refusal's 255) instead of killing the program, the terminal still raw.
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
#if !KELDRA_SOFT_ARITHMETIC
  if (!keldra::HasFloatingPointUnit()) RefuseWithoutFloatingPointUnit();
#endif

  keldra::StartConsole();
  keldra::LoadQuestionBank();
  keldra::RunSetup();
  keldra::RunTestLoop();
  keldra::ClearScreen();
  keldra::StopConsole();
  return 0;
}
