// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Keldra Project Team
#include "console/terminfo.h"

#include <cstring>

// A C header without a C++ guard of its own.
extern "C" {
#include <unibilium.h>
}

namespace keldra {

namespace {

// A type that names a path instead of an entry: the database is searched by
// name only, never for a file elsewhere.
bool IsEntryName(const char* type) {
  return type != nullptr && type[0] != '\0' && std::strchr(type, '/') == nullptr;
}

}  // namespace

TerminfoFacts ReadTerminfo(const char* type) {
  TerminfoFacts facts;
  if (!IsEntryName(type)) return facts;
  // Searches TERMINFO, ~/.terminfo, then TERMINFO_DIRS or the system's folders,
  // and reads the first entry found: both number formats, legacy and 32-bit.
  unibi_term* entry = unibi_from_term(type);
  if (entry == nullptr) return facts;
  facts.found = true;
  // An absent or cancelled number reads as -1 or -2.
  const int colours = unibi_get_num(entry, unibi_max_colors);
  facts.colours = colours > 0 ? colours : 0;
  facts.bce = unibi_get_bool(entry, unibi_back_color_erase) > 0;
  unibi_destroy(entry);
  return facts;
}

}  // namespace keldra
