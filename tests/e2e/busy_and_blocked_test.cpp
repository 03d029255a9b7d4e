// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Keldra Project Team
// The interrupt key and the ending signals are heard at every moment: while the
// program reads a question file that never ends or blocks, while it opens a
// report file that blocks, while the terminal has stopped reading. Stops and
// continues in any order leave it running or stopped with the terminal given
// back, and keys typed before it took the terminal keep their meaning.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <ostream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/keldra_steps.h"
#include "tests/support/pty_session.h"

namespace keldra::testing {
namespace {

using namespace std::chrono_literals;

void ExpectTerminalGivenBack(const PtySession& session) {
  EXPECT_TRUE(session.TerminalModesRestored()) << session.TerminalModesDifference();
}

// The process state letter from /proc (R, S, T ...), or '?' once it is gone.
char ProcessState(int pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return '?';
  const std::size_t close = line.rfind(')');
  return close == std::string::npos || close + 2 >= line.size() ? '?' : line[close + 2];
}

SessionOptions WithQuestions() {
  SessionOptions options;
  options.question_file = MakeQuestionFile();
  return options;
}

bool ReachQuestionOne(PtySession& session) {
  return AnswerStartup(session) && WaitForQuestion(session, 1);
}

// Waits until the program has taken the terminal, and then a moment more, so
// that it is well inside the loading when the test acts.
bool WaitUntilLoading(PtySession& session) {
  if (!session.WaitUntil([&] { return session.TerminalRaw(); })) return false;
  std::this_thread::sleep_for(300ms);
  return !session.Exited();
}

// ---------------------------------------------------------------------------
// A question file that never ends or blocks
// ---------------------------------------------------------------------------

struct Loading {
  const char* name;
  std::function<void(const std::string& folder)> arrange;
};

struct Ending {
  const char* name;
  std::function<void(PtySession&)> send;
  int status;
};

void PrintTo(const Loading& loading, std::ostream* out) {
  *out << loading.name;
}
void PrintTo(const Ending& ending, std::ostream* out) {
  *out << ending.name;
}

const Loading kLoadings[] = {
    // Blocked in the open: a FIFO nobody writes to.
    {"FifoWithoutWriter", [](const std::string& f) { mkfifo((f + "/quendar.txt").c_str(), 0600); }},
    // Blocked in a read: the terminal itself as the question file.
    {"TheTerminal",
     [](const std::string& f) {
       std::filesystem::create_symlink("/dev/tty", f + "/quendar.txt");
     }},
};

const Ending kEndings[] = {
    {"InterruptKey", [](PtySession& s) { s.Type("\x1c"); }, 255},
    {"Sigint", [](PtySession& s) { s.Signal(SIGINT); }, 255},
    {"Sigterm", [](PtySession& s) { s.Signal(SIGTERM); }, 128 + SIGTERM},
    {"Sighup", [](PtySession& s) { s.Signal(SIGHUP); }, 128 + SIGHUP},
};

class EndsWhileLoading : public ::testing::TestWithParam<std::tuple<Loading, Ending>> {};

TEST_P(EndsWhileLoading, WithTheTerminalGivenBack) {
  const auto& [loading, ending] = GetParam();
  SessionOptions options;
  options.write_question_file = false;
  options.prepare = loading.arrange;
  PtySession session(options);
  ASSERT_TRUE(WaitUntilLoading(session)) << "ended early: " << session.WaitForExit(0);

  ending.send(session);
  EXPECT_EQ(session.WaitForExit(10000), ending.status) << "still loading, deaf";
  ExpectTerminalGivenBack(session);
  EXPECT_TRUE(session.CursorVisible());
}

INSTANTIATE_TEST_SUITE_P(Cases, EndsWhileLoading,
                         ::testing::Combine(::testing::ValuesIn(kLoadings),
                                            ::testing::ValuesIn(kEndings)),
                         [](const auto& param_info) {
                           return std::string(std::get<0>(param_info.param).name) +
                                  std::get<1>(param_info.param).name;
                         });

// A FIFO with a writer that keeps it open and sends nothing blocks the first
// read rather than the open; the writer closing it later ends the file there.
TEST(EndsWhileLoading, AFifoThatSendsNothingBlocksTheReadNotTheSignals) {
  SessionOptions options;
  options.write_question_file = false;
  int writer = -1;
  options.prepare = [&writer](const std::string& f) {
    const std::string path = f + "/quendar.txt";
    mkfifo(path.c_str(), 0600);
    writer = open(path.c_str(), O_RDWR | O_CLOEXEC);  // does not wait for a reader
  };
  PtySession session(options);
  ASSERT_GE(writer, 0);
  ASSERT_TRUE(WaitUntilLoading(session));
  session.Signal(SIGTERM);
  EXPECT_EQ(session.WaitForExit(10000), 128 + SIGTERM);
  ExpectTerminalGivenBack(session);
  close(writer);
}

// A question file whose lines never end (/dev/zero never gives a CR) is read
// only as far as no real question file goes, then fails as a file that cannot
// be read: at once, before anything is drawn, the terminal given back.
TEST(EndlessQuestionFile, EndsPromptlyAsAFileThatCannotBeRead) {
  SessionOptions options;
  options.write_question_file = false;
  options.prepare = [](const std::string& f) {
    std::filesystem::create_symlink("/dev/zero", f + "/quendar.txt");
  };
  const auto start = std::chrono::steady_clock::now();
  PtySession session(options);
  EXPECT_EQ(session.WaitForExit(10000), 162) << session.Screen();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s) << "read for a long time";
  EXPECT_TRUE(session.WaitForText("Runtime error 162 at 0002:", 0)) << session.Screen();
  EXPECT_FALSE(session.WaitForText(kMonitorPrompt, 0));
  ExpectTerminalGivenBack(session);
  EXPECT_TRUE(session.CursorVisible());
}

// ---------------------------------------------------------------------------
// Every ending signal
// ---------------------------------------------------------------------------

// Not only the usual ones: every signal whose default action ends the program
// restores the terminal first, then ends it by that signal.
class EndsBySignalAtAQuestion : public ::testing::TestWithParam<int> {};

TEST_P(EndsBySignalAtAQuestion, WithTheTerminalGivenBack) {
  PtySession session(WithQuestions());
  ASSERT_TRUE(ReachQuestionOne(session)) << session.Screen();
  session.Signal(GetParam());
  EXPECT_EQ(session.WaitForExit(10000), 128 + GetParam());
  ExpectTerminalGivenBack(session);
  EXPECT_TRUE(session.CursorVisible());
}

std::vector<int> RarerEndingSignals() {
  std::vector<int> numbers = {SIGIO, SIGUSR1, SIGXCPU};
#ifdef SIGSTKFLT
  numbers.push_back(SIGSTKFLT);
#endif
#ifdef SIGPWR
  numbers.push_back(SIGPWR);
#endif
  numbers.push_back(SIGRTMIN);
  numbers.push_back(SIGRTMIN + 5);
  numbers.push_back(SIGRTMAX);
  return numbers;
}

std::string SignalName(int number) {
  if (number >= SIGRTMIN && number <= SIGRTMAX) {
    return number == SIGRTMAX ? "RTMAX" : "RTMIN" + std::to_string(number - SIGRTMIN);
  }
  return sigabbrev_np(number);
}

INSTANTIATE_TEST_SUITE_P(Signals, EndsBySignalAtAQuestion, ::testing::ValuesIn(RarerEndingSignals()),
                         [](const auto& param_info) { return SignalName(param_info.param); });

// ---------------------------------------------------------------------------
// Keys typed while the program is stopped
// ---------------------------------------------------------------------------

// While stopped the terminal has the user's cooked modes, which queue Enter as
// LF; continued, the program takes the keys as they were typed.
struct TypedWhileStopped {
  const char* name;
  std::function<bool(PtySession&)> reach;  // the screen that waits for the keys
  const char* keys;
  const char* shown;  // what the keys lead to
};

void PrintTo(const TypedWhileStopped& c, std::ostream* out) {
  *out << c.name;
}

class KeysTypedWhileStopped : public ::testing::TestWithParam<TypedWhileStopped> {};

TEST_P(KeysTypedWhileStopped, MeanWhatWasTyped) {
  PtySession session(WithQuestions());
  ASSERT_TRUE(GetParam().reach(session)) << session.Screen();
  session.Settle();
  session.Signal(SIGTSTP);
  ASSERT_TRUE(session.WaitForStopped()) << "the program did not stop";
  session.Type(GetParam().keys);
  session.Signal(SIGCONT);
  ASSERT_TRUE(session.WaitForContinued());
  EXPECT_TRUE(session.WaitForText(GetParam().shown)) << session.Screen();
  session.Type("\x1c");
  EXPECT_EQ(session.WaitForExit(), 255);
  ExpectTerminalGivenBack(session);
}

bool ReachMonitorDialog(PtySession& session) {
  return session.WaitForText(kMonitorPrompt);
}

bool ReachNameDialog(PtySession& session) {
  if (!session.WaitForText(kMonitorPrompt)) return false;
  session.Type("y");
  if (!session.WaitForText(kReportFilePrompt)) return false;
  session.Type("y");
  return session.WaitForText(kFileNamePrompt);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, KeysTypedWhileStopped,
    ::testing::Values(TypedWhileStopped{"EnterAtTheMonitorDialog", ReachMonitorDialog, "\r",
                                        kReportFilePrompt},
                      TypedWhileStopped{"ANameAndEnter", ReachNameDialog, "r.txt\r",
                                        "Please Wait....."}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// ---------------------------------------------------------------------------
// A report file that blocks
// ---------------------------------------------------------------------------

class EndsWhileOpeningTheReport : public ::testing::TestWithParam<Ending> {};

TEST_P(EndsWhileOpeningTheReport, AFifoWithoutReader) {
  SessionOptions options = WithQuestions();
  options.prepare = [](const std::string& f) { mkfifo((f + "/r.fifo").c_str(), 0600); };
  PtySession session(options);
  StartupAnswers answers;
  answers.report_file = true;
  answers.report_file_name = "r.fifo";
  ASSERT_TRUE(AnswerStartup(session, answers)) << session.Screen();
  ASSERT_TRUE(AnswerQuestions(session, 1, 90, [](int) { return '1'; }));
  ASSERT_TRUE(session.WaitForText("You can obtain the meaning", 15000)) << session.Screen();
  std::this_thread::sleep_for(300ms);
  ASSERT_FALSE(session.Exited());

  GetParam().send(session);
  EXPECT_EQ(session.WaitForExit(10000), GetParam().status) << "deaf in the open";
  ExpectTerminalGivenBack(session);
  EXPECT_TRUE(session.CursorVisible());
  // The report stays on the screen.
  EXPECT_TRUE(session.WaitForText("ROUGH REPORT", 0)) << session.Screen();
}

INSTANTIATE_TEST_SUITE_P(Cases, EndsWhileOpeningTheReport, ::testing::ValuesIn(kEndings),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// A report file that keeps the report waiting says so in the bottom row after
// a second, under the report, which stays as it is; once the report is taken
// the note goes and the continue prompt comes.
struct BlockedReport {
  const char* name;
  const char* file;
  std::function<void(const std::string& folder)> arrange;
  // Holds the report file up until the returned action lets it go on.
  std::function<std::function<std::string()>(const std::string& path)> hold;
  const char* note;
};

void PrintTo(const BlockedReport& c, std::ostream* out) {
  *out << c.name;
}

class BlockedReportFile : public ::testing::TestWithParam<BlockedReport> {};

TEST_P(BlockedReportFile, SaysWhatItWaitsForUntilItGoesOn) {
  const BlockedReport& c = GetParam();
  SessionOptions options = WithQuestions();
  options.prepare = c.arrange;
  PtySession session(options);
  const std::string path = session.Directory() + "/" + c.file;
  const std::function<std::string()> let_go = c.hold(path);
  StartupAnswers answers;
  answers.report_file = true;
  answers.report_file_name = c.file;
  ASSERT_TRUE(AnswerStartup(session, answers)) << session.Screen();
  ASSERT_TRUE(AnswerQuestions(session, 1, 90, [](int) { return '1'; }));
  ASSERT_TRUE(session.WaitForText("You can obtain the meaning", 15000)) << session.Screen();
  std::vector<std::string> report;
  for (int row = 1; row <= 24; ++row) report.push_back(session.Row(row));

  const std::string note = std::string(c.note) + c.file + ". Ctrl-\\ leaves.";
  ASSERT_TRUE(session.WaitUntil([&] { return Trimmed(session.Row(25)) == note; }, 5000))
      << session.Screen();
  for (int row = 1; row <= 24; ++row) EXPECT_EQ(session.Row(row), report[row - 1]) << "row " << row;
  EXPECT_FALSE(session.WaitForText(kContinuePromptTail, 0));

  const std::string taken = let_go();
  ASSERT_TRUE(session.WaitForText(kContinuePromptTail)) << session.Screen();
  EXPECT_EQ(Trimmed(session.Row(25)), "") << "the note stayed";
  EXPECT_EQ(session.Cursor().second, 24) << "the prompt's place";
  std::size_t lines = 0;
  for (std::size_t at = taken.find("\r\n"); at != std::string::npos; at = taken.find("\r\n", at + 2)) {
    ++lines;
  }
  EXPECT_EQ(lines, 18u) << taken;
  EXPECT_EQ(taken.substr(0, 41), "                             ROUGH REPORT");
  session.Type("\r");
  ASSERT_TRUE(session.WaitForText(kAnotherPersonPrompt)) << session.Screen();
  session.Type("n");
  EXPECT_EQ(session.WaitForExit(), 0);
  ExpectTerminalGivenBack(session);
}

// The FIFO read by the test once it lets the report go on.
std::function<std::string()> ReadLater(const std::string& path) {
  return [path] {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    std::string bytes;
    char buffer[4096];
    for (ssize_t got; fd >= 0 && (got = read(fd, buffer, sizeof buffer)) > 0;) {
      bytes.append(buffer, static_cast<std::size_t>(got));
    }
    if (fd >= 0) close(fd);
    return bytes;
  };
}

// The file locked by the test, as another copy of the program writing it would.
std::function<std::string()> LockUntilLater(const std::string& path) {
  const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
  flock(fd, LOCK_EX);
  return [path, fd] {
    close(fd);
    std::this_thread::sleep_for(300ms);
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
  };
}

INSTANTIATE_TEST_SUITE_P(
    Holdups, BlockedReportFile,
    ::testing::Values(
        BlockedReport{"AFifoWithoutReader", "r.fifo",
                      [](const std::string& f) { mkfifo((f + "/r.fifo").c_str(), 0600); },
                      ReadLater, "Waiting for a program to read the report from "},
        BlockedReport{"AFileAnotherProgramLocks", "r.txt",
                      [](const std::string& f) { std::ofstream(f + "/r.txt") << "old\r\n"; },
                      LockUntilLater, "Waiting for another program to let go of "}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// ---------------------------------------------------------------------------
// A terminal that has stopped reading
// ---------------------------------------------------------------------------

// The program's writes have stopped going through: what it wrote lies unread,
// keys typed since lie unread too, and neither moves for a while.
bool WaitUntilWritesBlock(PtySession& session) {
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  int last_output = -1;
  int last_input = -1;
  auto still_since = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() < deadline) {
    const int output = session.UnreadOutput();
    const int input = session.UnreadInput();
    if (output != last_output || input != last_input) {
      last_output = output;
      last_input = input;
      still_since = std::chrono::steady_clock::now();
    } else if (output > 0 && input > 0 && std::chrono::steady_clock::now() - still_since > 500ms) {
      return true;
    }
    std::this_thread::sleep_for(20ms);
  }
  return false;
}

class EndsWithTheTerminalNotReading : public ::testing::TestWithParam<Ending> {};

TEST_P(EndsWithTheTerminalNotReading, AtAQuestion) {
  PtySession session(WithQuestions());
  ASSERT_TRUE(ReachQuestionOne(session)) << session.Screen();

  // Every Ctrl-L repaints the whole screen: far more than the terminal buffers.
  session.PauseReading(true);
  session.Type(std::string(400, '\x0c'));
  ASSERT_TRUE(WaitUntilWritesBlock(session)) << "the program's writes never blocked";
  ASSERT_FALSE(session.Exited());

  GetParam().send(session);
  const int status = session.WaitForExit(10000);
  session.PauseReading(false);
  EXPECT_EQ(status, GetParam().status) << "blocked in a write, deaf";
  ExpectTerminalGivenBack(session);
}

INSTANTIATE_TEST_SUITE_P(Cases, EndsWithTheTerminalNotReading, ::testing::ValuesIn(kEndings),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// ---------------------------------------------------------------------------
// Stop and continue
// ---------------------------------------------------------------------------

// Feeds a question file through a FIFO slowly: its first statement is followed
// by a long run of filler without a CR, so the loading takes a while and keeps
// the program busy skipping it.
class SlowQuestionFeed {
 public:
  explicit SlowQuestionFeed(const std::string& folder) {
    const std::string path = folder + "/quendar.txt";
    mkfifo(path.c_str(), 0600);
    fd_ = open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    const std::string file = MakeQuestionFile();
    const std::size_t first_line_end = file.find('\r');
    text_ = file.substr(0, first_line_end) + std::string(32 << 20, 'x') + file.substr(first_line_end);
    thread_ = std::thread([this] { Feed(); });
  }
  ~SlowQuestionFeed() {
    stop_ = true;
    thread_.join();
    if (fd_ >= 0) close(fd_);
  }
  SlowQuestionFeed(const SlowQuestionFeed&) = delete;
  SlowQuestionFeed& operator=(const SlowQuestionFeed&) = delete;

 private:
  void Feed() {
    std::size_t sent = 0;
    while (!stop_ && sent < text_.size()) {
      const std::size_t chunk = std::min<std::size_t>(64 << 10, text_.size() - sent);
      const ssize_t written = write(fd_, text_.data() + sent, chunk);
      if (written > 0) sent += static_cast<std::size_t>(written);
      std::this_thread::sleep_for(2ms);
    }
    // Once all is in the pipe, closing the writing end lets the program see the end.
    while (!stop_) std::this_thread::sleep_for(10ms);
  }

  int fd_ = -1;
  std::string text_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// A session whose question file comes through `feed`, made when the folder is.
SessionOptions FedSlowly(std::unique_ptr<SlowQuestionFeed>& feed) {
  SessionOptions options;
  options.write_question_file = false;
  options.prepare = [&feed](const std::string& f) { feed = std::make_unique<SlowQuestionFeed>(f); };
  return options;
}

struct StopAndContinue {
  const char* name;
  int stop_signal;
  std::chrono::milliseconds gap;
};

void PrintTo(const StopAndContinue& c, std::ostream* out) {
  *out << c.name;
}

// Busy skipping a long line of a file fed slowly, the program still hears the
// interrupt key and the ending signals, and gives the terminal back.
class EndsWhileBusyLoading : public ::testing::TestWithParam<Ending> {};

TEST_P(EndsWhileBusyLoading, WithTheTerminalGivenBack) {
  std::unique_ptr<SlowQuestionFeed> feed;
  PtySession session(FedSlowly(feed));
  ASSERT_TRUE(WaitUntilLoading(session));
  ASSERT_FALSE(session.WaitForText(kMonitorPrompt, 0)) << "the load was over too soon";
  GetParam().send(session);
  EXPECT_EQ(session.WaitForExit(10000), GetParam().status) << "deaf while busy";
  ExpectTerminalGivenBack(session);
  EXPECT_TRUE(session.CursorVisible());
}

INSTANTIATE_TEST_SUITE_P(Cases, EndsWhileBusyLoading, ::testing::ValuesIn(kEndings),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

class StopDuringTheLoad : public ::testing::TestWithParam<StopAndContinue> {};

// However a stop and a continue fall, the program ends up running: the first
// dialog comes, the terminal raw.
TEST_P(StopDuringTheLoad, ContinuedItRunsOn) {
  std::unique_ptr<SlowQuestionFeed> feed;
  PtySession session(FedSlowly(feed));
  ASSERT_TRUE(session.WaitUntil([&] { return session.TerminalRaw(); }));
  std::this_thread::sleep_for(100ms);
  ASSERT_FALSE(session.WaitForText(kMonitorPrompt, 0)) << "the load was over too soon";

  session.Signal(GetParam().stop_signal);
  std::this_thread::sleep_for(GetParam().gap);
  session.Signal(SIGCONT);

  EXPECT_TRUE(session.WaitForText(kMonitorPrompt, 30000))
      << "state " << ProcessState(session.ProgramId()) << "\n"
      << session.Screen();
  EXPECT_NE(ProcessState(session.ProgramId()), 'T');
  EXPECT_TRUE(session.TerminalRaw());
  session.Type("\x1c");
  EXPECT_EQ(session.WaitForExit(), 255);
  ExpectTerminalGivenBack(session);
}

INSTANTIATE_TEST_SUITE_P(Cases, StopDuringTheLoad,
                         ::testing::Values(StopAndContinue{"TstpThenContAt50ms", SIGTSTP, 50ms},
                                           StopAndContinue{"TstpThenContAtOnce", SIGTSTP, 0ms},
                                           StopAndContinue{"TtouThenContAt50ms", SIGTTOU, 50ms},
                                           StopAndContinue{"TtinThenContAt50ms", SIGTTIN, 50ms}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

class StopAtAQuestion : public ::testing::TestWithParam<int> {};

// SIGTTIN and SIGTTOU from outside stop the program as SIGTSTP does: the
// terminal given back first (auto-wrap on, cursor visible), repainted on continue.
TEST_P(StopAtAQuestion, GivesTheTerminalBackAndRepaints) {
  PtySession session(WithQuestions());
  ASSERT_TRUE(ReachQuestionOne(session)) << session.Screen();
  const std::string question_screen = session.Screen();

  session.Signal(GetParam());
  ASSERT_TRUE(session.WaitForStopped()) << "the program did not stop";
  ExpectTerminalGivenBack(session);
  EXPECT_TRUE(session.CursorVisible());
  EXPECT_TRUE(session.RestoreSentLast());

  session.InjectOutput("\x1b[2J\x1b[H$ fg\r\n");
  session.Signal(SIGCONT);
  ASSERT_TRUE(session.WaitForContinued());
  EXPECT_TRUE(session.WaitUntil([&] { return session.Screen() == question_screen; }))
      << session.Screen();
  EXPECT_TRUE(session.TerminalRaw());
  session.Type("1");
  EXPECT_TRUE(WaitForQuestion(session, 2)) << session.Screen();
}

INSTANTIATE_TEST_SUITE_P(Signals, StopAtAQuestion, ::testing::Values(SIGTSTP, SIGTTIN, SIGTTOU),
                         [](const auto& param_info) { return std::string(sigabbrev_np(param_info.param)); });

// A storm of stops, continues and window changes at random moments.
void SignalStorm(PtySession& session, unsigned seed) {
  std::mt19937 random(seed);
  const int kinds[] = {SIGTSTP, SIGTTIN, SIGTTOU, SIGCONT, SIGCONT, SIGWINCH};
  for (int i = 0; i < 300; ++i) {
    session.Signal(kinds[random() % std::size(kinds)]);
    const int gap_ms = static_cast<int>(random() % 4);
    session.WaitUntil([] { return false; }, gap_ms);
  }
}

// Ended by a continue, the storm leaves the program running on, raw, the
// question repainted and answerable.
TEST(SignalStorm, AtAQuestionEndedByAContinueLeavesItRunning) {
  PtySession session(WithQuestions());
  ASSERT_TRUE(ReachQuestionOne(session)) << session.Screen();
  const std::string question_screen = session.Screen();

  SignalStorm(session, 11);
  session.Signal(SIGCONT);

  EXPECT_TRUE(session.WaitUntil([&] { return session.Screen() == question_screen; }))
      << session.Screen();
  EXPECT_TRUE(session.WaitForContinued());
  EXPECT_TRUE(session.TerminalRaw());
  session.Type("2");
  EXPECT_TRUE(WaitForQuestion(session, 2)) << session.Screen();
  session.Type("\x1c");
  EXPECT_EQ(session.WaitForExit(), 255);
  ExpectTerminalGivenBack(session);
}

TEST(SignalStorm, DuringTheLoadEndedByAContinueLeavesItRunning) {
  std::unique_ptr<SlowQuestionFeed> feed;
  PtySession session(FedSlowly(feed));
  ASSERT_TRUE(session.WaitUntil([&] { return session.TerminalRaw(); }));

  SignalStorm(session, 12);
  session.Signal(SIGCONT);

  EXPECT_TRUE(session.WaitForText(kMonitorPrompt, 30000))
      << "state " << ProcessState(session.ProgramId()) << "\n"
      << session.Screen();
  EXPECT_TRUE(session.WaitForContinued());
  EXPECT_TRUE(session.TerminalRaw());
  session.Type("\x1c");
  EXPECT_EQ(session.WaitForExit(), 255);
  ExpectTerminalGivenBack(session);
}

// ---------------------------------------------------------------------------
// Keys typed before the program took the terminal
// ---------------------------------------------------------------------------

struct TypedAhead {
  const char* name;
  const char* keys;
  const char* shown;  // the screen that waits next
};

void PrintTo(const TypedAhead& c, std::ostream* out) {
  *out << c.name;
}

class KeysTypedAhead : public ::testing::TestWithParam<TypedAhead> {};

TEST_P(KeysTypedAhead, MeanWhatWasTyped) {
  SessionOptions options = WithQuestions();
  options.typed_before_start = GetParam().keys;
  PtySession session(options);
  EXPECT_TRUE(session.WaitForText(GetParam().shown)) << session.Screen();
  session.Type("\x1c");
  EXPECT_EQ(session.WaitForExit(), 255);
  ExpectTerminalGivenBack(session);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, KeysTypedAhead,
    ::testing::Values(
        // The cooked terminal queued Enter as LF: it still answers the monitor dialog.
        TypedAhead{"Enter", "\r", kReportFilePrompt},
        TypedAhead{"EnterTwice", "\r\r", kFileNamePrompt},
        TypedAhead{"YesThenEnter", "y\r", kFileNamePrompt},
        TypedAhead{"NoThenNo", "nn", "This program comprises 90 questions"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace keldra::testing
