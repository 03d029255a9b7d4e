// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Keldra Project Team
// The program's loading of the question file: the shared reading loop into the
// ProgramState, with the failure report for every file operation that fails and
// the signals heard while a read blocks.
#include "app/question_load.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <source_location>

#include "app/failure_report.h"
#include "console/console.h"
#include "engine/failure.h"
#include "engine/question_bank.h"

namespace keldra {
namespace {

// Ends the program when the reads since the last check have failed. The default
// argument puts the line of the call, not this one, into the report.
void CheckRead(const QuestionFile& file,
               std::source_location where = std::source_location::current()) {
  if (file.error == 0) return;
  ReportFailure(ErrorCodeFor(file.error, kQuestionFileName), FailSite::ReadQuestionFile, where);
}

// The program's side of the reading: every statement into the bank, and the
// failure report on the first failed read.
class BankLoader final : public BankStore {
 public:
  BankLoader() : BankStore(State.question_bank) {}
  void LinePassed(const QuestionFile& file) override { CheckRead(file); }
};

}  // namespace

void LoadQuestionBank() {
  QuestionFile file;
  file.blocking = {&EnterBlockingCall, &LeaveBlockingCall};
  if (!OpenQuestionFile(file, kQuestionFileName)) {
    ReportFailure(ErrorCodeFor(errno, kQuestionFileName), FailSite::OpenQuestionFile);
  }
  // The name has no folder part: it is looked up in the current folder. The
  // file is held open for the run, so that its identity stays its own.
  if (State.question_file.held >= 0) close(State.question_file.held);
  State.question_file.held = fcntl(file.fd, F_DUPFD_CLOEXEC, 0);
  State.question_file.file =
      State.question_file.held >= 0 ? IdentityOf(State.question_file.held) : FileIdentity{};
  State.question_file.folder = IdentityOfPath(".");
  BankLoader loader;
  ReadStatements(file, loader);

  State.tally = {};
  State.credit_line.Clear();
  State.write_report_file = false;

  if (!CloseQuestionFile(file)) {
    ReportFailure(ErrorCodeFor(errno, kQuestionFileName), FailSite::CloseQuestionFile);
  }
}

}  // namespace keldra
