// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Keldra Project Team
#include "terminal/terminal_facts.h"

#include <strings.h>
#include <termios.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>

namespace keldra {

namespace {

// "UTF-8", "utf8", "Utf-8" ... : the codeset as a locale name spells it.
bool CodesetIsUtf8(const char* codeset, std::size_t length) {
  return (length == 5 && strncasecmp(codeset, "utf-8", 5) == 0) ||
         (length == 4 && strncasecmp(codeset, "utf8", 4) == 0);
}

}  // namespace

bool TerminalTypeUsable(const char* terminal_type) {
  return terminal_type != nullptr && terminal_type[0] != '\0' &&
         std::strcmp(terminal_type, "dumb") != 0;
}

bool LocaleNamesUtf8(const char* lc_all, const char* lc_ctype, const char* lang) {
  const char* name = nullptr;
  for (const char* candidate : {lc_all, lc_ctype, lang}) {
    if (candidate != nullptr && candidate[0] != '\0') {
      name = candidate;
      break;
    }
  }
  if (name == nullptr) return false;  // the C locale
  // language_TERRITORY.codeset@modifier; a bare codeset names it alone.
  const char* dot = std::strchr(name, '.');
  const char* codeset = dot != nullptr ? dot + 1 : name;
  const char* at = std::strchr(codeset, '@');
  const std::size_t length = at != nullptr ? static_cast<std::size_t>(at - codeset) : std::strlen(codeset);
  return CodesetIsUtf8(codeset, length);
}

std::uint8_t UncookTypedByte(std::uint8_t byte, unsigned input_flags) {
  constexpr std::uint8_t kReturn = '\r';
  constexpr std::uint8_t kNewline = '\n';
  const bool cr_became_lf = (input_flags & ICRNL) != 0 && (input_flags & IGNCR) == 0;
  const bool lf_became_cr = (input_flags & INLCR) != 0;
  // A queued LF is Enter when Enter was turned into LF; Ctrl-J could give the same
  // LF, but is far rarer. A queued CR is Ctrl-J when Enter could not leave a CR.
  if (byte == kNewline && cr_became_lf) return kReturn;
  if (byte == kReturn && lf_became_cr && (cr_became_lf || (input_flags & IGNCR) != 0)) {
    return kNewline;
  }
  return byte;
}

std::size_t ComposeSmallWindowLine(WindowSize size, char* out, std::size_t capacity) {
  if (capacity == 0) return 0;
  // Longest first; the first one narrower than the window is taken.
  static constexpr const char* kWordings[] = {
      "Keldra needs %dx%d; this window is %dx%d. Enlarge it, or press Ctrl-\\ to leave.",
      "Keldra needs %dx%d; this is %dx%d. Enlarge it, or press Ctrl-\\.",
      "Needs %dx%d, now %dx%d; Ctrl-\\ quits",
      "Needs %dx%d; Ctrl-\\ quits",
  };
  const std::size_t room = size.columns > 1 ? static_cast<std::size_t>(size.columns - 1) : 0;
  char line[128];
  int length = 0;
  for (const char* wording : kWordings) {
    length = std::snprintf(line, sizeof line, wording, kMinimumColumns, kMinimumRows,
                           size.columns, size.rows);
    if (length > 0 && static_cast<std::size_t>(length) <= room) break;
  }
  std::size_t kept = length > 0 ? static_cast<std::size_t>(length) : 0;
  if (kept > room) kept = room;  // a very narrow window: as much of the shortest as fits
  if (kept > capacity) kept = capacity;
  std::memcpy(out, line, kept);
  return kept;
}

}  // namespace keldra
