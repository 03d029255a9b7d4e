// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Keldra Project Team
// The real drawing code run on a console that draws into memory: the bytes a
// terminal would receive, with the program's own model and renderer in between.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "terminal/terminal_caps.h"

namespace keldra::testing {

// What libvterm is: UTF-8, the sixteen ANSI colours, erasing in the current paper.
RenderOptions VtermRenderOptions();

// The console drawing into memory while it lives: a window of `columns` by
// `rows` whose contents the receiver has not been told, as a terminal's are when
// the program starts. Stopped (as at the program's end) when it goes.
class MemoryConsole {
 public:
  explicit MemoryConsole(const RenderOptions& options = VtermRenderOptions(), int columns = 80,
                         int rows = 25);
  ~MemoryConsole();
  MemoryConsole(const MemoryConsole&) = delete;
  MemoryConsole& operator=(const MemoryConsole&) = delete;

  // The bytes sent since the last call.
  std::string TakeBytes();
  // The same, one string a render (one write to the terminal each).
  std::vector<std::string> TakeRenders();
  // Stops the console now; returns what that sent.
  std::string Stop();

 private:
  static void Append(void* context, const char* bytes, std::size_t length);
  std::string bytes_;
  std::vector<std::size_t> render_ends_;  // where each render's bytes end in bytes_
  bool stopped_ = false;
};

// Runs `draw` on a MemoryConsole and returns every byte it sent, the stop included.
std::string DrawInMemory(const std::function<void()>& draw,
                         const RenderOptions& options = VtermRenderOptions(), int columns = 80,
                         int rows = 25);

}  // namespace keldra::testing
