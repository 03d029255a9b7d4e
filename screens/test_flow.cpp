// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Keldra Project Team
#include "screens/test_flow.h"

#include "engine/program_state.h"
#include "screens/closing.h"
#include "screens/question.h"
#include "screens/report_screen.h"

namespace keldra {

void RunTestLoop() {
  do {
    State.tally = {};
    AskQuestions(1, 45);
    AskQuestions(46, kQuestionCount);
    ShowReport();
  } while (AskAnotherPerson());
}

}  // namespace keldra
