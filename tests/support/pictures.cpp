// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Keldra Project Team
#include "tests/support/pictures.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

namespace keldra::testing {
namespace {

// Enough differing lines to see what changed; the file's diff shows the rest.
constexpr int kLinesShown = 6;

bool UpdateAsked() {
  const char* update = std::getenv("KELDRA_UPDATE_SCREENS");
  // The value itself isn't looked at: even KELDRA_UPDATE_SCREENS=0 asks for a rewrite.
  return update != nullptr && *update != '\0';
}

bool ReadWhole(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  // `text` stays as it was when the file can't be opened; the false result tells a missing picture
  // from an empty one.
  if (!in) return false;
  std::ostringstream whole;
  whole << in.rdbuf();
  text = whole.str();
  return true;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  // getline drops the newline, so "a" and "a\n" both give the one line "a"; a carriage return
  // stays in the line.
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The first lines in which the two differ, numbered from 1.
std::string Differences(const std::string& kept, const std::string& seen) {
  const std::vector<std::string> kept_lines = Lines(kept);
  const std::vector<std::string> seen_lines = Lines(seen);
  const std::size_t count = std::max(kept_lines.size(), seen_lines.size());
  std::ostringstream out;
  int shown = 0;
  for (std::size_t i = 0; i < count && shown < kLinesShown; ++i) {
    // A null pointer stands for a line past the end of the shorter text, printed as (none), while
    // an empty line prints as "".
    const std::string* was = i < kept_lines.size() ? &kept_lines[i] : nullptr;
    const std::string* now = i < seen_lines.size() ? &seen_lines[i] : nullptr;
    if (was != nullptr && now != nullptr && *was == *now) continue;
    out << "\n  line " << i + 1 << ": kept " << (was ? "\"" + *was + "\"" : "(none)") << ", seen "
        << (now ? "\"" + *now + "\"" : "(none)");
    ++shown;
  }
  // Reached when the texts differ only in a final newline: kept "a\n" and seen "a" split into
  // equal lines.
  if (shown == 0) out << "\n  (the line ends differ)";
  return out.str();
}

}  // namespace

::testing::AssertionResult MatchesPicture(const std::string& path, const std::string& seen) {
  std::string kept;
  const bool found = ReadWhole(path, kept);
  // Compared byte for byte, so a missing final newline fails too.
  if (found && kept == seen) return ::testing::AssertionSuccess();

  ::testing::AssertionResult result = ::testing::AssertionFailure();
  result << (found ? "the screen differs from its picture " : "no picture ") << path
         << (found ? Differences(kept, seen) : "");
  if (!UpdateAsked()) {
    return result << "\nIf the change is meant, rewrite the pictures with KELDRA_UPDATE_SCREENS=1 "
                     "and review the difference.";
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << seen;
  // Closing writes out what is still buffered, so the test of `out` below also catches a failure
  // at that point.
  out.close();
  return result << (out ? "\nRewritten: review the difference (git diff) before committing."
                        : "\nCould not rewrite it.");
}

}  // namespace keldra::testing
