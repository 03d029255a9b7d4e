// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Keldra Project Team
#include "tests/support/memory_console.h"

#include "console/console.h"

namespace keldra::testing {

// Runs the console against a byte buffer instead of a terminal. Constructing a MemoryConsole
// starts the console with Append as its sink; each call adds bytes to bytes_ and notes where they
// end. The Take methods hand that buffer over and empty it, so bytes are returned once.
RenderOptions VtermRenderOptions() {
  RenderOptions options;
  options.utf8 = true;
  options.colour_mode = ColourMode::Ansi16;
  options.erase_in_paper = true;
  return options;
}

MemoryConsole::MemoryConsole(const RenderOptions& options, int columns, int rows) {
  StartConsoleInMemory(columns, rows, options, ConsoleSink{&MemoryConsole::Append, this});
}

MemoryConsole::~MemoryConsole() {
  Stop();
}

void MemoryConsole::Append(void* context, const char* bytes, std::size_t length) {
  MemoryConsole& console = *static_cast<MemoryConsole*>(context);
  console.bytes_.append(bytes, length);
  console.render_ends_.push_back(console.bytes_.size());
}

std::string MemoryConsole::TakeBytes() {
  std::string taken;
  taken.swap(bytes_);
  render_ends_.clear();
  return taken;
}

std::vector<std::string> MemoryConsole::TakeRenders() {
  std::vector<std::string> renders;
  std::size_t start = 0;
  for (const std::size_t end : render_ends_) {
    renders.push_back(bytes_.substr(start, end - start));
    start = end;
  }
  // Called only to clear both members; ends of 5 and 12 have by now given bytes 0 to 4 and 5 to
  // 11.
  TakeBytes();
  return renders;
}

std::string MemoryConsole::Stop() {
  if (!stopped_) {
    // The destructor calls Stop again, and this flag keeps StopConsole from running twice.
    stopped_ = true;
    StopConsole();
  }
  return TakeBytes();
}

std::string DrawInMemory(const std::function<void()>& draw, const RenderOptions& options,
                         int columns, int rows) {
  MemoryConsole console(options, columns, rows);
  draw();
  std::string bytes = console.TakeBytes();
  return bytes + console.Stop();
}

}  // namespace keldra::testing
