// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Keldra Project Team
// The real keldra under a pseudo-terminal, read back through libvterm: bytes per
// screen against the floor, write(2) calls per question (strace), the time from a
// key to the settled next screen, the time to the first dialog, peak resident
// memory (wait4), start-up instructions (callgrind) and heap allocations (memcheck).
//
// session_bench FIGURES: adds its rows to the figures file the renderer benchmark
// began and prints the whole table. Nothing here fails on a figure; a measurement
// that cannot be taken says "n/a" and why.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "bench/figures.h"
#include "bench/screen_floor.h"
#include "tests/support/keldra_steps.h"
#include "tests/support/pty_session.h"

namespace keldra::bench {

namespace {

using Clock = std::chrono::steady_clock;
using testing::PtySession;
using testing::SessionOptions;

constexpr int kQuestions = 90;
constexpr int kFirstHalfEnd = 45;
constexpr char kInterruptKey[] = "\x1c";  // Ctrl-\, the program's interrupt key
constexpr char kValgrind[] = "/usr/bin/valgrind";
constexpr char kStrace[] = "/usr/bin/strace";
constexpr int kStartupRuns = 9;

// Goals. The floor is no goal any more: a changed line of text goes out whole,
// so that a screen reader hears it whole, and the floor counts only the cells
// that change. Its ratio shows what reading order costs.
constexpr std::size_t kLaterQuestionBytesGoal = 200;
constexpr std::size_t kWholeRunBytesGoal = 26000;
constexpr double kWindowSizeSpreadGoal = 0.05;
constexpr long kStaticInstructionsGoal = 200000;
constexpr long kPackagedInstructionsGoal = 350000;
constexpr long kStaticMemoryGoalKb = 800;
constexpr long kPackagedMemoryGoalKb = 1200;
constexpr std::size_t kMonitorDialogBytesGoal = 600;

// A common dialog program's figures for the same screens, measured side by side
// on an 80x25 pseudo-terminal when these goals were set: quoted, not run here.
constexpr char kDialogFirstScreenBytes[] = "1394";
constexpr char kDialogQuestionBytes[] = "2855";
// Its most frugal script of the 90 questions, one yes/no box each.
constexpr char kDialogWholeRunBytes[] = "46055";
constexpr char kDialogQuestionTime[] = "2.8 ms";
constexpr char kDialogStartInstructions[] = "3840000";
constexpr char kDialogStartMemory[] = "3280 KB";

std::string WithReference(const std::string& goal, const char* reference) {
  return goal + " (dialog program: " + reference + ")";
}

double Milliseconds(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

template <typename T>
T Median(std::vector<T> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? T{} : values[values.size() / 2];
}

template <typename T>
T Percentile(std::vector<T> values, double fraction) {
  std::sort(values.begin(), values.end());
  if (values.empty()) return T{};
  const auto index = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1));
  return values[index];
}

template <typename T>
T Maximum(const std::vector<T>& values) {
  return values.empty() ? T{} : *std::max_element(values.begin(), values.end());
}

std::string Format(const char* format, auto... values) {
  char text[160];
  std::snprintf(text, sizeof text, format, values...);
  return text;
}

std::string ReadWholeFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream contents;
  contents << file.rdbuf();
  return contents.str();
}

std::string QuestionFile() {
  return ReadWholeFile(KELDRA_SOURCE_DIR "/data/quendar.txt");
}

std::string StaticProgram() {
  return testing::BuildPath("keldra");
}
std::string DynamicProgram() {
  return testing::BuildPath("packaged/keldra");
}
std::string EmptyProgram() {
  return testing::BuildPath("bench/empty_program");
}
std::string PeakMemoryWrapper() {
  return testing::BuildPath("bench/peak_memory");
}

SessionOptions Options(const std::string& program, std::vector<std::string> arguments = {}) {
  SessionOptions options;
  options.program = program;
  options.arguments = std::move(arguments);
  options.question_file = QuestionFile();
  return options;
}

// ---------------------------------------------------------------------------
// Driving one whole run, screen by screen
// ---------------------------------------------------------------------------

