// Placeholder: being written.
#include "console/console.h"

namespace keldra {
void StartConsole(const TerminalSetup&) {}
void StopConsole() {}
void ClearScreen() {}
void PlaceCursor(std::uint8_t, std::uint8_t) {}
void ClearLineTail() {}
void SetForeground(Colour) {}
void SetBackground(Colour) {}
void WriteText(std::string_view) {}
void WriteChar(char) {}
void WriteNumber(int, unsigned) {}
void EndLine() {}
std::uint8_t WaitKey() { return 13; }
void Pause(std::uint16_t) {}
int ConsoleColumns() { return 80; }
int ConsoleRows() { return 25; }
bool StandardOutputIsConsole() { return false; }
std::uint8_t ReadLineInto(std::uint8_t, char*) { return 0; }
}  // namespace keldra
