// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Keldra Project Team
// One run of the real program in tmux, a second terminal emulator besides
// libvterm: through the start-up to the first question, read with capture-pane;
// and the tmux server that goes with the test process, however that ends.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/keldra_steps.h"
#include "tests/support/pty_session.h"

namespace keldra::testing {
namespace {

// Runs a command, returns its standard output; `status` gets the exit status.
std::string RunCommand(const std::string& command, int* status = nullptr) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return output;
  char buffer[4096];
  for (std::size_t got; (got = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
    output.append(buffer, got);
  const int result = pclose(pipe);
  if (status) *status = WIFEXITED(result) ? WEXITSTATUS(result) : -1;
  return output;
}

std::string Quoted(const std::string& text) {
  return "'" + text + "'";
}

// A tmux server of its own, its socket (-S) in the test's temporary folder: the
// test never meets the user's sessions and leaves nothing in /tmp/tmux-UID. The
// destructor ends the server and removes the folder with the socket, also when
// an assertion ends the test early.
class TmuxSession {
 public:
  TmuxSession() {
    const char* temp_root = std::getenv("TMPDIR");
    std::string pattern =
        std::string(temp_root && *temp_root ? temp_root : "/tmp") + "/keldra-tmux-XXXXXX";
    if (mkdtemp(pattern.data()) != nullptr) directory_ = pattern;
    socket_ = directory_ + "/tmux.socket";
    std::ofstream(directory_ + "/quendar.txt", std::ios::binary) << MakeQuestionFile();
  }
  ~TmuxSession() {
    Tmux("kill-server");
    std::error_code ignored;
    std::filesystem::remove_all(directory_, ignored);
  }
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  // The pane's command runs in tmux's default shell, taken from SHELL or else the
  // user's login shell, which may be nologin: a plain sh does here.
  std::string Tmux(const std::string& arguments, int* status = nullptr) const {
    return RunCommand("LANG=C.UTF-8 SHELL=/bin/sh tmux -u -f /dev/null -S " + Quoted(socket_) +
                          " " + arguments + " 2>&1",
                      status);
  }

  bool Start(const std::string& program) {
    int status = 0;
    // The pane outlives the program a while, so its last screen can be read; and
    // should this test die, the program, the pane and so the server end by themselves.
    const std::string command = "env -u LC_ALL LANG=C.UTF-8 timeout --foreground 120 \"" +
                                BuildPath(program) + "\"; sleep 30";
    // The pane also stays once its shell has gone: the interrupt key reaches the
    // whole foreground group, and the shell may die of it before the "^C" is read.
    Tmux("new-session -d -x 80 -y 25 -c " + Quoted(directory_) + " " + Quoted(command) +
             " \\; set-option -g remain-on-exit on",
         &status);
    if (status != 0) return false;
    server_ = std::atoi(Tmux("display-message -p '#{pid}'").c_str());
    // Should this process end without its destructor (an interrupted test run, a
    // crash), a watcher in the server removes the folder with the socket and ends
    // the server, and with it the program, at once. The socket is still there
    // only if the destructor did not run.
    const std::string watcher = "while kill -0 " + std::to_string(getpid()) +
                                " 2>/dev/null; do sleep 0.2; done; if [ -S " + Quoted(socket_) +
                                " ]; then rm -rf " + Quoted(directory_) + "; kill " +
                                std::to_string(server_) + "; fi";
    Tmux("run-shell -b " + Quoted(watcher), &status);
    return status == 0 && server_ > 0;
  }

  const std::string& Directory() const { return directory_; }
  pid_t Server() const { return server_; }

  std::vector<std::string> Capture() const {
    std::vector<std::string> rows;
    std::string screen = Tmux("capture-pane -p");
    std::size_t start = 0;
    for (std::size_t end; (end = screen.find('\n', start)) != std::string::npos; start = end + 1) {
      rows.push_back(screen.substr(start, end - start));
    }
    rows.resize(25);
    return rows;
  }

  bool Shows(const std::string& text) const {
    for (const std::string& row : Capture()) {
      if (row.find(text) != std::string::npos) return true;
    }
    return false;
  }

  bool WaitFor(const std::string& text, int timeout_ms = 20000) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (std::chrono::steady_clock::now() < deadline) {
      if (Shows(text)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

  void SendKeys(const std::string& keys) const { Tmux("send-keys " + keys); }

 private:
  std::string socket_;
  std::string directory_;
  pid_t server_ = 0;
};

const char kFirstQuestion[] = "1) ---- 1. Statement 1";

// Waits up to ten seconds for the pane to show `expected`, then compares it row by row.
void ExpectScreen(const TmuxSession& tmux, const std::vector<std::string>& expected) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (tmux.Capture() != expected && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  const std::vector<std::string> rows = tmux.Capture();
  for (std::size_t row = 0; row < expected.size(); ++row) {
    EXPECT_EQ(rows[row], expected[row]) << "row " << row + 1;
  }
}

TEST(Tmux, RunsThroughToTheFirstQuestion) {
  int status = 0;
  RunCommand("command -v tmux", &status);
  KELDRA_LEAVE_WITHOUT_EMULATOR("tmux", status != 0 ? "tmux is not installed" : "");

  TmuxSession tmux;
  ASSERT_TRUE(tmux.Start("keldra"));
  ASSERT_TRUE(tmux.WaitFor(kMonitorPrompt)) << tmux.Tmux("capture-pane -p");
  tmux.SendKeys("Y");
  ASSERT_TRUE(tmux.WaitFor(kReportFilePrompt)) << tmux.Tmux("capture-pane -p");
  tmux.SendKeys("N");
  for (int page = 0; page < 3 && !tmux.Shows(kFirstQuestion); ++page) {
    if (!tmux.WaitFor(kContinuePromptTail, 10000)) break;
    const std::string first_line = tmux.Capture()[8];
    tmux.SendKeys("Enter");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (tmux.Capture()[8] == first_line && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  ASSERT_TRUE(tmux.WaitFor(kFirstQuestion)) << tmux.Tmux("capture-pane -p");

  std::string top = "╔", bottom = "╚";
  for (int i = 0; i < 64; ++i) {
    top += "═";
    bottom += "═";
  }
  top += "╗";
  bottom += "╝";
  std::vector<std::string> expected(25);
  expected[6] = "     " + top;
  for (int row = 7; row < 18; ++row) expected[row] = "     ║" + std::string(64, ' ') + "║";
  expected[11] = "     ║ 1) ---- 1. Statement 1" + std::string(41, ' ') + "║";
  expected[13] = "     ║    ---- 2. Statement 2" + std::string(41, ' ') + "║";
  expected[18] = "     " + bottom;
  // The frame is drawn piece by piece after the texts: wait for its last side.
  ExpectScreen(tmux, expected);

  // Ctrl-C is a key like any other here, ignored at a question: the answer
  // typed after it is taken, and question 2 shows over question 1.
  tmux.SendKeys("C-c");
  tmux.SendKeys("1");
  std::vector<std::string> second = expected;
  second[11] = "     ║ 2) ---- 1. Statement 3" + std::string(41, ' ') + "║";
  second[13] = "     ║    ---- 2. Statement 4" + std::string(41, ' ') + "║";
  ExpectScreen(tmux, second);
  // The interrupt key ends the program.
  tmux.SendKeys("'C-\\'");
  EXPECT_TRUE(tmux.WaitFor("^C")) << tmux.Tmux("capture-pane -p");
}

// A test process that dies without running its destructors, as on an
// interrupted test run, leaves no tmux server, program or socket behind.
TEST(Tmux, ServerAndFolderGoWhenTheTestProcessDies) {
  int status = 0;
  RunCommand("command -v tmux", &status);
  KELDRA_LEAVE_WITHOUT_EMULATOR("tmux", status != 0 ? "tmux is not installed" : "");

  int report[2];
  ASSERT_EQ(pipe(report), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(report[0]);
    TmuxSession* tmux = new TmuxSession;  // never destroyed: the process is killed
    if (tmux->Start("keldra") && tmux->WaitFor(kMonitorPrompt)) {
      const std::string line = std::to_string(tmux->Server()) + " " + tmux->Directory() + "\n";
      if (write(report[1], line.data(), line.size()) < 0) _exit(1);
    }
    close(report[1]);
    pause();
    _exit(0);
  }
  close(report[1]);
  char buffer[512] = {};
  const ssize_t got = read(report[0], buffer, sizeof buffer - 1);
  close(report[0]);
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  ASSERT_GT(got, 0) << "the program did not start in tmux";

  const std::string line(buffer, static_cast<std::size_t>(got));
  const pid_t server = std::atoi(line.c_str());
  const std::string directory =
      line.substr(line.find(' ') + 1, line.find('\n') - line.find(' ') - 1);
  ASSERT_GT(server, 0);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while ((kill(server, 0) == 0 || std::filesystem::exists(directory)) &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_NE(kill(server, 0), 0) << "the tmux server " << server << " is still running";
  EXPECT_FALSE(std::filesystem::exists(directory)) << directory << " is still there";
}

}  // namespace
}  // namespace keldra::testing
