// Placeholder: being written.
#include "console/prompts.h"

namespace keldra {
bool AskChoice() { return false; }
bool AskYesNo() { return false; }
void WaitForEnter(const Palette&) {}
}  // namespace keldra
