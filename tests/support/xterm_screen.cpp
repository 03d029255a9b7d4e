// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Keldra Project Team
// The xterm.js side of TerminalScreen: node runs xterm_screen.js, which holds
// xterm.js's headless terminal; frames of bytes go to it on a pipe and lines of
// replies and snapshots come back on another. One node process per screen.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/portable.h"
#include "tests/support/terminal_screen.h"

#ifndef KELDRA_SOURCE_DIR
#error "KELDRA_SOURCE_DIR must name the source folder that holds tests/support"
#endif

namespace keldra::testing {

namespace {

// Long enough for a loaded CI machine to start node under the sanitizers.
constexpr int kAnswerTimeoutMs = 20000;

const char* ScriptPath() {
  return KELDRA_SOURCE_DIR "/tests/support/xterm_screen.js";
}

// An empty text, "d" or an unknown letter leaves the colour as ScreenColour starts out. "p4" gives
// Indexed with index 4; "rff8000" is read as hex and gives Rgb 0xFF8000.
ScreenColour ParseColour(const std::string& text) {
  ScreenColour colour;
  if (text.empty() || text[0] == 'd') return colour;
  if (text[0] == 'p') {
    colour.kind = ScreenColour::Kind::Indexed;
    colour.index = std::atoi(text.c_str() + 1);
  } else if (text[0] == 'r') {
    colour.kind = ScreenColour::Kind::Rgb;
    colour.rgb = static_cast<std::uint32_t>(std::strtoul(text.c_str() + 1, nullptr, 16));
  }
  return colour;
}

// "68,p1,p4,b" -> the cell.
ScreenCell ParseCell(const std::string& text) {
  // Starts with one empty field, so the characters before the first comma have somewhere to go.
  std::vector<std::string> fields(1);
  for (char c : text) {
    if (c == ',') {
      fields.emplace_back();
    } else {
      fields.back() += c;
    }
  }
  // Pads a short cell to four fields, so the indexing below stays in range; a missing field then
  // reads as a default colour or no attributes.
  fields.resize(4);
  ScreenCell cell;
  const auto code = static_cast<char32_t>(std::strtoul(fields[0].c_str(), nullptr, 16));
  // Code 0 keeps the glyph that a fresh ScreenCell holds.
  if (code != 0) cell.glyph = code;
  cell.ink = ParseColour(fields[1]);
  cell.paper = ParseColour(fields[2]);
  cell.bold = fields[3].find('b') != std::string::npos;
  cell.reverse = fields[3].find('i') != std::string::npos;
  return cell;
}

// Two hex digits make one byte: "1b5b" becomes ESC and "[". An odd last digit is dropped, and a
// pair that does not start with a hex digit makes std::stoi throw.
std::string FromHex(const std::string& hex) {
  std::string bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  }
  return bytes;
}

// Writes go out as frames and mark the snapshot stale; the const readers fetch a new one only when
// they need it. The object owns the node process and its two pipe ends, hence no copying.
class XtermJsScreen final : public TerminalScreen {
 public:
  XtermJsScreen(int columns, int rows) {
    // A node that has died must fail the test, not kill it with SIGPIPE.
    signal(SIGPIPE, SIG_IGN);
    int to_node[2];
    int from_node[2];
    // Close-on-exec keeps these ends out of node and of any other program started later, where a
    // stray write end would hide the end of input. The dup2 copies below do not carry the flag, so
    // node keeps its stdin and stdout.
    if (OpenPipe(to_node, O_CLOEXEC) != 0 || OpenPipe(from_node, O_CLOEXEC) != 0) {
      failure_ = std::string("pipe: ") + std::strerror(errno);
      return;
    }
    const std::string columns_text = std::to_string(columns);
    const std::string rows_text = std::to_string(rows);
    std::fflush(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
      DieWithParent();
      dup2(to_node[0], STDIN_FILENO);
      dup2(from_node[1], STDOUT_FILENO);
      execlp("node", "node", ScriptPath(), columns_text.c_str(), rows_text.c_str(),
             static_cast<char*>(nullptr));
      // Reached only when execlp fails. The exit closes the child's pipe ends, so the parent's
      // ReadLine sees the end of the stream and reports that node cannot run.
      _exit(127);
    }
    // The parent must drop the child's ends: while it held from_node[1] itself, a dead node would
    // never show as end of file, only as a timeout.
    close(to_node[0]);
    close(from_node[1]);
    to_node_ = to_node[1];
    from_node_ = from_node[0];
    if (pid_ < 0) {
      failure_ = std::string("fork: ") + std::strerror(errno);
      return;
    }
    // The script speaks first: READY, or FAIL and a reason. An empty failure_ afterwards means
    // that the screen can be used.
    std::string line;
    if (!ReadLine(line)) {
      failure_ = "cannot run node (is Debian's nodejs installed?)";
    } else if (line.rfind("FAIL ", 0) == 0) {
      failure_ = line.substr(5) + "; run scripts/install-deps, which runs npm ci in tests/";
    } else if (line != "READY") {
      failure_ = "unexpected first line from " + std::string(ScriptPath()) + ": " + line;
    }
  }

