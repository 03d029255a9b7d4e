// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Keldra Project Team
// PtySession: the real keldra program under a pseudo-terminal, its screen read
// back through a real terminal emulator (libvterm, or xterm.js when asked).
//
// Each session runs in a fresh temporary folder (removed afterwards) holding the
// question file the test gives. The program's output is fed into the emulator,
// and the emulator's own replies (the cursor position report the program asks for at
// start) go back to the program as the terminal would send them.
//
// The program runs as a shell would run it: a small session leader owns the
// pseudo-terminal and starts the program in its own, foreground process group,
// so job control (Ctrl-Z, SIGTSTP, SIGCONT) behaves as it does for a user.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/support/terminal_screen.h"

namespace keldra::testing {

struct SessionOptions {
  // keldra, keldra-soft or keldra-check from the build folder, or an absolute path.
  std::string program = "keldra";
  // Contents of quendar.txt in the session's folder, written when write_question_file is set.
  std::string question_file;
  bool write_question_file = true;
  int columns = 80;
  int rows = 25;
  // Extra environment entries "NAME=value"; TERM=xterm-256color, LANG=C.UTF-8 are set
  // (and LC_ALL, COLORTERM, NO_COLOR unset) unless overridden here. An entry "NAME"
  // alone removes NAME.
  std::vector<std::string> environment;
  // When set, the program's standard output goes to this file in the session's
  // folder instead of the terminal.
  std::string stdout_file;
  // When set, standard error goes to this file in the session's folder.
  std::string stderr_file;
  // When set, the program's standard output is a pipe whose reading end is
  // already closed, as in `keldra | true` after `true` has ended.
  bool stdout_to_closed_pipe = false;
  // When not negative, the largest file the program may write (RLIMIT_FSIZE, bytes).
  long file_size_limit = -1;
  // When not negative, the most files the program may have open (RLIMIT_NOFILE),
  // as `ulimit -n` sets it; it starts with standard input, output and error only.
  long open_files_limit = -1;
  // What the terminal shows before the program starts, as a shell's earlier output:
  // bytes fed to the emulator first.
  std::string screen_before;
  // False: the terminal never answers the program's queries (the cursor position
  // report), as some terminals and slow links do not.
  bool terminal_replies = true;
  // The terminal's own ink and paper, what SGR 39 and 49 show (libvterm's own are
  // grey on black); the 16 palette colours are xterm's defaults.
  Rgb default_ink = {240, 240, 240};
  Rgb default_paper = {0, 0, 0};
  // The terminal answers the background query (OSC 11 ; ?) with default_paper,
  // as xterm, VTE and tmux do; false: it ignores it, as libvterm itself does.
  bool answers_background_query = true;
  // When set, the terminal answers the name-and-version query (XTVERSION, CSI
  // > 0 q) with DCS > | this ST, as xterm answers "XTerm(379)"; the query is
  // not passed on to the emulator.
  std::string terminal_version;
  // The cells a box-drawing glyph or an é takes: 2 where the terminal draws
  // ambiguous-width glyphs wide (xterm -cjk_width), 3 for a box glyph on a
  // console not in UTF-8 mode, which shows each byte of one as a glyph. A
  // cursor report asked for right after one says that many columns on, where
  // libvterm, which draws them one wide, says one.
  int box_glyph_cells = 1;
  // False: the emulator takes every byte for a character of an 8-bit set
  // (libvterm with UTF-8 off), as a serial terminal does, C1 controls included;
  // its cursor reports say so by themselves.
  bool terminal_utf8 = true;
  // When above 0, every reply the terminal makes (the cursor reports, the
  // device attributes, the background) reaches the program only this many
  // milliseconds after the query was read, as over a slow link; replies keep
  // their order, and are sent while the session is pumped (any wait below),
  // also after the program has ended.
  int reply_delay_ms = 0;
  // Cursor reports held this much longer still, as behind a multiplexer that
  // answers the other queries itself and passes this one on: they come after
  // the answers to later queries.
  int cursor_report_extra_delay_ms = 0;
  // When set, the terminal answers the device-attributes query (CSI c) with
  // these bytes instead of the emulator's own answer: another terminal's.
  std::string attributes_answer;
  // Bytes the terminal sends once, right after its answers to the first write
  // that asks it anything, with the same delay: an answer sent twice, or one
  // that stops half way.
  std::string stray_reply;
  // When above 0, what the program writes reaches the terminal only this many
  // milliseconds later: with reply_delay_ms the same, a link of that one-way
  // delay each way.
  int output_delay_ms = 0;
  // Before the program starts, the quit key (Ctrl-\) is typed while the terminal
  // still has its cooked modes: the program starts with the terminal's SIGQUIT
  // pending, as when the key is pressed in the moment before it takes the terminal.
  bool quit_key_before_start = false;
  // False: no pseudo-terminal at all. The program runs in a session of its own
  // with no controlling terminal, standard input from /dev/null, and standard
  // output and error in files ("stdout.txt" and "stderr.txt" unless named above).
  bool terminal = true;
  std::vector<std::string> arguments;
  // The emulator the screen is read from; see XtermJsMissing before asking for xterm.js.
  Emulator emulator = Emulator::Libvterm;
  // Run in the session's folder after the question file is written and before
  // the program starts: to put a FIFO, a link or another file there.
  std::function<void(const std::string& directory)> prepare;
  // Typed before the program starts, while the terminal is still in its cooked
  // mode (Enter queued as LF, echoed): keys typed ahead of the program.
  std::string typed_before_start;
};

class PtySession {
 public:
  explicit PtySession(const SessionOptions& options = {});
  ~PtySession();
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  // Sends bytes as if typed.
  void Type(std::string_view bytes);
  // Pumps output until the screen shows `text` (UTF-8) within one row; false on timeout.
  bool WaitForText(std::string_view text, int timeout_ms = 10000);
  // Pumps output until `condition` holds (checked after every read); false on timeout.
  bool WaitUntil(const std::function<bool()>& condition, int timeout_ms = 10000);
  // Pumps output until none arrives for `quiet_ms` (or the program has ended and
  // everything it wrote is read).
  void Settle(int quiet_ms = 150, int timeout_ms = 10000);
  // Types the bytes, then settles.
  void TypeAndSettle(std::string_view bytes, int quiet_ms = 150);

