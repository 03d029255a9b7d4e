// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Keldra Project Team
// The benchmark figures: each program appends its rows to one file, and the last
// one prints them all as a single table.
#pragma once

#include <string>
#include <vector>

namespace keldra::bench {

struct Figure {
  std::string name;
  std::string value;
  std::string goal;     // "-" when the figure has none
  std::string verdict;  // "pass", "miss", "-" or "n/a (why)"
};

// "pass" or "miss" by whether the figure meets its goal.
std::string Verdict(bool met);

// Appends the rows to the file (tab-separated, one figure a line).
void AppendFigures(const std::string& path, const std::vector<Figure>& figures);
std::vector<Figure> ReadFigures(const std::string& path);

// The table, aligned, with a header line; ready to paste into a README.
std::string FormatTable(const std::vector<Figure>& figures);

}  // namespace keldra::bench
