// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Keldra Project Team
// ProgramState: the one record that holds every piece of the run's state.
//
// It exists for the whole run and is never allocated: each field is filled by
// the step that owns it (noted beside it) and only read by the others.
#pragma once

#include <cstdint>

#include "base/fixed_text.h"
#include "base/palette_slots.h"

#ifndef KELDRA_SOFT_ARITHMETIC
#error "KELDRA_SOFT_ARITHMETIC must be 0 (floating-point unit) or 1 (integer arithmetic)"
#endif

namespace keldra {

inline constexpr int kStatementCount = 180;
inline constexpr int kQuestionCount = 90;
inline constexpr int kStatementLength = 60;
inline constexpr int kCategoryCount = 20;
inline constexpr int kTraitCount = 7;
inline constexpr int kReportFileNameLength = 12;
inline constexpr int kCreditLength = 23;

using StatementText = FixedText<kStatementLength>;

// A statement's category: one 8-bit character exactly as the question file gave
// it. Only the 20 letters of the Tally (G L I T V S R D C E N A P X B O Z K F W)
// are counted; every other character is no category.
using Category = std::uint8_t;

// 180 statements as two parallel tables indexed 1 to 180 (slot 0 unused).
// Statement 2q-1 is choice 1 and statement 2q is choice 2 of question q.
struct QuestionBank {
  StatementText texts[kStatementCount + 1];
  Category categories[kStatementCount + 1] = {};
};

// One counter per category, positions 1 to 20 in the order of kCategoryLetters.
struct Tally {
  std::int16_t counts[kCategoryCount + 1] = {};
};

// The seven trait totals in trait order, positions 1 to 7; only the low 8 bits of
// each sum are kept.
struct TraitTotals {
  std::uint8_t totals[kTraitCount + 1] = {};
};

// The countdown is the program's only real arithmetic: an 80-bit extended real on
// the floating-point unit in keldra, a small integer in keldra-soft.
#if KELDRA_SOFT_ARITHMETIC
using CountdownNumber = std::uint8_t;
#else
using CountdownNumber = long double;
#endif

// Which file the question file is, as opened, and the folder it was looked up
// in, so that the report file can never overwrite or shadow it.
struct FileIdentity {
  bool known = false;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};

// The question file's descriptor stays open (`held`) for the whole run: while
// it is, no other file can be given the same identity, as one created after the
// question file was deleted or replaced otherwise often is. Without it (no
// descriptor left) `file` is unknown and only what the name leads to counts.
struct QuestionFileIdentity {
  FileIdentity file;
  FileIdentity folder;
  int held = -1;
};

struct ProgramState {
  QuestionBank question_bank;                         // LoadQuestionBank
  QuestionFileIdentity question_file;                 // LoadQuestionBank
  Tally tally;                                        // RunTestLoop, CountChoice
  TraitTotals trait_totals;                           // ShowReport
  Palette palette;                                    // RunSetup
  FixedText<kReportFileNameLength> report_file_name;  // RunSetup
  bool write_report_file = false;                     // RunSetup (cleared by LoadQuestionBank)
  CountdownNumber countdown_value = 0;                // RunSetup
  char credit_chars[kCreditLength + 1] = {};          // BuildCredit, indexed 1 to 23
  FixedText<kCreditLength> credit_line;               // BuildCredit (emptied by LoadQuestionBank)
};

// The run's state.
extern ProgramState State;

}  // namespace keldra
