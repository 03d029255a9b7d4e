// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Keldra Project Team
#include "app/test_flow.h"

#include "app/report_file.h"
#include "console/prompts.h"
#include "engine/program_state.h"
#include "engine/report.h"
#include "screens/closing.h"
#include "screens/question.h"
#include "screens/report_screen.h"

namespace keldra {

void ShowReport() {
  ComputeTraitTotals();
  DrawReport();
  // Comes after the drawing because a save that has to wait puts its note in the bottom row, under
  // the report; a failed save ends the program before the Enter prompt.
  if (State.write_report_file) SaveReport();
  WaitForEnter(State.palette);
}

void RunTestLoop() {
  do {
    // Each pass starts from an empty tally, so nothing counted for the previous person carries
    // over.
    State.tally = {};
    AskQuestions(1, 45);
    AskQuestions(46, kQuestionCount);
    ShowReport();
  } while (AskAnotherPerson());
}

}  // namespace keldra
