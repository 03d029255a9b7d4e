// PtySession: the real keldra program under a pseudo-terminal, its screen read
// back through libvterm, a real terminal emulator.
//
// Each session runs in a fresh temporary folder (removed afterwards) holding the
// question file the test gives. The program's output is fed into libvterm, and
// libvterm's own replies (the cursor position report the program asks for at
// start) go back to the program as the terminal would send them.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace keldra::testing {

struct SessionOptions {
  std::string program = "keldra";  // keldra, keldra-soft or keldra-check, from the build folder
  // Contents of quendar.txt in the session's folder; nullopt-like: write_question_file = false.
  std::string question_file;
  bool write_question_file = true;
  int columns = 80;
  int rows = 25;
  // Extra environment entries "NAME=value"; TERM=xterm-256color, LANG=C.UTF-8 are set
  // unless overridden here. An entry "NAME" alone removes NAME.
  std::vector<std::string> environment;
  // When set, the program's standard output goes to this file in the session's
  // folder instead of the terminal.
  std::string stdout_file;
  std::vector<std::string> arguments;
};

// PC colour numbers as read back from libvterm; -1 is the terminal's default colour.
struct CellColours {
  int ink = -1;
  int paper = -1;
};

class PtySession {
 public:
  explicit PtySession(const SessionOptions& options = {});
  ~PtySession();
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  // Sends bytes as if typed.
  void Type(std::string_view bytes);
  // Pumps output until the screen shows `text` (UTF-8) somewhere; false on timeout.
  bool WaitForText(std::string_view text, int timeout_ms = 10000);
  // Pumps output until none arrives for `quiet_ms`.
  void Settle(int quiet_ms = 150, int timeout_ms = 10000);
  // Types the bytes, then settles.
  void TypeAndSettle(std::string_view bytes, int quiet_ms = 150);

  // The row's text (1-based) as UTF-8, all columns, trailing blanks kept.
  std::string Row(int row) const;
  // The whole screen, rows joined with '\n'.
  std::string Screen() const;
  char32_t Glyph(int column, int row) const;
  CellColours Colours(int column, int row) const;
  // The cursor as (column, row), 1-based.
  std::pair<int, int> Cursor() const;

  // Waits for the program to end; returns its exit status, or 128 + the signal.
  // Returns -1 on timeout.
  int WaitForExit(int timeout_ms = 10000);
  bool Exited() const;

  // The folder the program runs in, and a file's contents there.
  const std::string& Directory() const;
  std::string ReadFile(const std::string& name) const;
  // Raw bytes the program wrote to the terminal so far.
  const std::string& Output() const;

  // Sends a signal to the program.
  void Signal(int signal_number);
  // The terminal's termios as the program left it, compared with what it had at
  // start: true when every mode is the same.
  bool TerminalModesRestored() const;

 private:
  struct Impl;
  Impl* impl_;
};

// Path of a program in the build folder.
std::string BuildPath(const std::string& program);
// A question file of 180 statements "Statement N" (category from `categories`,
// cycled), CR LF line ends, ready for SessionOptions::question_file.
std::string MakeQuestionFile(std::string_view categories = "GLITVSRDCENAPXBOZKFW");

}  // namespace keldra::testing
