// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Keldra Project Team
// The program in a real xterm on a virtual X server. xterm's answers to the
// start-up questions are in by the first dialog, so each way out taken there
// (the interrupt key typed into xterm, SIGTERM, SIGHUP) ends at once, and the
// shell's line after it holds nothing.
//
// Xvfb takes a free display (-displayfd) and listens on the abstract socket
// alone, so nothing of it lands in /tmp; the program runs on xterm's own
// terminal under tests/support/real_xterm_runner.py, which notes when it ended
// and what the shell then finds. Xvfb and xterm end with the test however it
// ends: each is a process group of its own, ended by its owner's destructor,
// and dies with the test process. Without Xvfb, xterm or xdotool the tests are
// left out with one line (tests/CMakeLists.txt); under CI=true that fails.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/portable.h"
#include "tests/support/pty_session.h"
#include "tests/support/temp_folder.h"

extern char** environ;

namespace keldra::testing {
namespace {

using Clock = std::chrono::steady_clock;

#ifndef KELDRA_SOURCE_DIR
#error "KELDRA_SOURCE_DIR must name the source folder that holds tests/support"
#endif
constexpr char kRunner[] = KELDRA_SOURCE_DIR "/tests/support/real_xterm_runner.py";

std::int64_t MonotonicNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// A program started in a process group of its own, its standard streams on
// /dev/null (standard error on `log` when given), with `display` as DISPLAY. It
// dies with the test process; the destructor ends its group, politely first.
class Child {
 public:
  Child(const std::vector<std::string>& argv, const std::string& display, int keep_fd = -1,
        const std::string& log = "") {
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
      if (std::strncmp(*entry, "DISPLAY=", 8) != 0) environment.emplace_back(*entry);
    }
    if (!display.empty()) environment.push_back("DISPLAY=" + display);
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    std::vector<char*> env;
    for (std::string& entry : environment) env.push_back(entry.data());
    env.push_back(nullptr);
    pid_ = fork();
    if (pid_ != 0) return;
    setpgid(0, 0);
    DieWithParent();
    const int null = open("/dev/null", O_RDWR);
    const int error = log.empty() ? null : open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    dup2(null, 0);
    dup2(null, 1);
    dup2(error < 0 ? null : error, 2);
    for (int fd = 3; fd < 1024; ++fd) {
      if (fd != keep_fd) close(fd);
    }
    execvpe(args[0], args.data(), env.data());
    _exit(127);
  }
  ~Child() { End(); }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  pid_t Pid() const { return pid_; }

  // Waits up to `timeout_ms` for the child to end by itself: its exit status,
  // or nothing while it runs.
  std::optional<int> Wait(int timeout_ms) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    while (pid_ > 0) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      if (Clock::now() >= deadline) return std::nullopt;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return std::nullopt;
  }

  // SIGTERM to the group, SIGKILL after two seconds.
  void End() {
    if (pid_ <= 0) return;
    kill(-pid_, SIGTERM);
    const pid_t pid = pid_;
    if (!Wait(2000)) {
      kill(-pid, SIGKILL);
      waitpid(pid, nullptr, 0);
      pid_ = -1;
    }
    kill(-pid, SIGKILL);  // whatever of the group outlived its leader
  }

 private:
  pid_t pid_ = -1;
};

std::string ReadWhole(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

bool WaitUntil(const std::function<bool()>& done, int timeout_ms) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!done()) {
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// The bytes a process has written so far (its wchar in /proc), -1 when unknown.
long long BytesWritten(pid_t pid) {
  std::ifstream io("/proc/" + std::to_string(pid) + "/io");
  std::string name;
  long long value = 0;
  while (io >> name >> value) {
    if (name == "wchar:") return value;
  }
  return -1;
}

std::string FromHex(const std::string& hex) {
  std::string bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  }
  return bytes;
}

enum class WayOut { InterruptKey, Sigterm, Sighup };

struct WayCase {
  const char* name;
  WayOut way;
};

void PrintTo(const WayCase& way, std::ostream* out) { *out << way.name; }

