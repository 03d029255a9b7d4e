// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Keldra Project Team
// The trait report's figures: the seven traits on screen and in the report file.
//
// Both the screen and the file are written from the one kTraits table and the
// same line texts below, so the two can never disagree. The rule character is
// code page 437's 0xC4; the console shows it as a line, the file keeps the byte.
#pragma once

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

// Writes the 18 report lines to State.report_file_name, or to standard output
// when the name is empty. Ends the program with the failure report on any error.
void SaveReport();

// The report file's name as typed (code page 437, at most 12 characters) spelt
// for the file system: ASCII and control codes byte for byte, every other code
// as the UTF-8 of the character it was typed as.
inline constexpr std::size_t kReportFilePathCapacity = kReportFileNameLength * 4 + 1;
void SpellReportFileName(std::string_view name, char (&path)[kReportFilePathCapacity]);

// Whether a file created at `path`, which does not exist, would be found by the
// question file's lookup before the question file itself (in the folder it was
// loaded from, State.question_file).
bool WouldShadowQuestionFile(const char* path);

// For tests: `after_emptied` is called with the report file's descriptor once it
// is open, locked and emptied, before the report is written into it; nullptr
// for none (the program sets none).
void SetReportFileSeam(void (*after_emptied)(int fd));
// For tests: closes the report file in place of close(2), so that a test can
// give what a close interrupted by a signal gives; nullptr for close(2).
void SetReportCloseSeam(int (*close_report)(int fd));
// For tests: called when the saving starts to wait for the report file (a FIFO
// without reader, another program's lock, no room); nullptr for none.
void SetReportWaitSeam(void (*waiting)());

}  // namespace keldra
