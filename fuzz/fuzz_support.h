// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Keldra Project Team
// What every fuzz target shares: the entry points libFuzzer calls (and the
// corpus replay calls the same way), and the way a target reports a broken rule.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <fcntl.h>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace keldra::fuzz {

// A broken rule is a finding: say which, and end as a crash does, so that
// libFuzzer keeps the input and the replay fails.
[[noreturn]] inline void Broken(const char* rule, const char* detail = "") {
  std::fprintf(stderr, "rule broken: %s %s\n", rule, detail);
  std::abort();
}

inline void Require(bool holds, const char* rule, const char* detail = "") {
  if (!holds) Broken(rule, detail);
}

// A folder of the target's own, made and entered: under $TMPDIR (the test build
// points it at its own scratch folder) or /tmp, named "keldra-fuzz-" and `purpose`.
// `folder` holds its name for the removal at exit.
template <std::size_t kCapacity>
void EnterOwnFolder(const char* purpose, char (&folder)[kCapacity]) {
  const char* root = std::getenv("TMPDIR");
  if (root == nullptr || root[0] == '\0') root = "/tmp";
  const int length = std::snprintf(folder, kCapacity, "%s/keldra-fuzz-%s-XXXXXX", root, purpose);
  Require(length > 0 && static_cast<std::size_t>(length) < kCapacity, "a folder name that fits");
  Require(mkdtemp(folder) != nullptr && chdir(folder) == 0, "a folder of its own");
}

// Writes the input as the whole of the file `name` in the current folder.
inline void WriteWholeFile(const char* name, const std::uint8_t* data, std::size_t size) {
  const int fd = open(name, O_WRONLY | O_CREAT | O_TRUNC, 0600);
  Require(fd >= 0, "file created", name);
  for (std::size_t at = 0; at < size;) {
    const ssize_t put = write(fd, data + at, size - at);
    Require(put > 0, "file written", name);
    at += static_cast<std::size_t>(put);
  }
  close(fd);
}

}  // namespace keldra::fuzz
