// Placeholder: being written.
#include "console/terminal.h"

namespace keldra {
bool OpenTerminal(const TerminalSetup&, TerminalInfo&) { return false; }
void RestoreTerminal() {}
void WriteTerminal(const char*, std::size_t) {}
TerminalRead ReadTerminal(std::uint8_t*, std::size_t, int) { return {}; }
unsigned SleepTerminal(int) { return 0; }
bool TakeInterruptRequest() { return false; }
void DiscardTerminalInput() {}
bool StandardOutputIsTerminal() { return false; }
std::int64_t MonotonicMilliseconds() { return 0; }
}  // namespace keldra