// A screen the program waits on: what it took to draw it and what it had to take.
struct ScreenCost {
  std::string label;
  int question = 0;  // 1 to 90 for a question screen
  std::size_t bytes = 0;
  std::size_t floor = 0;
  double key_to_screen_ms = 0;  // question screens after a key only
};

struct RunRecord {
  bool completed = false;
  std::string failure;
  std::vector<std::string> keys;  // every key typed, in order, named by its screen
  std::vector<ScreenCost> screens;
  std::size_t total_bytes = 0;
  int exit_status = -1;
};

// Books each screen of the whole test (tests/support/keldra_steps) as it comes:
// the bytes from the key that led to it until it has settled, its floor, and
// the time from that key until it showed.
class ScreenBooking : public testing::WholeTestDriver::Observer {
 public:
  ScreenBooking(PtySession& session, RunRecord& record) : session_(session), record_(record) {}

  void Shown(const testing::Step& step) override {
    const double elapsed = Milliseconds(Clock::now() - pressed_at_);
    session_.Settle(kQuietMs);
    const Snapshot now = TakeSnapshot(session_);
    ScreenCost cost;
    cost.label = Label(step);
    cost.question = step.screen == testing::Screen::Question ? step.number : 0;
    cost.bytes = session_.Output().size() - mark_;
    cost.floor = FloorBytes(last_, now);
    cost.key_to_screen_ms = elapsed;
    record_.screens.push_back(cost);
    last_ = now;
  }

  void Pressing(const testing::Step& step) override {
    record_.keys.push_back(step.screen == testing::Screen::Question
                               ? Format("answer %d", step.number)
                               : testing::StepName(step));
    mark_ = session_.Output().size();
    pressed_at_ = Clock::now();
  }

 private:
  static constexpr int kQuietMs = 40;

  // Questions 1 and 46 follow a screen clear and are booked by name; the
  // other questions are the transitions.
  static std::string Label(const testing::Step& step) {
    if (step.screen != testing::Screen::Question) return testing::StepName(step);
    return step.number == 1 || step.number == kFirstHalfEnd + 1 ? testing::StepName(step)
                                                                : "question";
  }

  PtySession& session_;
  RunRecord& record_;
  std::size_t mark_ = 0;
  Clock::time_point pressed_at_ = Clock::now();
  Snapshot last_;
};

RunRecord DriveWholeRun(const SessionOptions& options, int test_takers, int timeout_ms,
                        const std::function<void(PtySession&)>& before_end = {}) {
  RunRecord record;
  PtySession session(options);
  ScreenBooking booking(session, record);
  testing::WholeTest plan;
  plan.test_takers = test_takers;
  testing::WholeTestDriver::Timeouts timeouts;
  timeouts.screen_ms = timeout_ms;
  timeouts.startup_ms = timeout_ms + 10000;  // the countdown takes four seconds
  testing::WholeTestDriver driver(session, plan, &booking, timeouts);
  record.completed = driver.Run();
  record.failure = driver.failure();
  record.exit_status = driver.exit_status();
  record.total_bytes = session.Output().size();
  if (before_end) before_end(session);
  return record;
}

// ---------------------------------------------------------------------------
// Bytes against the floor, and the time from a key to the next screen
// ---------------------------------------------------------------------------

// A later question: drawn over the one before, not after a screen clear.
bool IsTransition(const ScreenCost& screen) {
  return screen.question > 1 && screen.question != kFirstHalfEnd + 1;
}

const ScreenCost* FindScreen(const RunRecord& record, std::string_view label) {
  for (const ScreenCost& screen : record.screens) {
    if (screen.label == label) return &screen;
  }
  return nullptr;
}

std::string BytesAndFloor(const ScreenCost* screen) {
  if (screen == nullptr) return "n/a (screen not reached)";
  return Format("%zu bytes (floor %zu, %.2fx)", screen->bytes, screen->floor,
                screen->floor ? static_cast<double>(screen->bytes) / screen->floor : 0.0);
}