  // The row's text (1-based) as UTF-8, all columns, trailing blanks kept.
  std::string Row(int row) const;
  // Columns `first` to `last` of a row, as UTF-8.
  std::string Text(int first_column, int last_column, int row) const;
  // The whole screen, rows joined with '\n'.
  std::string Screen() const;
  // The cell's character; an empty cell reads as a blank.
  char32_t Glyph(int column, int row) const;
  CellColours Colours(int column, int row) const;
  // The RGB the cell's ink and paper show as, default colours included.
  std::pair<Rgb, Rgb> ColoursRgb(int column, int row) const;
  // The cursor as (column, row), 1-based.
  std::pair<int, int> Cursor() const;
  bool CursorVisible() const;

  // Waits for the program to end; returns its exit status, or 128 + the signal.
  // Returns -1 on timeout.
  int WaitForExit(int timeout_ms = 10000);
  bool Exited() const;
  // Runs `command` with /bin/sh on the session's terminal, its standard streams
  // there, as a user types a command at the shell once the program has gone;
  // waits for it, reading what it writes. Returns its exit status, or -1 when it
  // has not ended within the timeout (it is killed then).
  int RunInTerminal(const std::string& command, int timeout_ms = 10000);
  // Waits until the program is stopped by job control; false on timeout.
  bool WaitForStopped(int timeout_ms = 10000);
  // Waits until a stopped program runs again; false on timeout.
  bool WaitForContinued(int timeout_ms = 10000);

  // The folder the program runs in, and a file's contents there ("" when missing).
  const std::string& Directory() const;
  std::string ReadFile(const std::string& name) const;
  // Raw bytes the program wrote to the terminal so far.
  const std::string& Output() const;
  // Feeds bytes to the emulator as if another program had written to the
  // terminal (while this one was stopped, say); they are not part of Output().
  void InjectOutput(std::string_view bytes);

  // Changes the window's size, as a person dragging the terminal's edge would:
  // the emulator takes the new size and the kernel tells the program (SIGWINCH).
  void Resize(int columns, int rows);
  // Sends a signal to the program.
  void Signal(int signal_number);
  // The program's process id.
  int ProgramId() const;
  // While paused, nothing reads what the program writes: the terminal has
  // stopped reading, as a stalled link or a frozen emulator has, and once the
  // pseudo-terminal's buffers are full the program's writes no longer go through.
  void PauseReading(bool paused);
  // Bytes the program wrote that the terminal has not read yet (while paused).
  int UnreadOutput() const;
  // Bytes typed that the program has not read yet.
  int UnreadInput() const;
  // Waits until every reply held back by reply_delay_ms has been sent.
  void DeliverHeldReplies();
  // What the next program to read the terminal (a shell, `cat`) would get: every
  // byte typed or answered and not read, an unfinished line included. Takes it
  // out of the queue; the terminal's modes are left as they were.
  std::string TakePendingInput();
  // The terminal's termios now (while the program runs, stopped, or after it ended)
  // compared with what it had before the program started: true when the input,
  // output, control and local flags and every control character are the same.
  bool TerminalModesRestored() const;
  // What differs, for failure messages ("" when nothing does).
  std::string TerminalModesDifference() const;
  // True when the terminal is in the program's raw mode: no echo, no line editing.
  bool TerminalRaw() const;
  // True when, after the last sequence that drew, moved the cursor, hid it or
  // turned auto-wrap off, the program sent the cursor-visible sequence (and
  // auto-wrap back on, when it had turned it off): its restore came last.
  bool RestoreSentLast() const;

 private:
  struct Impl;
  Impl* impl_;
};

// Path of a program in the build folder; an absolute path stays as it is.
std::string BuildPath(const std::string& program);

// The statements of a question file: statement n (1 to 180) at index n - 1.
struct QuestionList {
  std::vector<std::string> texts;
  std::string categories;
};
// 180 statements "Statement N", categories taken from `categories`, cycled.
QuestionList MakeQuestions(std::string_view categories = "GLITVSRDCENAPXBOZKFW");
// The file text: text and category line alternating, CR LF line ends.
std::string QuestionFileText(const QuestionList& questions);
// A question file of 180 statements "Statement N" (category from `categories`,
// cycled), CR LF line ends, ready for SessionOptions::question_file.
std::string MakeQuestionFile(std::string_view categories = "GLITVSRDCENAPXBOZKFW");

// WCAG 2 contrast ratio of two colours, 1 (the same) to 21 (black on white).
double ContrastRatio(Rgb a, Rgb b);

// The UTF-8 bytes of one code point.
std::string Utf8(char32_t code_point);

}  // namespace keldra::testing
