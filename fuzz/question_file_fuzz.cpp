// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Keldra Project Team
// The program's load of any question file, through its read buffer, against the
// reading rules written out plainly (tests/support/reference_reading): every
// statement's text and category must be the same.
#include <limits.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "app/question_load.h"
#include "engine/program_state.h"
#include "engine/question_bank.h"
#include "fuzz/fuzz_support.h"
#include "tests/support/reference_reading.h"

namespace {

using keldra::fuzz::Require;

char folder[PATH_MAX];

void RemoveFolder() {
  unlink(keldra::kQuestionFileName);
  if (chdir("/") == 0) rmdir(folder);
}

}  // namespace

// The load reads quendar.txt in the current folder: a folder of the target's own.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  keldra::fuzz::EnterOwnFolder("bank", folder);
  std::atexit(RemoveFolder);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  keldra::fuzz::WriteWholeFile(keldra::kQuestionFileName, data, size);
  // Something no file gives, so a statement the load skips shows.
  for (int i = 1; i <= keldra::kStatementCount; ++i) {
    keldra::State.question_bank.texts[i].length = 0;
    keldra::State.question_bank.categories[i] = '#';
  }
  keldra::LoadQuestionBank();
  const keldra::testing::ReferenceBank reference = keldra::testing::ReadReference(
      std::string_view(reinterpret_cast<const char*>(data), size));
  static_assert(keldra::testing::kReferenceStatements == keldra::kStatementCount);
  for (int i = 1; i <= keldra::kStatementCount; ++i) {
    Require(keldra::State.question_bank.texts[i].View() == reference.texts[i], "statement text");
    Require(keldra::State.question_bank.categories[i] == reference.categories[i], "category");
  }
  return 0;
}