class RealXterm : public ::testing::TestWithParam<WayCase> {
 protected:
  // Xvfb on a display it picks itself; "" when it gave none.
  std::string StartXvfb() {
    int ends[2];
    if (OpenPipe(ends, O_CLOEXEC) != 0) return "";
    // The write end must outlive exec in Xvfb alone.
    fcntl(ends[1], F_SETFD, 0);
    xvfb_.emplace(std::vector<std::string>{"Xvfb", "-displayfd", std::to_string(ends[1]),
                                           "-nolisten", "tcp", "-nolisten", "unix", "-screen",
                                           "0", "1024x768x24"},
                  "", ends[1]);
    close(ends[1]);
    std::string number;
    pollfd ready = {ends[0], POLLIN, 0};
    char c = 0;
    while (poll(&ready, 1, 10000) > 0 && read(ends[0], &c, 1) == 1 && c != '\n') number += c;
    close(ends[0]);
    return number.empty() ? "" : ":" + number;
  }

  // Declared first, so that it goes last, after xterm and its runner.
  TempFolder folder_{"xterm"};
  std::optional<Child> xvfb_;
  std::optional<Child> xterm_;
};

TEST_P(RealXterm, AWayOutAtTheFirstDialogEndsAtOnceLeavingNothingForTheShell) {
  const std::string directory = folder_.Name();
  std::ofstream(directory + "/quendar.txt", std::ios::binary) << MakeQuestionFile();

  const std::string display = StartXvfb();
  ASSERT_FALSE(display.empty()) << "Xvfb gave no display";
  xterm_.emplace(std::vector<std::string>{"xterm", "-geometry", "80x25+0+0", "-u8", "-e",
                                          "env", "LANG=C.UTF-8", "LC_ALL=C.UTF-8", "TERM=xterm",
                                          "python3", kRunner, directory, BuildPath("keldra")},
                 display, -1, directory + "/xterm.log");
  ASSERT_TRUE(WaitUntil([&] { return !ReadWhole(directory + "/started").empty(); }, 20000))
      << "xterm did not start the program: " << ReadWhole(directory + "/xterm.log");
  const pid_t program = std::stoi(ReadWhole(directory + "/started"));

  // The first dialog (some 500 bytes, where the start-up questions are 20) is
  // drawn once the answers are in; then the program writes nothing until a key.
  long long written = -1;
  const bool drawn = WaitUntil(
      [&] {
        const long long before = BytesWritten(program);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        written = BytesWritten(program);
        return before > 200 && written == before;
      },
      20000);
  ASSERT_TRUE(drawn) << "no first dialog (the program wrote " << written << " bytes)";

  std::int64_t taken = 0;
  switch (GetParam().way) {
    case WayOut::InterruptKey: {
      // Keys go to the window under the pointer: without a window manager the
      // focus follows it. xdotool sends them through XTEST, which xterm takes
      // (it ignores synthetic events sent to a window).
      Child move({"xdotool", "mousemove", "100", "100"}, display);
      ASSERT_EQ(move.Wait(10000), 0) << "xdotool could not move the pointer";
      taken = MonotonicNs();
      Child key({"xdotool", "key", "ctrl+backslash"}, display);
      ASSERT_EQ(key.Wait(10000), 0) << "xdotool could not type";
      break;
    }
    case WayOut::Sigterm:
      taken = MonotonicNs();
      kill(program, SIGTERM);
      break;
    case WayOut::Sighup:
      taken = MonotonicNs();
      kill(program, SIGHUP);
      break;
  }
  ASSERT_TRUE(WaitUntil([&] { return !ReadWhole(directory + "/result").empty(); }, 10000))
      << "the program did not end";

  int status = -1;
  long long ended = 0;
  std::string left;
  std::istringstream(ReadWhole(directory + "/result")) >> status >> ended >> left;
  if (GetParam().way == WayOut::InterruptKey) {
    EXPECT_EQ(status, 255);
  }
  EXPECT_LE((ended - taken) / 1000000, 100)
      << "the way out waited " << (ended - taken) / 1000000 << " ms for answers that had come";
  EXPECT_EQ(FromHex(left), "") << "left for the shell";
}

INSTANTIATE_TEST_SUITE_P(WaysOut, RealXterm,
                         ::testing::Values(WayCase{"InterruptKey", WayOut::InterruptKey},
                                           WayCase{"Sigterm", WayOut::Sigterm},
                                           WayCase{"Sighup", WayOut::Sighup}),
                         [](const ::testing::TestParamInfo<WayCase>& way) {
                           return std::string(way.param.name);
                         });

}  // namespace
}  // namespace keldra::testing
