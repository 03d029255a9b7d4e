// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Keldra Project Team
// The start-up sequence: monitor and report-file dialogs, the countdown, and the
// title screen with its three help pages.
#pragma once

namespace keldra {

// Asks for the monitor type and fills the palette, asks about the report file and
// reads its name, counts down, builds the credit line and shows the help pages.
void RunSetup();

// The monitor dialog on a cleared screen.
void DrawMonitorDialog();
// Draws the monitor dialog and waits; true for a colour monitor.
bool AskMonitor();

// The report-file dialog, under the monitor dialog.
void DrawReportFileDialog();
// Draws the report-file dialog and waits; true when the report is also to be
// written to a file.
bool AskReportFile();

// The file name dialog under the other two, the cursor where the name is typed.
void DrawReportFileNameDialog();

// One step of the countdown: "Please Wait....." and the number.
void DrawCountdownStep(int shown);

// Counts from 40 down to 1, about four seconds, each number on a cleared screen.
void RunCountdown();

}  // namespace keldra
