// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Keldra Project Team
// The failure report's way out: the console restored, the report written, the
// program ended with the code.
#include "app/failure_report.h"

#include <unistd.h>

#include <cstddef>

#include "console/console.h"
#include "terminal/terminal.h"

namespace keldra {

void ReportFailure(int code, FailSite site, std::source_location where) {
  // The terminal goes back to the user first, so the report lands at the cursor
  // as ordinary output and the shell finds the terminal as it left it.
  StopConsole();
  close(STDIN_FILENO);
  char report[kFailureReportRoom];
  const int length = FormatFailureReport(code, site, where.line(), report);
  WriteAll(STDOUT_FILENO, report, static_cast<std::size_t>(length));
  close(STDOUT_FILENO);
  // The console is already restored and nothing else is held; _exit keeps
  // destructors and stdio from touching the closed streams.
  _exit(code);
}

}  // namespace keldra
