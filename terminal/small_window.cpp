// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Keldra Project Team
// A window too small for the screens: the one line that says so, and the wait
// for a larger one, at the start and whenever the window shrinks.
#include <poll.h>
#include <sys/ioctl.h>

#include "terminal/escape_sequences.h"
#include "terminal/terminal_facts.h"
#include "terminal/terminal_session.h"

namespace keldra {
namespace {

using namespace terminal;

WindowSize MeasureWindow(WindowSize fixed, int input_fd, int output_fd) {
  if (fixed.columns > 0 && fixed.rows > 0) return fixed;
  winsize size{};
  if ((ioctl(output_fd, TIOCGWINSZ, &size) == 0 || ioctl(input_fd, TIOCGWINSZ, &size) == 0) &&
      size.ws_col > 0 && size.ws_row > 0) {
    return {size.ws_col, size.ws_row};
  }
  return {kMinimumColumns, kMinimumRows};
}

void ShowSmallWindowLine(WindowSize size, WindowLinePlace place) {
  char bytes[192];
  std::size_t used = 0;
  used = Append(bytes, used, sizeof bytes, sequence::kResetAttributes);
  if (place == WindowLinePlace::TopRow) {
    used = Append(bytes, used, sizeof bytes, sequence::kCursorHome);
    used = Append(bytes, used, sizeof bytes, sequence::kEraseScreen);
  } else {
    bytes[used++] = sequence::kCarriageReturn;
  }
  used += ComposeSmallWindowLine(size, bytes + used, sizeof bytes - used - 8);
  used = Append(bytes, used, sizeof bytes, sequence::kEraseLineTail);
  WriteAll(g_session.output_fd, bytes, used);
}

void EraseSmallWindowLine() {
  char bytes[8];
  std::size_t used = 0;
  bytes[used++] = sequence::kCarriageReturn;
  used = Append(bytes, used, sizeof bytes, sequence::kEraseLineTail);
  WriteAll(g_session.output_fd, bytes, used);
}

}  // namespace

WindowSize MeasureTerminalWindow() {
  return MeasureWindow(g_session.fixed_size, g_session.input_fd, g_session.output_fd);
}

bool WindowLargeEnough(WindowSize size) {
  return size.columns >= kMinimumColumns && size.rows >= kMinimumRows;
}

bool WaitForLargeWindow(WindowLinePlace place) {
  if (!g_session.open) return true;
  WindowSize size = MeasureTerminalWindow();
  if (WindowLargeEnough(size)) return true;
  ShowSmallWindowLine(size, place);
  for (;;) {
    // Only the self-pipe is watched: typed keys stay queued for later.
    pollfd ready = {g_session.wake_pipe[0], POLLIN, 0};
    if (WaitReady(&ready, 1, -1) > 0) DrainWakePipe();
    ActOnSignals();
    const unsigned events = TakeEvents();
    // The interrupt stays raised in g_interrupt_request for the caller.
    if (events & kTerminalInterrupt) return false;
    if ((events & kTerminalRepaint) == 0) continue;
    const WindowSize now = MeasureTerminalWindow();
    if (WindowLargeEnough(now)) {
      if (place == WindowLinePlace::CursorRow) EraseSmallWindowLine();
      return true;
    }
    // Shown again even at the same size: a resume after a stop needs it too.
    size = now;
    ShowSmallWindowLine(size, place);
  }
}

}  // namespace keldra