void AddSessionFigures(const RunRecord& record, std::optional<long> peak_kb,
                       std::vector<Figure>& figures) {
  if (!record.completed) {
    figures.push_back({"session", "n/a (" + record.failure + ")", "-", "n/a"});
    return;
  }
  const ScreenCost* monitor = FindScreen(record, "monitor dialog");
  figures.push_back(
      {"bytes: monitor dialog (start-up to first wait)", BytesAndFloor(monitor),
       WithReference(Format("< %zu", kMonitorDialogBytesGoal), kDialogFirstScreenBytes),
       Verdict(monitor && monitor->bytes < kMonitorDialogBytesGoal)});
  figures.push_back(
      {"bytes: first question screen", BytesAndFloor(FindScreen(record, "question 1")), "-", "-"});

  std::vector<std::size_t> bytes;
  std::vector<double> latencies;
  std::size_t bytes_sum = 0, floor_sum = 0;
  double worst_ratio = 0;
  for (const ScreenCost& screen : record.screens) {
    if (!IsTransition(screen)) continue;
    bytes.push_back(screen.bytes);
    latencies.push_back(screen.key_to_screen_ms);
    bytes_sum += screen.bytes;
    floor_sum += screen.floor;
    if (screen.floor > 0) {
      worst_ratio = std::max(worst_ratio, static_cast<double>(screen.bytes) / screen.floor);
    }
  }
  figures.push_back(
      {"bytes: later question (median / max)", Format("%zu / %zu", Median(bytes), Maximum(bytes)),
       WithReference(Format("median <= %zu", kLaterQuestionBytesGoal), kDialogQuestionBytes),
       Verdict(!bytes.empty() && Median(bytes) <= kLaterQuestionBytesGoal)});
  const double ratio = floor_sum ? static_cast<double>(bytes_sum) / floor_sum : 0;
  figures.push_back(
      {"bytes / lower bound: question transitions (all / worst)",
       Format("%.2f / %.2f (%zu / %zu bytes)", ratio, worst_ratio, bytes_sum, floor_sum), "-",
       "-"});
  figures.push_back(
      {"bytes: report screen", BytesAndFloor(FindScreen(record, "report")), "-", "-"});
  figures.push_back(
      {"bytes: closing dialog", BytesAndFloor(FindScreen(record, "closing dialog")), "-", "-"});
  figures.push_back({"bytes: whole run, 80x25", Format("%zu", record.total_bytes),
                     WithReference(Format("<= %zu", kWholeRunBytesGoal), kDialogWholeRunBytes),
                     Verdict(record.total_bytes <= kWholeRunBytesGoal)});
  figures.push_back({"key to settled next question (median / p95)",
                     Format("%.2f / %.2f ms", Median(latencies), Percentile(latencies, 0.95)),
                     WithReference("-", kDialogQuestionTime), "-"});
  figures.push_back({"peak resident memory: whole run (static)",
                     peak_kb ? Format("%ld KB", *peak_kb) : "n/a (no rusage)", "-", "-"});
}

// The same whole run in larger windows: the screens stay in the top-left 80x25,
// and what a clear costs must not grow with the window.
void AddWindowSizeFigures(const RunRecord& at_80x25, std::vector<Figure>& figures) {
  for (const auto& [columns, rows] : {std::pair{132, 50}, std::pair{255, 255}}) {
    SessionOptions options = Options(StaticProgram());
    options.columns = columns;
    options.rows = rows;
    const RunRecord record = DriveWholeRun(options, 1, 10000);
    const std::string name = Format("bytes: whole run, %dx%d", columns, rows);
    const std::string goal = Format("within %.0f%% of 80x25", kWindowSizeSpreadGoal * 100);
    if (!record.completed || !at_80x25.completed) {
      figures.push_back({name, "n/a (" + record.failure + ")", goal, "n/a"});
      continue;
    }
    const double spread = static_cast<double>(record.total_bytes) / at_80x25.total_bytes - 1.0;
    figures.push_back(
        {name, Format("%zu (%+.1f%%)", record.total_bytes, spread * 100), goal,
         Verdict(spread <= kWindowSizeSpreadGoal && spread >= -kWindowSizeSpreadGoal)});
  }
}

