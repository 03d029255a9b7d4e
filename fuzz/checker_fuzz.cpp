// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Keldra Project Team
// keldra-check's check on any question file. It must end with status 0 or 1 (the
// file is readable), close with its summary line, and print nothing but
// printable ASCII and line ends, whatever bytes the file holds.
#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/question_check.h"
#include "fuzz/fuzz_support.h"

namespace {

using keldra::fuzz::Require;

char folder[PATH_MAX];
int output_fd = -1;
constexpr char kFileName[] = "quendar.txt";
constexpr char kOutputName[] = "output.txt";

void RemoveFolder() {
  unlink(kFileName);
  unlink(kOutputName);
  if (chdir("/") == 0) rmdir(folder);
}

std::string TakeOutput() {
  std::fflush(stdout);
  std::string text;
  char chunk[4096];
  lseek(output_fd, 0, SEEK_SET);
  for (ssize_t got; (got = read(output_fd, chunk, sizeof chunk)) > 0;) {
    text.append(chunk, static_cast<std::size_t>(got));
  }
  Require(ftruncate(output_fd, 0) == 0, "output emptied");
  lseek(output_fd, 0, SEEK_SET);
  return text;
}

}  // namespace

// The check's findings go to standard output: a file of the target's own, read
// back after every run.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  keldra::fuzz::EnterOwnFolder("check", folder);
  std::atexit(RemoveFolder);
  output_fd = open(kOutputName, O_RDWR | O_CREAT | O_TRUNC, 0600);
  Require(output_fd >= 0, "output file");
  std::fflush(stdout);
  Require(dup2(output_fd, 1) == 1, "standard output to the file");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  keldra::fuzz::WriteWholeFile(kFileName, data, size);
  const int status = keldra::CheckQuestionFile(kFileName, (size % 2) == 1);
  const std::string output = TakeOutput();
  Require(status == 0 || status == 1, "a readable file gives 0 or 1");
  for (const unsigned char c : output) {
    Require(c == '\n' || (c >= 0x20 && c < 0x7F), "only printable ASCII printed");
  }
  Require(output.size() > 1 && output.rfind("\nquendar.txt: ") != std::string::npos,
          "the summary line");
  Require(output.back() == '\n', "the summary line ends the output");
  return 0;
}
