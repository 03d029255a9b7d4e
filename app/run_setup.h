// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Keldra Project Team
// The start-up's order: the monitor and report-file dialogs, the countdown, and
// the title screen with its three help pages (the screens are in screens/).
#pragma once

namespace keldra {

// Asks for the monitor type and fills the palette, asks about the report file and
// reads its name, counts down, builds the credit line and shows the help pages.
void RunSetup();

}  // namespace keldra