// ---------------------------------------------------------------------------
// Peak memory, and the start-up up to the first dialog
// ---------------------------------------------------------------------------

constexpr char kPeakFile[] = "peak-rss.txt";

std::optional<long> ReadNumber(const std::string& text) {
  try {
    return std::stol(text);
  } catch (...) {
    return std::nullopt;
  }
}

SessionOptions UnderPeakMemory(const std::string& program) {
  return Options(PeakMemoryWrapper(), {kPeakFile, program});
}

// Starts the program, waits for the monitor dialog, then ends it with the interrupt key.
// `inspect` sees the session after the program has ended.
bool RunToFirstDialog(const SessionOptions& options, int timeout_ms,
                      const std::function<void(PtySession&, double)>& inspect) {
  const auto started = Clock::now();
  PtySession session(options);
  if (!session.WaitForText(testing::kMonitorPrompt, timeout_ms)) return false;
  const double elapsed = Milliseconds(Clock::now() - started);
  session.Settle(100);
  session.Type(kInterruptKey);
  if (session.WaitForExit(timeout_ms) < 0) return false;
  inspect(session, elapsed);
  return true;
}

// A link between the program and the terminal: the one-way delay each way (a
// delaying relay in the session: the program's output reaches the terminal that
// much later, and so do the terminal's answers the program), or a terminal that
// never answers at all.
struct Link {
  const char* name;
  int one_way_ms;
  bool answers;
};

constexpr Link kLinks[] = {
    {"terminal at hand", 0, true},
    {"100 ms round trip", 50, true},
    {"300 ms round trip", 150, true},
    {"terminal that never answers", 0, false},
};

// The first dialog draws without waiting for any answer: the one-way delay and
// this much more.
constexpr double kFirstDialogMarginGoalMs = 5.0;

void AddStartupTimeFigure(std::vector<Figure>& figures) {
  for (const Link& link : kLinks) {
    SessionOptions options = Options("keldra");
    options.output_delay_ms = link.one_way_ms;
    options.reply_delay_ms = link.one_way_ms;
    options.terminal_replies = link.answers;
    std::vector<double> times;
    for (int run = 0; run < kStartupRuns; ++run) {
      RunToFirstDialog(options, 10000, [&](PtySession&, double ms) { times.push_back(ms); });
    }
    const double goal = link.one_way_ms + kFirstDialogMarginGoalMs;
    figures.push_back(
        {Format("start to first dialog on screen, %s (median of %d)", link.name, kStartupRuns),
         times.empty() ? "n/a (the dialog never showed)" : Format("%.2f ms", Median(times)),
         Format("<= %.0f ms", goal), times.empty() ? "-" : Verdict(Median(times) <= goal)});
  }
}

// The first dialog's bytes, the start-up questions included, on a terminal
// of each kind: a serial line's (TERM=vt220, no colours and no colour erase,
// a terminal that is not UTF-8, where each byte costs a millisecond at 9600
// baud), the same entry on a terminal in UTF-8 (the dialog drawn again once
// the probe says so), the Linux console, and a 256-colour emulator.
constexpr std::size_t kSerialFirstDialogGoalBytes = 600;

void AddFirstDialogBytesFigure(std::vector<Figure>& figures) {
  struct Terminal {
    const char* term;
    bool utf8;
    bool serial;
  };
  for (const Terminal& t : {Terminal{"vt220", false, true}, Terminal{"vt220", true, false},
                            Terminal{"linux", true, false}, Terminal{"xterm-256color", true, false}}) {
    SessionOptions options = Options("keldra");
    options.environment = {std::string("TERM=") + t.term};
    options.terminal_utf8 = t.utf8;
    PtySession session(options);
    const bool shown = session.WaitForText(testing::kMonitorPrompt, 10000);
    session.Settle(100);
    const std::size_t bytes = session.Output().size();
    const bool serial = t.serial;
    figures.push_back(
        {Format("bytes: first dialog, TERM=%s, %s", t.term,
                t.utf8 ? "terminal in UTF-8" : "terminal not in UTF-8"),
         shown ? Format("%zu bytes", bytes) : std::string("n/a (the dialog never showed)"),
         serial ? Format("<= %zu bytes", kSerialFirstDialogGoalBytes) : "-",
         serial ? (shown ? Verdict(bytes <= kSerialFirstDialogGoalBytes) : "n/a") : "-"});
    session.Type(kInterruptKey);
    session.WaitForExit(10000);
  }
}

