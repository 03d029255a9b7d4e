// The keldra programs' entry point. keldra checks for the floating-point unit
// before anything else; keldra-soft does its arithmetic in integers and has no check.
#include <signal.h>
#include <unistd.h>

#include "console/console.h"
#include "engine/test_flow.h"

#if !KELDRA_SOFT_ARITHMETIC
#include "app/fpu_check.h"
#endif

int main() {
  // A write to a pipe nobody reads, or past the file-size limit, then fails with
  // EPIPE or EFBIG and ends with the failure report like any other failed write,
  // instead of killing the program with the terminal still in raw mode.
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
#if !KELDRA_SOFT_ARITHMETIC
  if (!keldra::HasFloatingPointUnit()) {
    static constexpr char kMessage[] = "Numeric co-processor required\r\n";
    if (write(STDOUT_FILENO, kMessage, sizeof kMessage - 1) < 0) return 255;
    return 255;
  }
#endif
  keldra::StartConsole();
  return keldra::RunProgram();
}
