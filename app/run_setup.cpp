// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Keldra Project Team
#include "app/run_setup.h"

#include "console/console.h"
#include "console/palette.h"
#include "engine/program_state.h"
#include "screens/setup.h"
#include "screens/title.h"

namespace keldra {

void RunSetup() {
  State.palette = AskMonitor() ? ColourScheme : MonoScheme;
  if (AskReportFile()) {
    State.write_report_file = true;
    AskReportFileName();
  }
  ClearScreen();
  RunCountdown();
  BuildCredit();
  ShowHelpPages();
}

}  // namespace keldra
