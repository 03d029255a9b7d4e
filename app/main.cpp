// The keldra programs' entry point. keldra checks for the floating-point unit
// before anything else; keldra-soft does its arithmetic in integers and has no check.
#include <unistd.h>

#include "console/console.h"
#include "engine/test_flow.h"

#if !KELDRA_SOFT_ARITHMETIC
#include "app/fpu_check.h"
#endif

int main() {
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
