// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Keldra Project Team
// The real drawing code run on a console that draws into memory: the bytes a
// terminal would receive, with the program's own model and renderer in between.
#pragma once

#include <functional>
#include <string>

#include "console/terminal_caps.h"

namespace keldra::testing {

// What libvterm is: UTF-8, the sixteen ANSI colours, erasing in the current paper.
RenderOptions VtermRenderOptions();

// Starts a console of `columns` by `rows` that draws into memory, runs `draw`,
// stops the console and returns every byte it sent. The screen starts unknown
// to the receiver, as a terminal's does when the program starts.
std::string DrawInMemory(const std::function<void()>& draw,
                         const RenderOptions& options = VtermRenderOptions(), int columns = 80,
                         int rows = 25);

}  // namespace keldra::testing
