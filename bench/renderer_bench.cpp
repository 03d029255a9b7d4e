// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Keldra Project Team
// The screen model and renderer alone, writing into memory: the time and bytes of
// one question transition, of clearing a full screen and of drawing a frame.
//
// The model operations are replayed in the order the question screen makes them,
// with a render after each operation that changes cells, as the console does: the
// console sends every change before the operation returns.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "bench/figures.h"
#include "console/palette.h"
#include "console/renderer.h"
#include "console/screen_model.h"

namespace keldra::bench {

namespace {

constexpr int kQuestions = 90;

// The console's two halves and its output buffer, in static storage as in the program.
struct Console {
  ScreenModel model;
  TerminalShadow shadow;
  RenderOptions options;
  char output[kRenderBufferSize];
  std::size_t bytes = 0;  // sent since the counter was last read
};

Console console;

void Present(bool place_cursor = false) {
  console.bytes += RenderChanges(console.model, console.shadow, console.options, place_cursor,
                                 console.output, sizeof console.output);
  benchmark::DoNotOptimize(console.output[0]);
}

void WriteText(std::string_view text) {
  for (char c : text) ModelWrite(console.model, static_cast<std::uint8_t>(c));
  Present();
}

void Ink(Slot slot) {
  ModelSetInk(console.model, ColourScheme[slot]);
}
void Paper(Slot slot) {
  ModelSetPaper(console.model, ColourScheme[slot]);
}

void ClearScreen() {
  ModelClearScreen(console.model);
  Present();
}

void PutAt(int column, int row, char piece) {
  ModelPlaceCursor(console.model, column, row);
  WriteText({&piece, 1});
}

// The double-line frame, piece by piece in the frame routine's order.
void DrawFrame(int x1, int y1, int x2, int y2) {
  PutAt(x1, y1, '\xC9');
  PutAt(x1, y2, '\xC8');
  PutAt(x2, y2, '\xBC');
  PutAt(x2, y1, '\xBB');
  for (int y = y1 + 1; y <= y2 - 1; ++y) {
    PutAt(x1, y, '\xBA');
    PutAt(x2, y, '\xBA');
  }
  for (int x = x1 + 1; x <= x2 - 1; ++x) {
    PutAt(x, y1, '\xCD');
    PutAt(x, y2, '\xCD');
  }
}

void DrawQuestionFrame() {
  Ink(Slot::AccentInk);
  Paper(Slot::FramePaper);
  DrawFrame(6, 7, 71, 19);
  Ink(Slot::PlainInk);
  Paper(Slot::PlainPaper);
}

std::vector<std::string> statements;  // statement n at index n - 1

void LoadStatements() {
  std::ifstream file(KELDRA_SOURCE_DIR "/data/quendar.txt", std::ios::binary);
  std::string line;
  for (int n = 0; std::getline(file, line); ++n) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (n % 2 == 0) statements.push_back(line.substr(0, 60));
  }
  while (statements.size() < 2 * kQuestions) statements.push_back("Statement");
}

void WriteChoice(char number, int statement) {
  Ink(Slot::MarkerInk);
  WriteText("----");
  Ink(Slot::BodyInk);
  const char label[] = {' ', number, '.', ' '};
  WriteText({label, sizeof label});
  WriteText(statements[static_cast<std::size_t>(statement - 1)]);
  ModelClearLineTail(console.model);
  Present();
}

// Question `question` drawn over whatever the screen shows, up to the wait for its key.
void DrawQuestion(int question) {
  ModelPlaceCursor(console.model, question < 10 ? 8 : 7, 12);
  Ink(Slot::HighlightInk);
  char number[4];
  const int length = std::snprintf(number, sizeof number, "%d", question);
  WriteText({number, static_cast<std::size_t>(length)});
  WriteText(") ");
  WriteChoice('1', 2 * question - 1);
  ModelPlaceCursor(console.model, 11, 14);
  WriteChoice('2', 2 * question);
  DrawQuestionFrame();
  Present(true);
}

void StartConsole() {
  ResetModel(console.model, 80, 25, 1, 1);
  ResetShadow(console.shadow, 80, 25);
  console.options = RenderOptions{};
  console.bytes = 0;
}

void ReportBytes(benchmark::State& state) {
  state.counters["bytes"] =
      benchmark::Counter(static_cast<double>(console.bytes), benchmark::Counter::kAvgIterations);
}

// ---------------------------------------------------------------------------
// The benchmarks
// ---------------------------------------------------------------------------

// One question drawn over the one before, questions 2 to 90 in turn.
void QuestionTransition(benchmark::State& state) {
  StartConsole();
  ClearScreen();
  DrawQuestion(1);
  console.bytes = 0;
  int question = 1;
  for (auto _ : state) {
    question = question % kQuestions + 1;
    DrawQuestion(question);
  }
  ReportBytes(state);
}
BENCHMARK(QuestionTransition);

// A screen full of text cleared at once.
void FullScreenClear(benchmark::State& state) {
  StartConsole();
  std::size_t clear_bytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    ModelSetInk(console.model, 7);
    ModelSetPaper(console.model, 1);
    ModelPlaceCursor(console.model, 1, 1);
    for (int cell = 0; cell < 80 * 25 - 1; ++cell) {
      ModelWrite(console.model, static_cast<std::uint8_t>('A' + cell % 26));
    }
    Present();
    ModelSetPaper(console.model, 0);
    console.bytes = 0;
    state.ResumeTiming();
    ClearScreen();
    clear_bytes += console.bytes;
  }
  console.bytes = clear_bytes;
  ReportBytes(state);
}
BENCHMARK(FullScreenClear);

// The question frame drawn on an empty screen, piece by piece.
void FrameOnEmptyScreen(benchmark::State& state) {
  StartConsole();
  std::size_t frame_bytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    ClearScreen();
    console.bytes = 0;
    state.ResumeTiming();
    DrawQuestionFrame();
    Present(true);
    frame_bytes += console.bytes;
  }
  console.bytes = frame_bytes;
  ReportBytes(state);
}
BENCHMARK(FrameOnEmptyScreen);

// The question frame drawn again over itself, as every question does.
void FrameOverItself(benchmark::State& state) {
  StartConsole();
  ClearScreen();
  DrawQuestionFrame();
  console.bytes = 0;
  for (auto _ : state) {
    DrawQuestionFrame();
    Present(true);
  }
  ReportBytes(state);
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
  keldra::bench::LoadStatements();
  keldra::bench::FigureReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  if (!figures_path.empty()) keldra::bench::AppendFigures(figures_path, reporter.figures);
  return 0;
}
