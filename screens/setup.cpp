// Placeholder until the start-up dialogs land: the colour scheme, no report file.
#include "screens/setup.h"

#include "engine/program_state.h"

namespace keldra {

bool AskMonitor() { return true; }
bool AskReportFile() { return false; }
void RunCountdown() {}
void RunSetup() { State.palette = ColourScheme; }

}  // namespace keldra
