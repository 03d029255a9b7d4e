// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Keldra Project Team
#include "screens/report_screen.h"

#include <cstdint>
#include <string_view>

#include "console/console.h"
#include "engine/program_state.h"
#include "engine/report.h"
#include "screens/scheme.h"

namespace keldra {

namespace {

// A heading and its rule, both starting in column 30 on two rows.
void ShowHeading(std::uint8_t row, std::string_view heading, std::string_view rule) {
  PlaceCursor(30, row);
  WriteText(heading);
  EndLine();
  PlaceCursor(30, row + 1);
  WriteText(rule);
  EndLine();
}

void ShowLine(std::string_view text) {
  WriteText(text);
  EndLine();
}

void ShowTraitLine(int trait) {
  char line[kReportLineCapacity];
  ShowLine({line, ComposeTraitLine(trait, line)});
}

void ShowCountsLine() {
  char line[kReportLineCapacity];
  ShowLine({line, ComposeCountsLine(line)});
}

}  // namespace

void DrawReport() {
  ClearScreen();
  Ink(Slot::HeadingInk);
  ShowHeading(2, kRoughHeading, kRoughRule);
  Ink(Slot::AccentInk);
  EndLine();  // row 4 stays empty
  for (int trait = 1; trait <= kTraitCount; ++trait) ShowTraitLine(trait);
  EndLine();  // row 12 stays empty

  Ink(Slot::HeadingInk);
  ShowHeading(13, kDetailHeading, kDetailRule);
  EndLine();  // row 15 stays empty
  ShowLine(kLettersLine);
  ShowLine(kTableRule);
  ShowLine(kGroupNameLine);
  Ink(Slot::HighlightInk);
  ShowCountsLine();
  Ink(Slot::AccentInk);
  ShowLine(kIdealLine);

  Ink(Slot::MarkerInk);
  EndLine();               // row 21 stays empty
  ShowLine(kClosingLine);  // leaves the cursor in column 1 of row 23
}

}  // namespace keldra
