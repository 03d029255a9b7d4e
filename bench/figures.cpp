// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Keldra Project Team
#include "bench/figures.h"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace keldra::bench {

namespace {

// Tabs separate the fields and newlines the rows, so either one inside a field would shift or
// split the row when ReadFigures reads it back; each becomes one blank.
std::string Clean(std::string text) {
  std::replace(text.begin(), text.end(), '\t', ' ');
  std::replace(text.begin(), text.end(), '\n', ' ');
  return text;
}

}  // namespace

std::string Verdict(bool met) {
  return met ? "pass" : "miss";
}

void AppendFigures(const std::string& path, const std::vector<Figure>& figures) {
  // Append mode keeps the rows that earlier programs wrote and creates the file when there is
  // none.
  std::ofstream file(path, std::ios::app);
  for (const Figure& f : figures) {
    file << Clean(f.name) << '\t' << Clean(f.value) << '\t' << Clean(f.goal) << '\t'
         << Clean(f.verdict) << '\n';
  }
}

std::vector<Figure> ReadFigures(const std::string& path) {
  std::vector<Figure> figures;
  // A file that cannot be opened gives no lines, and so an empty list.
  std::ifstream file(path);
  std::string line;
  while (std::getline(file, line)) {
    std::istringstream fields(line);
    Figure f;
    std::getline(fields, f.name, '\t');
    std::getline(fields, f.value, '\t');
    std::getline(fields, f.goal, '\t');
    std::getline(fields, f.verdict, '\t');
    // A short line leaves its remaining fields empty and is kept; a blank line, or one that starts
    // with a tab, has no name and is dropped.
    if (!f.name.empty()) figures.push_back(f);
  }
  return figures;
}

std::string FormatTable(const std::vector<Figure>& figures) {
  std::size_t widths[4] = {6, 5, 4, 6};  // the header words
  for (const Figure& f : figures) {
    widths[0] = std::max(widths[0], f.name.size());
    widths[1] = std::max(widths[1], f.value.size());
    widths[2] = std::max(widths[2], f.goal.size());
    widths[3] = std::max(widths[3], f.verdict.size());
  }
  std::ostringstream table;
  auto row = [&](const std::string& a, const std::string& b, const std::string& c,
                 const std::string& d) {
    const std::string* cells[4] = {&a, &b, &c, &d};
    table << '|';
    for (int i = 0; i < 4; ++i) {
      // The widths cover the header words and every cell, so this unsigned subtraction cannot
      // wrap: with a longest name of 27 characters, "Figure" gets 21 blanks.
      table << ' ' << *cells[i] << std::string(widths[i] - cells[i]->size(), ' ') << " |";
    }
    table << '\n';
  };
  row("Figure", "Value", "Goal", "Result");
  // Markdown needs this row of dashes under the header to read the lines as a table.
  row(std::string(widths[0], '-'), std::string(widths[1], '-'), std::string(widths[2], '-'),
      std::string(widths[3], '-'));
  for (const Figure& f : figures) row(f.name, f.value, f.goal, f.verdict);
  return table.str();
}

}  // namespace keldra::bench
