// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Keldra Project Team
// The start-up screens: the monitor and report-file dialogs, the file name's
// dialog, and the countdown. The order they come in is app/run_setup.cpp's.
#pragma once

namespace keldra {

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
// Draws the file name dialog and reads the name into State.report_file_name.
void AskReportFileName();

// One step of the countdown: "Please Wait....." and the number.
void DrawCountdownStep(int shown);

// Counts from 40 down to 1, about four seconds, each number on a cleared screen.
void RunCountdown();

}  // namespace keldra
