// The trait report: the seven traits on screen and in the report file.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/program_state.h"

namespace keldra {

struct Trait {
  const char* name;          // at most 21 characters
  const char* members;       // member category letters in detail-table order
  std::uint8_t maximum;      // 9 for each member
  std::uint8_t bound;        // the verdict's bound
  bool not_above_bound;      // true: " Not" when total > bound; false: when total < bound
  const char* group_name;    // the column group's name in the detail table
};

// The seven traits in report order; both the screen and the file read it.
extern const Trait kTraits[kTraitCount + 1];  // indexed 1 to 7

// Sums each trait's member counters into State.trait_totals (low 8 bits kept).
void ComputeTraitTotals();

// The report line texts, composed into `out` without a line end; each returns
// the length. `out` needs room for 100 characters (more when counts are long).
std::size_t ComposeTraitLine(int trait, char* out);
std::size_t ComposeCountsLine(char* out);

// Clears the screen, draws the ROUGH and the DETAIL REPORT and, when the person
// asked for it, saves the report file.
void ShowReport();

// Writes the 18 report lines to State.report_file_name, or to standard output
// when the name is empty. Ends the program with the failure report on any error.
void SaveReport();

}  // namespace keldra
