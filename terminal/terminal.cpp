// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Keldra Project Team
// The terminal session's opening and its giving back: one owner for the
// terminal, and every way out through RestoreTerminal. The rest of the layer
// is in the files terminal_session.h names.
#include "terminal/terminal.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "terminal/terminal_facts.h"
#include "terminal/terminal_session.h"
#include "terminal/terminfo.h"

namespace keldra {
namespace terminal {

Session g_session;

}  // namespace terminal

namespace {

using namespace terminal;

// The program's name as it was started, for its messages.
const char* ProgramName() {
#if defined(__APPLE__) || defined(__FreeBSD__) || defined(__NetBSD__) || defined(__OpenBSD__) || \
    defined(__DragonFly__)
  return getprogname();
#else
  return program_invocation_short_name;
#endif
}

// A pipe whose ends close on exec and never block: pipe2 where the system has
// it, pipe and fcntl on macOS (the program starts no other program meanwhile).
int OpenNonBlockingPipe(int ends[2]) {
#if defined(__APPLE__)
  if (pipe(ends) != 0) return -1;
  for (int i = 0; i < 2; ++i) {
    if (fcntl(ends[i], F_SETFD, FD_CLOEXEC) != 0 ||
        fcntl(ends[i], F_SETFL, fcntl(ends[i], F_GETFL) | O_NONBLOCK) != 0) {
      close(ends[0]);
      close(ends[1]);
      return -1;
    }
  }
  return 0;
#else
  return pipe2(ends, O_CLOEXEC | O_NONBLOCK);
#endif
}

void Refuse(const char* reason) {
  char line[256];
  const int length = std::snprintf(line, sizeof line, "%s: %s\n", ProgramName(), reason);
  if (length > 0) {
    WriteAll(STDERR_FILENO, line,
             static_cast<std::size_t>(length) < sizeof line ? static_cast<std::size_t>(length)
                                                            : sizeof line - 1);
  }
}

// The user's locale decides whether the terminal takes UTF-8. Only its name is
// read: the program's own text is code page 437 and nothing in it depends on
// the C library's locale, so the locale files are never loaded (setlocale would
// cost more at start than the rest of it, and fails for a locale that is named
// but not installed, although the terminal takes UTF-8 all the same).
bool LocaleIsUtf8() {
  return LocaleNamesUtf8(std::getenv("LC_ALL"), std::getenv("LC_CTYPE"), std::getenv("LANG"));
}

// What the environment and the terminfo entry say; the terminal's own answer,
// the width of a box glyph, comes later (TakeStartupAnswer).
TerminalCaps ReadCaps() {
  TerminalCaps caps;
  caps.locale_utf8 = OutputEncodingFor(LocaleIsUtf8()) == TextEncoding::Utf8;
  const TerminfoFacts terminfo = ReadTerminfo(std::getenv("TERM"));
  ColourFacts colours = ColourFactsFromEnvironment(terminfo.colours);
  colours.terminfo_found = terminfo.found;
  caps.utf8 = Utf8UntilProbed(caps.locale_utf8, terminfo.found && terminfo.colours == 0);
  caps.colour_mode = DecideColourMode(colours);
  caps.bright_from_bold = BrightFromBold(colours);
  caps.erases_in_paper = terminfo.bce;
  caps.line_drawing = terminfo.line_drawing;
  caps.line_drawing_once_probed = NamesLinuxConsole(std::getenv("TERM"));
  caps.font = ReadConsoleFontGlyphs(g_session.output_fd);
  return caps;
}

void CloseSessionFds() {
  g_wake_fd.store(-1);
  for (int& fd : g_session.wake_pipe) {
    if (fd >= 0) close(fd);
    fd = -1;
  }
  if (g_session.owns_input_fd && g_session.input_fd >= 0) close(g_session.input_fd);
  g_session.owns_input_fd = false;
  g_session.input_fd = -1;
  g_session.output_fd = -1;
}

}  // namespace

bool OpenTerminal(const TerminalSetup& setup, TerminalInfo& info) {
  if (g_session.open) return true;  // one session per process: the first one holds
  if (!TerminalTypeUsable(std::getenv("TERM"))) {
    Refuse("needs a terminal that can place its cursor (TERM is unset or \"dumb\")");
    return false;
  }

  int input_fd = setup.input_fd;
  const bool owns_input_fd = input_fd < 0;
  if (owns_input_fd) {
    // Not blocking: a terminal that stops reading must not hold a write, and
    // with it the program, beyond the reach of its signals.
    input_fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (input_fd < 0) {
      char reason[160];
      std::snprintf(reason, sizeof reason, "needs a terminal to run in (/dev/tty: %s)",
                    std::strerror(errno));
      Refuse(reason);
      return false;
    }
  }
  const int output_fd = setup.output_fd < 0 ? input_fd : setup.output_fd;

  int wake_pipe[2];
  if (OpenNonBlockingPipe(wake_pipe) != 0) {
    Refuse("cannot set up its signal handling (no pipe)");
    if (owns_input_fd) close(input_fd);
    return false;
  }

  g_session = Session{};
  g_session.input_fd = input_fd;
  g_session.output_fd = output_fd;
  g_session.owns_input_fd = owns_input_fd;
  g_session.wake_pipe[0] = wake_pipe[0];
  g_session.wake_pipe[1] = wake_pipe[1];
  g_session.fixed_size = {setup.columns, setup.rows};
  g_wake_fd.store(wake_pipe[1]);
  ClearSignalFlags();

  // The handlers come first, so that no signal can end the program between
  // entering raw mode and being able to undo it.
  if (setup.install_signal_handlers) InstallSignalHandlers();
  if (!EnterRawModes()) {
    char reason[160];
    std::snprintf(reason, sizeof reason, "cannot put the terminal into raw mode (%s)",
                  std::strerror(errno));
    RestoreSignalHandlers();
    CloseSessionFds();
    Refuse(reason);
    return false;
  }
  ClearInputQueue();
  TakeCookedTypeahead();
  g_session.ask_questions = setup.ask_startup_questions;
  g_session.modes_entered = true;
  g_session.open = true;
  g_crash_restore_armed.store(1);

  info = TerminalInfo{};
  info.caps = ReadCaps();
  const WindowSize size = MeasureTerminalWindow();
  info.columns = size.columns;
  info.rows = size.rows;
  info.render = RenderOptionsFor(info.caps);
  info.startup = StartupColoursFor(info.caps);
  return true;
}

void RestoreTerminal() {
  if (!g_session.open) return;
  // While the modes are still the program's: an answer that came after them
  // would be the shell's typed text. Nothing past the last answer is read or
  // flushed: the keys typed after the way out are the shell's.
  if (g_session.modes_entered && g_session.questions.asked) {
    AwaitStartupAnswers(/*up_to_last_answer=*/true);
  }
  g_session.open = false;
  g_crash_restore_armed.store(0);
  g_blocking_call.store(0);
  if (g_session.modes_entered) LeaveModes();
  g_session.mode_count = 0;
  RestoreSignalHandlers();
  CloseSessionFds();
  ClearInputQueue();
}

}  // namespace keldra
