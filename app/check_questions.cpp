// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Keldra Project Team
// keldra-check: reads a question file the way keldra does and reports, line by
// line, what would go wrong in a test.
//
//   keldra-check [--strict] [FILE]      FILE defaults to quendar.txt here
#include <cstdio>
#include <cstring>

#include "app/question_check.h"
#include "engine/question_bank.h"

int main(int argc, char** argv) {
  bool strict = false;
  const char* path = keldra::kQuestionFileName;
  int paths = 0;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--strict") == 0) {
      strict = true;
    } else if (argv[i][0] != '-' && paths++ == 0) {
      path = argv[i];
    } else {
      std::fprintf(stderr, "usage: keldra-check [--strict] [FILE]\n");
      return 2;
    }
  }
  return keldra::CheckQuestionFile(path, strict);
}