// Peak resident memory differs from run to run by a hundred kilobytes and more,
// with where the libraries land: the kernel maps their code 64 KB around each
// page that is touched. The median of several runs, with their range.
constexpr int kMemoryRuns = 9;

std::string MemoryValue(const std::vector<long>& peaks) {
  if (peaks.empty()) return "n/a (no rusage)";
  const auto [least, most] = std::minmax_element(peaks.begin(), peaks.end());
  return Format("%ld KB (median of %zu, %ld to %ld)", Median(peaks), peaks.size(), *least, *most);
}

void AddStartupMemoryFigure(const char* build, const std::string& program, long goal_kb,
                            std::vector<Figure>& figures) {
  std::vector<long> peaks;
  for (int run = 0; run < kMemoryRuns; ++run) {
    RunToFirstDialog(UnderPeakMemory(program), 10000, [&](PtySession& session, double) {
      if (const std::optional<long> peak = ReadNumber(session.ReadFile(kPeakFile))) {
        peaks.push_back(*peak);
      }
    });
  }
  figures.push_back({Format("peak resident memory: start-up (%s)", build), MemoryValue(peaks),
                     WithReference(Format("<= %ld KB", goal_kb), kDialogStartMemory),
                     peaks.empty() ? "n/a" : Verdict(Median(peaks) <= goal_kb)});
}

// What any program linked as the package's are takes: one that does nothing.
void AddEmptyProgramMemoryFigure(std::vector<Figure>& figures) {
  std::vector<long> peaks;
  for (int run = 0; run < kMemoryRuns; ++run) {
    PtySession session(Options(PeakMemoryWrapper(), {kPeakFile, EmptyProgram()}));
    if (session.WaitForExit(10000) != 0) continue;
    if (const std::optional<long> peak = ReadNumber(session.ReadFile(kPeakFile))) {
      peaks.push_back(*peak);
    }
  }
  figures.push_back({"peak resident memory: a program that does nothing, linked as packaged",
                     MemoryValue(peaks), "-", "-"});
}

// Instructions from exec to the monitor dialog, under callgrind; the count ends
// when the interrupt key has ended the program, so it holds that short exit too.
void AddStartupInstructionsFigure(const char* build, const std::string& program, long goal_count,
                                  std::vector<Figure>& figures) {
  const std::string name = Format("instructions: exec to first dialog (%s)", build);
  const std::string goal = WithReference(Format("<= %ld", goal_count), kDialogStartInstructions);
  if (!std::filesystem::exists(kValgrind)) {
    figures.push_back({name, "n/a (valgrind not installed)", goal, "n/a"});
    return;
  }
  std::optional<long> instructions;
  const bool ran = RunToFirstDialog(
      Options(kValgrind, {"--tool=callgrind", "--callgrind-out-file=callgrind.out",
                          "--log-file=valgrind.log", program}),
      60000, [&](PtySession& session, double) {
        const std::string out = session.ReadFile("callgrind.out");
        std::smatch match;
        if (std::regex_search(out, match, std::regex("\\n(?:summary|totals): *([0-9]+)"))) {
          instructions = ReadNumber(match[1]);
        }
      });
  if (!ran || !instructions) {
    figures.push_back({name, "n/a (callgrind gave no count)", goal, "n/a"});
    return;
  }
  figures.push_back(
      {name, Format("%ld", *instructions), goal, Verdict(*instructions <= goal_count)});
}

// ---------------------------------------------------------------------------
// write(2) calls, from strace's log of the program's reads and writes
// ---------------------------------------------------------------------------

struct Call {
  bool write = false;
  int fd = -1;
  long result = -1;
};

