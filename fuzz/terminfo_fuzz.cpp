// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Keldra Project Team
// The terminfo lookup on any bytes as an entry under any terminal type: the
// input's first byte gives the type's length and where the entry lies (under
// the type's first letter or its two hexadecimal digits), the type follows,
// then the entry's bytes. TERMINFO names a folder of the target's own, and
// nothing else is searched.
//
// Rules: a type with a slash, or an empty one, is never looked up; otherwise
// the entry is found exactly when libunibilium parses its bytes, with the
// colours and bce it reads there; colours are never negative.
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

// A C header without a C++ guard of its own.
extern "C" {
#include <unibilium.h>
}

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/fuzz_support.h"
#include "terminal/terminfo.h"

namespace {

using keldra::fuzz::Require;

char g_folder[PATH_MAX];
std::string g_database;

// Where `type`'s entry goes: the folder named by its first letter or by the
// letter's two hexadecimal digits.
std::string EntryFolder(const std::string& type, bool by_digits) {
  static constexpr char kHex[] = "0123456789abcdef";
  const auto first = static_cast<unsigned char>(type[0]);
  const std::string middle =
      by_digits ? std::string{kHex[first >> 4], kHex[first & 0xf]} : std::string(1, type[0]);
  return g_database + "/" + middle;
}

bool Looked(const std::string& type) {
  return !type.empty() && type.find('/') == std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  keldra::fuzz::EnterOwnFolder("terminfo", g_folder);
  g_database = std::string(g_folder) + "/db";
  Require(mkdir(g_database.c_str(), 0700) == 0, "the database folder");
  setenv("TERMINFO", g_database.c_str(), 1);
  setenv("HOME", (std::string(g_folder) + "/no-home").c_str(), 1);
  setenv("TERMINFO_DIRS", (std::string(g_folder) + "/no-dirs").c_str(), 1);
  // Each input removes its entry and folder; the two folders go at the end.
  std::atexit([] {
    rmdir(g_database.c_str());
    if (chdir("/") == 0) rmdir(g_folder);
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::size_t type_length = std::min<std::size_t>(data[0] & 0x1f, size - 1);
  const bool by_digits = (data[0] & 0x20) != 0;
  std::string type(reinterpret_cast<const char*>(data + 1), type_length);
  type = type.substr(0, type.find('\0'));
  const char* entry = reinterpret_cast<const char*>(data + 1 + type_length);
  const std::size_t entry_length = size - 1 - type_length;

  bool placed = false;
  std::string folder, path;
  if (Looked(type) && type != "." && type != "..") {
    folder = EntryFolder(type, by_digits);
    path = folder + "/" + type;
    placed = (mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST);
    if (placed) {
      keldra::fuzz::WriteWholeFile(path.c_str(), reinterpret_cast<const std::uint8_t*>(entry),
                                   entry_length);
    }
  }

  const keldra::TerminfoFacts facts = keldra::ReadTerminfo(type.c_str());
  Require(facts.colours >= 0, "colours never negative");
  if (!Looked(type) || !placed) {
    Require(!facts.found, "nothing found where nothing was put");
  } else {
    unibi_term* parsed = unibi_from_mem(entry, entry_length);
    // The largest entry the compiled format describes is 32767 bytes.
    const bool expected = parsed != nullptr && entry_length < 32768;
    Require(facts.found == expected, "found exactly when the entry parses");
    if (parsed != nullptr && expected) {
      const int colours = unibi_get_num(parsed, unibi_max_colors);
      Require(facts.colours == (colours > 0 ? colours : 0), "its colours");
      Require(facts.bce == (unibi_get_bool(parsed, unibi_back_color_erase) > 0), "its bce");
    }
    if (parsed != nullptr) unibi_destroy(parsed);
    unlink(path.c_str());
    rmdir(folder.c_str());
  }
  return 0;
}
