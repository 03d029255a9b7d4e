// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Keldra Project Team
#include "tests/support/memory_console.h"

#include "console/console.h"

namespace keldra::testing {

namespace {

void AppendToString(void* context, const char* bytes, std::size_t length) {
  static_cast<std::string*>(context)->append(bytes, length);
}

}  // namespace

RenderOptions VtermRenderOptions() {
  RenderOptions options;
  options.utf8 = true;
  options.colour_mode = ColourMode::Ansi16;
  options.erase_in_paper = true;
  return options;
}

std::string DrawInMemory(const std::function<void()>& draw, const RenderOptions& options,
                         int columns, int rows) {
  std::string bytes;
  StartConsoleInMemory(columns, rows, options, ConsoleSink{&AppendToString, &bytes});
  draw();
  StopConsole();
  return bytes;
}

}  // namespace keldra::testing
