// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Keldra Project Team
// The trait report's figures: the seven traits on screen and in the report file.
//
// Both the screen and the file are written from the one kTraits table and the
// same line texts below, so the two can never disagree. The rule character is
// code page 437's 0xC4; the console shows it as a line, the file keeps the byte.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/program_state.h"

namespace keldra {

// Which side of its bound makes a trait fall short and earn " Not".
enum class ShortWhen : std::uint8_t {
  Below,  // " Not" when the total is below the bound
  Above,  // " Not" when the total is greater than the bound
};

struct Trait {
  const char* name;        // at most 21 characters
  const char* members;     // member category letters in detail-table order
  std::uint8_t maximum;    // 9 for each member
  std::uint8_t bound;      // the verdict's bound
  ShortWhen short_when;    // the verdict's direction
  const char* group_name;  // the column group's name in the detail table
};

inline constexpr std::size_t kTraitNameWidth = 21;

// The seven traits in report order; both the screen and the file read it.
extern const Trait kTraits[kTraitCount + 1];  // indexed 1 to 7

// The fixed report texts, exactly as shown and written.
inline constexpr std::string_view kRoughHeading = "ROUGH REPORT";
inline constexpr std::string_view kRoughRule = "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4";
inline constexpr std::string_view kDetailHeading = "DETAIL REPORT";
inline constexpr std::string_view kDetailRule =
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4";
inline constexpr std::string_view kLettersLine =
    " L  P  I     T  V     X  S  B  O     C  D  R     K  E  Z     F  W    N  G  A";
inline constexpr std::string_view kTableRule =
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4   "
    "\xC4\xC4\xC4\xC4\xC4\xC4   "
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4   "
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4   "
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4   "
    "\xC4\xC4\xC4\xC4\xC4\xC4  "
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4";
inline constexpr std::string_view kGroupNameLine =
    "Leadershp   Liv...    Sociality     Adap.....   Temper...   Obed..  HardWork.";
inline constexpr std::string_view kIdealLine =
    " 9  9  9     9  9     9  9  9  9     9  9  9     9  9  9     9  9    9  9  9";
inline constexpr std::string_view kClosingLine =
    "  You can obtain the meaning of LPIT..... alphabets on printing QUENDAR.TXT";

static_assert(kRoughRule.size() == kRoughHeading.size());
static_assert(kDetailRule.size() == kDetailHeading.size());
static_assert(kLettersLine.size() == 76 && kIdealLine.size() == 76);
static_assert(kTableRule.size() == 77 && kGroupNameLine.size() == 77);
static_assert(kClosingLine.size() == 75);

// Room for any composed line: the counts line with twenty six-character counts
// ("-32768") is the longest at 176 characters.
inline constexpr std::size_t kReportLineCapacity = 192;

// Sums each trait's member counters into State.trait_totals (low 8 bits kept).
void ComputeTraitTotals();

// The trait's percentage of its maximum, truncated; above 100 when the total is.
unsigned TraitPercentage(int trait, std::uint8_t total);

// True when the verdict of the trait with this total gets " Not".
bool TraitFallsShort(int trait, std::uint8_t total);

// The report line texts from State.trait_totals and State.tally, composed into
// `out` (room for kReportLineCapacity) without a line end; each returns the length.
std::size_t ComposeTraitLine(int trait, char* out);
std::size_t ComposeCountsLine(char* out);

// The report file's 18 lines, each with CR LF, in one fixed buffer, and where
// each line lies in it.
inline constexpr int kReportLines = 18;
inline constexpr std::string_view kReportLineEnd = "\r\n";
struct ReportText {
  char bytes[kReportLines * (kReportLineCapacity + kReportLineEnd.size())];
  std::size_t length = 0;
  std::size_t line_start[kReportLines] = {};
  std::size_t line_length[kReportLines] = {};
  int lines = 0;

  char* NextLine() { return bytes + length; }
  // Closes the line of `count` bytes just put at NextLine() with CR LF.
  void FinishLine(std::size_t count) {
    line_start[lines] = length;
    line_length[lines] = count;
    ++lines;
    length += count;
    std::copy(kReportLineEnd.begin(), kReportLineEnd.end(), bytes + length);
    length += kReportLineEnd.size();
  }
  void AddLine(std::string_view first, std::string_view second = {}) {
    char* out = std::copy(first.begin(), first.end(), NextLine());
    std::copy(second.begin(), second.end(), out);
    FinishLine(first.size() + second.size());
  }
  std::string_view Line(int index) const { return {bytes + line_start[index], line_length[index]}; }
};

// The report file's lines from State.trait_totals and State.tally into `text`:
// the headings from column 30 as on the screen, the tables from column 1.
void ComposeReport(ReportText& text);

}  // namespace keldra
