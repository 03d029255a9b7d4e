// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Keldra Project Team
// The program's loading of the question file: the shared reading loop, with the
// failure report for every file operation that fails.
#include <cerrno>

#include "console/console.h"
#include "engine/failure.h"
#include "engine/question_bank.h"

namespace keldra {

void LoadQuestionBank() {
  QuestionFile file;
  file.blocking = {&EnterBlockingCall, &LeaveBlockingCall};
  if (!OpenQuestionFile(file, kQuestionFileName)) {
    ReportFailure(ErrorCodeFor(errno, kQuestionFileName), FailSite::OpenQuestionFile);
  }
  // The name has no folder part: it is looked up in the current folder.
  State.question_file.file = IdentityOf(file.fd);
  State.question_file.folder = IdentityOfPath(".");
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
