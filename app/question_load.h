// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Keldra Project Team
// The program's loading of the question file into the run's state.
#pragma once

namespace keldra {

// Reads the question file into State.question_bank, notes which file and folder it
// was (State.question_file), zeroes the tally, empties the credit line and clears
// the report-file flag. Ends the program with the failure
// report when the file cannot be opened, read or closed.
void LoadQuestionBank();

}  // namespace keldra
