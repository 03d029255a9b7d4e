// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Keldra Project Team
// The test flow: the loop over test takers, each answering the questions and
// seeing the report. The program's main sequence around it is in app/main.cpp.
#pragma once

namespace keldra {

// One complete test per test taker until nobody else wants one.
void RunTestLoop();

// Sums the traits, draws the report, saves the report file when the person asked
// for it, then waits for Enter.
void ShowReport();

}  // namespace keldra