std::vector<Call> ParseStraceLog(const std::string& log) {
  std::vector<Call> calls;
  static const std::regex kLine(R"(^(?:\d+ +)?(read|write)\((\d+),.*\) += (-?\d+))");
  std::istringstream lines(log);
  std::string line;
  while (std::getline(lines, line)) {
    std::smatch match;
    if (!std::regex_search(line, match, kLine)) continue;
    calls.push_back({match[1] == "write", std::stoi(match[2]), std::stol(match[3])});
  }
  return calls;
}

// Each key the driver typed arrives in one read of the terminal; the writes after
// it, up to the next key's read, drew the screen that key led to. Reads before the
// first key carry the terminal's reply to the cursor query.
void AddWriteFigures(std::vector<Figure>& figures) {
  const char* name = "write(2) calls per later question (median / max)";
  if (!std::filesystem::exists(kStrace)) {
    figures.push_back({name, "n/a (strace not installed)", "-", "n/a"});
    return;
  }
  std::string log;
  const RunRecord record =
      DriveWholeRun(Options(kStrace, {"-f", "-qq", "-s", "0", "-e", "trace=read,write", "-o",
                                      "strace.log", StaticProgram()}),
                    1, 30000, [&](PtySession& session) { log = session.ReadFile("strace.log"); });
  const std::vector<Call> calls = ParseStraceLog(log);
  // The terminal is the descriptor written to most.
  std::vector<int> writes_per_fd(1024, 0);
  for (const Call& c : calls) {
    if (c.write && c.fd >= 0 && c.fd < 1024) ++writes_per_fd[static_cast<std::size_t>(c.fd)];
  }
  const int terminal = static_cast<int>(
      std::max_element(writes_per_fd.begin(), writes_per_fd.end()) - writes_per_fd.begin());
  std::vector<int> writes_after_read(1, 0);  // [0]: before the first read
  int total_writes = 0;
  for (const Call& c : calls) {
    if (c.fd != terminal) continue;
    if (c.write) {
      ++writes_after_read.back();
      ++total_writes;
    } else if (c.result > 0) {
      writes_after_read.push_back(0);
    }
  }
  const long reads = static_cast<long>(writes_after_read.size()) - 1;
  const long replies = reads - static_cast<long>(record.keys.size());
  if (!record.completed || replies < 0) {
    figures.push_back(
        {name,
         !record.completed ? "n/a (" + record.failure + ")" : "n/a (keys and reads do not pair up)",
         "-", "n/a"});
    return;
  }
  std::vector<int> per_question;
  int to_first_dialog = 0;
  for (long read = 0; read <= replies; ++read) {
    to_first_dialog += writes_after_read[static_cast<std::size_t>(read)];
  }
  for (std::size_t key = 0; key < record.keys.size(); ++key) {
    int answered = 0;
    if (std::sscanf(record.keys[key].c_str(), "answer %d", &answered) != 1) continue;
    if (answered == kFirstHalfEnd || answered == kQuestions) continue;
    per_question.push_back(writes_after_read[key + 1 + static_cast<std::size_t>(replies)]);
  }
  figures.push_back(
      {name, Format("%d / %d", Median(per_question), Maximum(per_question)), "-", "-"});
  figures.push_back(
      {"write(2) calls: start-up to first dialog", Format("%d", to_first_dialog), "-", "-"});
  figures.push_back({"write(2) calls: whole run", Format("%d", total_writes), "-", "-"});
}

// ---------------------------------------------------------------------------
// Heap allocations, from memcheck's heap summary
// ---------------------------------------------------------------------------

std::optional<long> HeapAllocations(const std::string& log) {
  std::smatch match;
  if (!std::regex_search(log, match, std::regex("total heap usage: ([0-9,]+) allocs"))) {
    return std::nullopt;
  }
  std::string digits = match[1];
  std::erase(digits, ',');
  return ReadNumber(digits);
}

SessionOptions UnderMemcheck(const std::string& program) {
  return Options(kValgrind, {"--tool=memcheck", "--log-file=memcheck.log", program});
}

