// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Keldra Project Team
// The worked example of the trait report: the tally, the screen it gives and the
// report file's lines, shared by the in-process and the end-to-end report tests.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace keldra::testing {

// L 5, P 6, I 3, T 4, V 4, X 5, S 6, B 4, O 5, C 3, D 5, R 4, K 6, E 5, Z 4, F 4,
// W 5, N 4, G 4, A 4: 90 answers.
inline constexpr std::string_view kWorkedExampleLetters = "LPITVXSBOCDRKEZFWNGA";
inline constexpr int kWorkedExampleCounts[] = {5, 6, 3, 4, 4, 5, 6, 4, 5, 3,
                                               5, 4, 6, 5, 4, 4, 5, 4, 4, 4};

inline const std::vector<std::string> kWorkedExampleScreen = {
    "",  // row 1
    "                             ROUGH REPORT",
    "                             ────────────",
    "",
    "            Leadership           : 14 => 51%---> Good!",
    "            Living Rhythm Control: 8 => 44%---> Not Good!",
    "            Sociality            : 20 => 55%---> Good!",
    "            Adaptibilty to Work  : 12 => 44%---> Not Good!",
    "            Temper Control       : 15 => 55%---> Not Good!",
    "            Obedience            : 9 => 50%---> Good!",
    "            Hard-working         : 12 => 44%---> Not Good!",
    "",
    "                             DETAIL REPORT",
    "                             ─────────────",
    "",
    " L  P  I     T  V     X  S  B  O     C  D  R     K  E  Z     F  W    N  G  A",
    "─────────   ──────   ────────────   ─────────   ─────────   ──────  ─────────",
    "Leadershp   Liv...    Sociality     Adap.....   Temper...   Obed..  HardWork.",
    " 5  6  3     4  4     5  6  4  5     3  5  4     6  5  4     4  5    4  4  4",
    " 9  9  9     9  9     9  9  9  9     9  9  9     9  9  9     9  9    9  9  9",
    "",
    "  You can obtain the meaning of LPIT..... alphabets on printing QUENDAR.TXT",
};

// The file's 18 lines as they read on screen: the headings without the screen's
// empty row 4, and neither the closing line nor the empty row before it.
inline std::vector<std::string> FileLines(const std::vector<std::string>& screen) {
  std::vector<std::string> lines(screen.begin() + 1, screen.begin() + 3);
  lines.insert(lines.end(), screen.begin() + 4, screen.begin() + 20);
  return lines;
}

}  // namespace keldra::testing