  ~XtermJsScreen() override {
    if (to_node_ >= 0) close(to_node_);  // node leaves at the end of its input
    if (pid_ > 0) {
      int status = 0;
      // Looks every 5 ms for about 2 seconds, then kills node and waits for it, so that no zombie
      // is left behind.
      for (int waited_ms = 0; waitpid(pid_, &status, WNOHANG) == 0; waited_ms += 5) {
        if (waited_ms >= 2000) {
          kill(pid_, SIGKILL);
          waitpid(pid_, &status, 0);
          break;
        }
        usleep(5000);
      }
    }
    if (from_node_ >= 0) close(from_node_);
  }
  XtermJsScreen(const XtermJsScreen&) = delete;
  XtermJsScreen& operator=(const XtermJsScreen&) = delete;

  const std::string& Failure() const { return failure_; }

  void Feed(std::string_view bytes) override {
    if (bytes.empty()) return;
    Send('W', bytes);
    stale_ = true;
    // Waits until node has parsed the bytes, so that their replies are out.
    Send('P', {});
    AwaitLine("P ");
  }

  void Resize(int columns, int rows) override {
    // Nothing is awaited here: a later snapshot request follows on the same pipe, behind this
    // frame.
    Send('Z', std::to_string(columns) + " " + std::to_string(rows));
    stale_ = true;
  }

  ScreenCell CellAt(int column, int row) const override {
    Refresh();
    // Places count from 1, and one outside the snapshot gives a default cell. On 80 columns,
    // column 3 of row 2 is cell 1 * 80 + 2 = 82.
    if (column < 1 || column > snapshot_columns_ || row < 1 || row > snapshot_rows_) return {};
    return cells_[static_cast<std::size_t>((row - 1) * snapshot_columns_ + (column - 1))];
  }

  std::pair<int, int> Cursor() const override {
    Refresh();
    return cursor_;
  }

  bool CursorVisible() const override {
    Refresh();
    return cursor_visible_;
  }

 private:
  // A frame is the kind byte, the payload's length in four bytes, highest first, and the payload.
  // A length of 300 goes out as 00 00 01 2C.
  void Send(char kind, std::string_view payload) const {
    std::string frame(1, kind);
    const auto length = static_cast<std::uint32_t>(payload.size());
    for (int shift = 24; shift >= 0; shift -= 8) {
      frame += static_cast<char>((length >> shift) & 0xFF);
    }
    frame.append(payload);
    const char* at = frame.data();
    std::size_t left = frame.size();
    while (left > 0) {
      // A pipe may take only part of a frame, so the loop goes on from the first byte not yet
      // written.
      const ssize_t written = write(to_node_, at, left);
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) Die("node stopped reading");
      at += written;
      left -= static_cast<std::size_t>(written);
    }
  }

  // One read may bring several lines or half of one; input_ keeps the rest for the next call. The
  // timeout starts anew with each poll, so it limits node's silence, not the whole wait. False
  // means timeout, end of stream or an error.
  bool ReadLine(std::string& line) const {
    for (;;) {
      const std::size_t end = input_.find('\n');
      if (end != std::string::npos) {
        line = input_.substr(0, end);
        input_.erase(0, end + 1);
        return true;
      }
      pollfd ready = {from_node_, POLLIN, 0};
      const int count = poll(&ready, 1, kAnswerTimeoutMs);
      if (count < 0 && errno == EINTR) continue;
      if (count <= 0) return false;
      char chunk[65536];
      const ssize_t got = read(from_node_, chunk, sizeof chunk);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return false;
      input_.append(chunk, static_cast<std::size_t>(got));
    }
  }

