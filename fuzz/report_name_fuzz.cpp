// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Keldra Project Team
// Report file names on any input: a folder holding up to three spellings of the
// question file's name, the question file loaded from it, and a name typed for
// the report.
//
// Rules: the typed name's spelling for the file system is valid UTF-8 that the
// key decoder reads back as the very codes typed; the question file's lookup
// leads to the file the load opened; and the shadow check says a new name
// would be found first exactly when, once created, the lookup finds it.
#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/report_file.h"
#include "engine/program_state.h"
#include "engine/question_bank.h"
#include "engine/report.h"
#include "fuzz/fuzz_support.h"
#include "terminal/key_decoder.h"

namespace {

using keldra::fuzz::Require;

char g_folder[PATH_MAX];
std::vector<std::string> g_created;

void RemoveCreated() {
  for (const std::string& name : g_created) unlink(name.c_str());
  g_created.clear();
}

void RemoveFolder() {
  RemoveCreated();
  if (chdir("/") == 0) rmdir(g_folder);
}

// "quendar.txt" with the letters whose bits of `mask` are set in upper case.
std::string CaseSpelling(unsigned mask) {
  std::string name = keldra::kQuestionFileName;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if ((mask >> i) & 1u) name[i] = static_cast<char>(std::toupper(name[i]));
  }
  return name;
}

bool Create(const std::string& name) {
  const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
  if (fd < 0) return false;
  close(fd);
  g_created.push_back(name);
  return true;
}

// The typed name's spelling, fed back as a terminal would send it, gives the
// codes typed (the codes a terminal can send as typed characters: 32 and up but
// DEL, which is Backspace).
void CheckSpelling(const std::string& typed) {
  char path[keldra::kReportFilePathCapacity];
  keldra::SpellReportFileName(typed, path);
  const std::size_t length = std::strlen(path);
  Require(length < sizeof path, "the spelling fits");
  bool all_typable = true;
  for (char c : typed) {
    const auto code = static_cast<std::uint8_t>(c);
    all_typable = all_typable && code >= 0x20 && code != 0x7F;
  }
  if (!all_typable) return;
  std::string decoded;
  keldra::DecoderState state;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(path);
  for (std::size_t at = 0; at < length;) {
    const keldra::DecodedKey key = keldra::DecodeKey(state, bytes + at, length - at, 0);
    Require(key.status == keldra::DecodeStatus::Key && key.count == 1,
            "every spelt character reads as one code", path);
    decoded += static_cast<char>(key.codes[0]);
    at += key.consumed;
    state = key.state;
  }
  Require(decoded == typed, "the spelling reads back as the codes typed", path);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  keldra::fuzz::EnterOwnFolder("report-name", g_folder);
  std::atexit(RemoveFolder);
  return 0;
}

// Input: a byte of counts and choices, two bytes of case mask for each spelling
// of the question file's name, two for the report's spelling of it, then the
// typed name's bytes (at most 12).
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const int spellings = 1 + data[0] % 3;
  const bool typed_is_a_spelling = (data[0] & 0x80) != 0;
  std::size_t at = 1;
  auto mask = [&]() {
    unsigned value = 0;
    if (at + 1 < size) value = data[at] | (data[at + 1] << 8u);
    at += 2;
    return value;
  };
  for (int i = 0; i < spellings; ++i) Create(CaseSpelling(mask()));
  const unsigned typed_mask = mask();
  std::string typed = typed_is_a_spelling ? CaseSpelling(typed_mask) : std::string();
  if (!typed_is_a_spelling && at < size) {
    typed.assign(reinterpret_cast<const char*>(data + at), std::min<std::size_t>(size - at, 12));
    typed = typed.substr(0, typed.find('\0'));
  }
  CheckSpelling(typed);

  // The load: the question file as the program opens it.
  keldra::QuestionFile file;
  Require(keldra::OpenQuestionFile(file, keldra::kQuestionFileName), "a question file opens");
  keldra::State.question_file.file = keldra::IdentityOf(file.fd);
  keldra::State.question_file.folder = keldra::IdentityOfPath(".");
  Require(keldra::IdentityOfLookup(keldra::kQuestionFileName) == keldra::State.question_file.file,
          "the lookup leads to the file loaded");
  keldra::CloseQuestionFile(file);

  char path[keldra::kReportFilePathCapacity];
  keldra::SpellReportFileName(typed, path);
  if (path[0] != '\0' && std::strchr(path, '/') == nullptr && access(path, F_OK) != 0) {
    const bool shadows = keldra::WouldShadowQuestionFile(path);
    if (Create(path)) {
      const bool found_first =
          keldra::IdentityOfLookup(keldra::kQuestionFileName) == keldra::IdentityOfPath(path);
      Require(shadows == found_first, "the shadow check foretells the lookup", path);
    }
  }
  RemoveCreated();
  return 0;
}
