// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Keldra Project Team
// The program's loading of the question file: the shared reading loop, with the
// failure report for every file operation that fails.
#include <cerrno>

#include "engine/failure.h"
#include "engine/question_bank.h"

namespace keldra {

void LoadQuestionBank() {
  QuestionFile file;
  if (!OpenQuestionFile(file, kQuestionFileName)) {
    ReportFailure(ErrorCodeFor(errno, kQuestionFileName), FailSite::OpenQuestionFile);
  }
  if (!ReadQuestionBank(file, State.question_bank)) {
    ReportFailure(ErrorCodeFor(file.error, kQuestionFileName), FailSite::ReadQuestionFile);
  }

  State.tally = {};
  State.credit_line.Clear();
  State.write_report_file = false;

  if (!CloseQuestionFile(file)) {
    ReportFailure(ErrorCodeFor(errno, kQuestionFileName), FailSite::CloseQuestionFile);
  }
}

}  // namespace keldra