  [[noreturn]] void Die(const char* what) const {
    std::fprintf(stderr, "xterm.js screen: %s\n", what);
    std::abort();
  }

  void Refresh() const {
    if (stale_) Snapshot();
  }

  // Reads up to the line that starts with `start`, forwarding the replies before it.
  std::string AwaitLine(const char* start) const {
    std::string line;
    for (;;) {
      if (!ReadLine(line)) Die("no answer from node");
      // Replies come as hex, so a line feed among their bytes cannot split the line. A line that
      // is neither a reply nor the awaited one is dropped.
      if (line.rfind("D ", 0) == 0) {
        Reply(FromHex(line.substr(2)));
      } else if (line.rfind(start, 0) == 0) {
        return line;
      }
    }
  }

  // Asks for the whole screen.
  void Snapshot() const {
    // The answer is "S columns rows cursor-column cursor-row visible", then one "C " line a row
    // with its cells apart by blanks, then "E".
    Send('S', {});
    std::string line = AwaitLine("S ");
    int visible = 1;
    if (std::sscanf(line.c_str(), "S %d %d %d %d %d", &snapshot_columns_, &snapshot_rows_,
                    &cursor_.first, &cursor_.second, &visible) != 5) {
      Die("a snapshot without its size");
    }
    cursor_visible_ = visible != 0;
    // Starts from default cells, so a row line with too few cells leaves the rest of its row at
    // the default.
    cells_.assign(static_cast<std::size_t>(snapshot_columns_ * snapshot_rows_), ScreenCell{});
    for (int row = 0; row < snapshot_rows_; ++row) {
      if (!ReadLine(line) || line.rfind("C ", 0) != 0) Die("a snapshot row is missing");
      std::size_t at = 2;
      for (int column = 0; column < snapshot_columns_ && at <= line.size(); ++column) {
        std::size_t end = line.find(' ', at);
        // The last cell has no blank after it; `at` then passes the line's size and ends the loop.
        if (end == std::string::npos) end = line.size();
        cells_[static_cast<std::size_t>(row * snapshot_columns_ + column)] =
            ParseCell(line.substr(at, end - at));
        at = end + 1;
      }
    }
    // Reading the "E" here keeps it from being taken for the next answer. Only a complete snapshot
    // clears stale_.
    if (!ReadLine(line) || line != "E") Die("a snapshot without its end");
    stale_ = false;
  }

  pid_t pid_ = -1;
  int to_node_ = -1;
  int from_node_ = -1;
  std::string failure_;
  // Mutable, like the snapshot fields below, because the const readers talk to node and refill the
  // cache.
  mutable std::string input_;
  mutable bool stale_ = true;
  mutable int snapshot_columns_ = 0;
  mutable int snapshot_rows_ = 0;
  mutable std::pair<int, int> cursor_{1, 1};
  mutable bool cursor_visible_ = true;
  mutable std::vector<ScreenCell> cells_;
};

}  // namespace

// Aborts when node or its package is missing; a caller that can do without asks XtermJsMissing
// first.
std::unique_ptr<TerminalScreen> MakeXtermJsScreen(int columns, int rows) {
  auto screen = std::make_unique<XtermJsScreen>(columns, rows);
  if (!screen->Failure().empty()) {
    std::fprintf(stderr, "xterm.js screen: %s\n", screen->Failure().c_str());
    std::abort();
  }
  return screen;
}

const std::string& XtermJsMissing() {
  // The probe starts node once per process and is gone before the result is stored; later calls
  // return the same text, empty when xterm.js works.
  static const std::string missing = [] {
    XtermJsScreen probe(8, 2);
    return probe.Failure();
  }();
  return missing;
}

bool UnderCi() {
  const char* ci = std::getenv("CI");
  // Only the exact text "true" counts; CI=1 does not.
  return ci != nullptr && std::strcmp(ci, "true") == 0;
}

}  // namespace keldra::testing
