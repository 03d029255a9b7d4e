// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Keldra Project Team
// The screens' real drawing code on a console that draws into memory: the time
// and bytes of one question transition (in the sixteen ANSI names, from the
// 256-colour set, and on a terminal that makes bright from bold), of clearing a
// full screen and of drawing the question frame. The same model, renderer and console operations run as in
// the program; only the terminal is replaced by a counter of the bytes sent.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "bench/figures.h"
#include "console/console.h"
#include "console/palette.h"
#include "engine/program_state.h"
#include "engine/question_bank.h"
#include "screens/question.h"
#include "terminal/terminal_caps.h"

namespace keldra::bench {

namespace {

std::size_t sent_bytes = 0;  // sent since the counter was last read

void CountBytes(void*, const char* bytes, std::size_t length) {
  sent_bytes += length;
  benchmark::DoNotOptimize(bytes[0]);
}

// The bundled question file, read by the program's own reading loop.
bool LoadStatements() {
  class Store final : public BankStore {
   public:
    Store() : BankStore(State.question_bank) {}
  } store;
  QuestionFile file;
  if (!OpenQuestionFile(file, KELDRA_SOURCE_DIR "/data/quendar.txt")) return false;
  ReadStatements(file, store);
  const bool read = file.error == 0;
  return CloseQuestionFile(file) && read;
}

void StartBenchConsole(const RenderOptions& options = {}) {
  State.palette = ColourScheme;
  StartConsoleInMemory(80, 25, options, ConsoleSink{&CountBytes, nullptr});
  sent_bytes = 0;
}

void ReportBytes(benchmark::State& state) {
  state.counters["bytes"] =
      benchmark::Counter(static_cast<double>(sent_bytes), benchmark::Counter::kAvgIterations);
}

// ---------------------------------------------------------------------------
// The benchmarks
// ---------------------------------------------------------------------------

// One question drawn over the one before, questions 2 to 90 in turn, up to the
// wait for its key.
void RunQuestionTransitions(benchmark::State& state, const RenderOptions& options) {
  StartBenchConsole(options);
  ClearScreen();
  DrawQuestion(1);
  PresentConsole();
  sent_bytes = 0;
  int question = 1;
  for (auto _ : state) {
    question = question % kQuestionCount + 1;
    DrawQuestion(question);
    PresentConsole();
  }
  ReportBytes(state);
  StopConsole();
}

void QuestionTransition(benchmark::State& state) {
  RunQuestionTransitions(state, {});
}
BENCHMARK(QuestionTransition);

void QuestionTransition256(benchmark::State& state) {
  RenderOptions options;
  options.colour_mode = ColourMode::Ansi256;
  RunQuestionTransitions(state, options);
}
BENCHMARK(QuestionTransition256);

void QuestionTransitionBrightFromBold(benchmark::State& state) {
  RenderOptions options;
  options.bright_from_bold = true;
  RunQuestionTransitions(state, options);
}
BENCHMARK(QuestionTransitionBrightFromBold);

// A screen full of text cleared at once.
void FullScreenClear(benchmark::State& state) {
  StartBenchConsole();
  std::size_t clear_bytes = 0;
  const std::string letters = [] {
    std::string text;
    for (int cell = 0; cell < 80 * 25 - 1; ++cell) text += static_cast<char>('A' + cell % 26);
    return text;
  }();
  for (auto _ : state) {
    state.PauseTiming();
    SetForeground(7);
    SetBackground(1);
    PlaceCursor(1, 1);
    WriteText(letters);
    SetBackground(0);
    sent_bytes = 0;
    state.ResumeTiming();
    ClearScreen();
    clear_bytes += sent_bytes;
  }
  sent_bytes = clear_bytes;
  ReportBytes(state);
  StopConsole();
}
BENCHMARK(FullScreenClear);

// The question frame drawn on an empty screen.
void FrameOnEmptyScreen(benchmark::State& state) {
  StartBenchConsole();
  std::size_t frame_bytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    ClearScreen();
    PresentConsole();
    sent_bytes = 0;
    state.ResumeTiming();
    DrawQuestionFrame();
    PresentConsole();
    frame_bytes += sent_bytes;
  }
  sent_bytes = frame_bytes;
  ReportBytes(state);
  StopConsole();
}
BENCHMARK(FrameOnEmptyScreen);

// The question frame drawn again over itself, as every question does.
void FrameOverItself(benchmark::State& state) {
  StartBenchConsole();
  ClearScreen();
  DrawQuestionFrame();
  PresentConsole();
  sent_bytes = 0;
  for (auto _ : state) {
    DrawQuestionFrame();
    PresentConsole();
  }
  ReportBytes(state);
  StopConsole();
}
BENCHMARK(FrameOverItself);

// ---------------------------------------------------------------------------
// The figures for the table
// ---------------------------------------------------------------------------

struct Described {
  const char* benchmark;
  const char* figure;
};

constexpr Described kDescriptions[] = {
    {"QuestionTransition", "renderer: question transition"},
    {"QuestionTransition256", "renderer: question transition, 256-colour set"},
    {"QuestionTransitionBrightFromBold", "renderer: question transition, bright from bold"},
    {"FullScreenClear", "renderer: full-screen clear"},
    {"FrameOnEmptyScreen", "renderer: frame on an empty screen"},
    {"FrameOverItself", "renderer: frame over itself"},
};

// Prints as usual and keeps each run's time and bytes for the table.
class FigureReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
      const std::string name = run.benchmark_name();
      const char* figure = name.c_str();
      for (const Described& d : kDescriptions) {
        if (name == d.benchmark) figure = d.figure;
      }
      const double nanoseconds = run.GetAdjustedRealTime() *
                                 benchmark::GetTimeUnitMultiplier(benchmark::kNanosecond) /
                                 benchmark::GetTimeUnitMultiplier(run.time_unit);
      double bytes = 0;
      if (auto counter = run.counters.find("bytes"); counter != run.counters.end()) {
        bytes = counter->second.value;
      }
      char value[96];
      std::snprintf(value, sizeof value, "%.0f ns, %.0f bytes", nanoseconds, bytes);
      figures.push_back({figure, value, "-", "-"});
    }
  }

  std::vector<Figure> figures;
};

}  // namespace

}  // namespace keldra::bench

int main(int argc, char** argv) {
  std::string figures_path;
  std::vector<char*> arguments;
  for (int i = 0; i < argc; ++i) {
    constexpr std::string_view kFigures = "--figures=";
    if (std::string_view(argv[i]).starts_with(kFigures)) {
      figures_path = argv[i] + kFigures.size();
    } else {
      arguments.push_back(argv[i]);
    }
  }
  int count = static_cast<int>(arguments.size());
  benchmark::Initialize(&count, arguments.data());
  if (!keldra::bench::LoadStatements()) {
    std::fprintf(stderr, "renderer_bench: cannot read the bundled question file\n");
    return 1;
  }
  keldra::bench::FigureReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  if (!figures_path.empty()) keldra::bench::AppendFigures(figures_path, reporter.figures);
  return 0;
}
