// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Keldra Project Team
// The start-up screens: the two dialogs, the file name's, and the countdown.
//
// Nothing before the title screen sets a colour: the dialogs, the echoed file name
// and the countdown show in the colours the terminal had when the program started.
#include "screens/setup.h"

#include "console/console.h"
#include "console/frame.h"
#include "console/prompts.h"
#include "engine/program_state.h"

namespace keldra {

namespace {

// keldra counts on the floating-point unit in extended precision; keldra-soft in a
// byte. Both show the same whole numbers.
#if KELDRA_SOFT_ARITHMETIC
constexpr CountdownNumber kCountdownStart = 40;
constexpr CountdownNumber kCountdownStep = 1;
constexpr CountdownNumber kCountdownEnd = 0;
int ShownNumber(CountdownNumber value) {
  return value;
}
#else
constexpr CountdownNumber kCountdownStart = 40.0L;
constexpr CountdownNumber kCountdownStep = 1.0L;
constexpr CountdownNumber kCountdownEnd = 0.0L;
// Rounded half away from zero, as lround does, without the maths library.
int ShownNumber(CountdownNumber value) {
  return static_cast<int>(value + (value < 0.0L ? -0.5L : 0.5L));
}
#endif

constexpr std::uint16_t kCountdownPauseMs = 100;

}  // namespace

void DrawMonitorDialog() {
  ClearScreen();
  DrawFrame(16, 6, 66, 10, 'D');
  PlaceCursor(18, 8);
  WriteText("Is you monitor VGA/CGA (N = monochrome) [Y/n] ?");
}

bool AskMonitor() {
  DrawMonitorDialog();
  return AskYesNo();
}

void DrawReportFileDialog() {
  // Drawn under the monitor dialog, which stays on the screen.
  DrawFrame(14, 12, 68, 16, 'D');
  PlaceCursor(17, 14);
  WriteText("Do you want to write your report to a file [Y/n] ?");
}

bool AskReportFile() {
  DrawReportFileDialog();
  return AskYesNo();
}

void DrawReportFileNameDialog() {
  DrawFrame(13, 18, 67, 23, 'D');
  PlaceCursor(15, 20);
  WriteText("What is your desired filename (12 Characters Long) ?");
  PlaceCursor(15, 21);
}

void AskReportFileName() {
  DrawReportFileNameDialog();
  ReadLine(kReportFileNameLength, State.report_file_name);
}

void DrawCountdownStep(int shown) {
  PlaceCursor(31, 11);
  WriteText("Please Wait.....");
  PlaceCursor(38, 13);
  WriteNumber(shown, 0);
}

// Reads no keys, so whatever is typed meanwhile waits for the first help page.
//
// Each step's clear and the next step's text are one change: what goes out at
// each pause is only what differs from the step before, the new number, not a
// cleared screen and the whole text again, which a screen reader would speak
// forty times over. The clear after the last step goes out at the end.
void RunCountdown() {
  const ConsoleBatch one_change_a_step;
  State.countdown_value = kCountdownStart;
  while (State.countdown_value != kCountdownEnd) {
    DrawCountdownStep(ShownNumber(State.countdown_value));
    State.countdown_value = static_cast<CountdownNumber>(State.countdown_value - kCountdownStep);
    Pause(kCountdownPauseMs);
    ClearScreen();
  }
}

}  // namespace keldra