void AddHeapFigures(std::vector<Figure>& figures) {
  if (!std::filesystem::exists(kValgrind)) {
    figures.push_back({"heap allocations", "n/a (valgrind not installed)", "-", "n/a"});
    return;
  }
  // memcheck counts only the allocations of a shared allocator it can replace.
  const std::string program = DynamicProgram();
  std::optional<long> startup;
  RunToFirstDialog(UnderMemcheck(program), 60000, [&](PtySession& session, double) {
    startup = HeapAllocations(session.ReadFile("memcheck.log"));
  });
  std::optional<long> runs[2];
  const int takers[2] = {1, 3};
  for (int i = 0; i < 2; ++i) {
    const RunRecord record =
        DriveWholeRun(UnderMemcheck(program), takers[i], 60000, [&](PtySession& session) {
          session.WaitForExit(60000);
          runs[i] = HeapAllocations(session.ReadFile("memcheck.log"));
        });
    if (!record.completed) runs[i].reset();
  }
  auto shown = [](const std::optional<long>& n) {
    return n ? Format("%ld allocs", *n) : std::string("n/a (no heap summary)");
  };
  figures.push_back({"heap: exec to first dialog (packaged)", shown(startup), "-", "-"});
  figures.push_back({"heap: one whole test (packaged)", shown(runs[0]), "-", "-"});
  const bool both = runs[0] && runs[1];
  figures.push_back({"heap: three test takers (packaged)", shown(runs[1]), "= one whole test",
                     both ? Verdict(*runs[0] == *runs[1]) : "n/a"});
  if (startup && runs[0]) {
    figures.push_back({"heap: allocations after start-up, one test",
                       Format("%ld", *runs[0] - *startup), "0", Verdict(*runs[0] == *startup)});
  }
}

}  // namespace

}  // namespace keldra::bench

// session_bench [FIGURES] [--start-up]: with --start-up, only the start-up
// figures (instructions, memory, heap), the quick look while working on them.
int main(int argc, char** argv) {
  using namespace keldra::bench;
  bool start_up_only = false;
  std::string figures_path = "bench-figures.tsv";
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--start-up") {
      start_up_only = true;
    } else {
      figures_path = argv[i];
    }
  }
  std::vector<Figure> figures;
  if (start_up_only) {
    AddFirstDialogBytesFigure(figures);
    AddStartupTimeFigure(figures);
    AddStartupInstructionsFigure("static", StaticProgram(), kStaticInstructionsGoal, figures);
    AddStartupInstructionsFigure("packaged", DynamicProgram(), kPackagedInstructionsGoal, figures);
    AddStartupMemoryFigure("static", StaticProgram(), kStaticMemoryGoalKb, figures);
    AddStartupMemoryFigure("packaged", DynamicProgram(), kPackagedMemoryGoalKb, figures);
    AddEmptyProgramMemoryFigure(figures);
    std::printf("%s", FormatTable(figures).c_str());
    return 0;
  }

  std::optional<long> session_peak;
  const RunRecord session =
      DriveWholeRun(UnderPeakMemory(StaticProgram()), 1, 10000, [&](PtySession& s) {
        s.WaitForExit(10000);
        session_peak = ReadNumber(s.ReadFile(kPeakFile));
      });
  AddSessionFigures(session, session_peak, figures);
  AddWindowSizeFigures(session, figures);
  AddWriteFigures(figures);
  AddFirstDialogBytesFigure(figures);
  AddStartupTimeFigure(figures);
  AddStartupInstructionsFigure("static", StaticProgram(), kStaticInstructionsGoal, figures);
  AddStartupInstructionsFigure("packaged", DynamicProgram(), kPackagedInstructionsGoal, figures);
  AddStartupMemoryFigure("static", StaticProgram(), kStaticMemoryGoalKb, figures);
  AddStartupMemoryFigure("packaged", DynamicProgram(), kPackagedMemoryGoalKb, figures);
  AddEmptyProgramMemoryFigure(figures);
  AddHeapFigures(figures);

  AppendFigures(figures_path, figures);
  std::printf("\n%s", FormatTable(ReadFigures(figures_path)).c_str());
  return 0;
}
