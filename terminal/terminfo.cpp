// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Keldra Project Team
#include "terminal/terminfo.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <utility>

// A C header without a C++ guard of its own.
extern "C" {
#include <unibilium.h>
}

namespace keldra {

namespace {

// The largest entry the compiled format can describe (its offsets are shorts);
// the legacy format's entries stay within the first 4,096 bytes.
constexpr std::size_t kMaxEntryBytes = 32768;
char entry_bytes[kMaxEntryBytes];

// A type that names a path instead of an entry: the database is searched by
// name only, never for a file elsewhere.
bool IsEntryName(const char* type) {
  return type != nullptr && type[0] != '\0' && std::strchr(type, '/') == nullptr;
}

// The bytes of the file at `path` in entry_bytes, or 0 where it is no regular
// file or cannot be an entry. Opened without waiting, so that a FIFO or a device
// in the database holds nothing up and a terminal is never read.
std::size_t ReadEntryFile(const char* path) {
  const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return 0;
  struct stat status;
  std::size_t length = 0;
  if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
    while (length < kMaxEntryBytes) {
      const ssize_t got = read(fd, entry_bytes + length, kMaxEntryBytes - length);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      length += static_cast<std::size_t>(got);
    }
    // More than the largest entry: not one.
    if (length == kMaxEntryBytes) length = 0;
  }
  close(fd);
  return length;
}

// The facts of the entry if it parses.
bool ReadEntryBytes(std::size_t length, TerminfoFacts& facts) {
  unibi_term* entry = unibi_from_mem(entry_bytes, length);
  if (entry == nullptr) return false;
  facts.found = true;
  // An absent or cancelled number reads as -1 or -2.
  const int colours = unibi_get_num(entry, unibi_max_colors);
  facts.colours = colours > 0 ? colours : 0;
  facts.bce = unibi_get_bool(entry, unibi_back_color_erase) > 0;
  facts.line_drawing = LineDrawingFrom(unibi_get_str(entry, unibi_enter_alt_charset_mode),
                                       unibi_get_str(entry, unibi_exit_alt_charset_mode),
                                       unibi_get_str(entry, unibi_acs_chars));
  unibi_destroy(entry);
  return true;
}

// Appends `text` (`length` bytes) at `at` in a path buffer of PATH_MAX bytes.
bool Append(char* path, std::size_t& at, const char* text, std::size_t length) {
  if (length >= PATH_MAX - at) return false;
  std::memcpy(path + at, text, length);
  at += length;
  path[at] = '\0';
  return true;
}

// The entry in one database folder (`length` bytes at `folder`), under the
// folder named by the type's first letter or, where file names ignore case,
// by its two hexadecimal digits.
bool ReadFromFolder(const char* folder, std::size_t length, const char* type,
                    TerminfoFacts& facts) {
  if (length == 0) return false;
  static constexpr char kHex[] = "0123456789abcdef";
  const unsigned char first = static_cast<unsigned char>(type[0]);
  const char letter[] = {'/', type[0], '/'};
  const char digits[] = {'/', kHex[first >> 4], kHex[first & 0xf], '/'};
  const std::size_t type_length = std::strlen(type);
  for (const auto& [middle, middle_length] :
       {std::pair{letter, sizeof letter}, std::pair{digits, sizeof digits}}) {
    char path[PATH_MAX];
    std::size_t at = 0;
    if (!Append(path, at, folder, length) || !Append(path, at, middle, middle_length) ||
        !Append(path, at, type, type_length)) {
      return false;
    }
    const std::size_t bytes = ReadEntryFile(path);
    if (bytes > 0 && ReadEntryBytes(bytes, facts)) return true;
  }
  return false;
}

// The entry in the first folder of a colon-separated list that has one.
bool ReadFromFolders(const char* list, const char* type, TerminfoFacts& facts) {
  for (const char* folder = list;;) {
    const char* end = std::strchr(folder, ':');
    const std::size_t length =
        end == nullptr ? std::strlen(folder) : static_cast<std::size_t>(end - folder);
    if (ReadFromFolder(folder, length, type, facts)) return true;
    if (end == nullptr) return false;
    folder = end + 1;
  }
}

const char* Environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && value[0] != '\0' ? value : nullptr;
}

// The string without its padding ($<...>), when it fits `capacity` - 1 bytes.
bool WithoutPadding(const char* text, char* out, std::size_t capacity) {
  std::size_t used = 0;
  for (const char* c = text; *c != '\0'; ++c) {
    if (c[0] == '$' && c[1] == '<') {
      const char* end = std::strchr(c, '>');
      if (end == nullptr) return false;
      c = end;
      continue;
    }
    if (used + 1 >= capacity) return false;
    out[used++] = *c;
  }
  out[used] = '\0';
  return true;
}

struct KnownSwitch {
  const char* enter;
  const char* leave;
  LineDrawingSwitch switch_by;
};

constexpr KnownSwitch kKnownSwitches[] = {
    {"\x1b(0", "\x1b(B", LineDrawingSwitch::DesignateG0},
    {"\x0e", "\x0f", LineDrawingSwitch::ShiftToG1},
};

bool IsPrintableAscii(char c) {
  return c >= 0x20 && c <= 0x7E;
}

}  // namespace

LineDrawing LineDrawingFrom(const char* enter, const char* leave, const char* pieces) {
  LineDrawing drawing;
  char on[16];
  char off[16];
  if (enter == nullptr || leave == nullptr || pieces == nullptr ||
      !WithoutPadding(enter, on, sizeof on) || !WithoutPadding(leave, off, sizeof off)) {
    return drawing;
  }
  for (const KnownSwitch& known : kKnownSwitches) {
    if (std::strcmp(on, known.enter) == 0 && std::strcmp(off, known.leave) == 0) {
      drawing.switch_by = known.switch_by;
    }
  }
  if (drawing.switch_by == LineDrawingSwitch::None) return drawing;
  for (const char* pair = pieces; pair[0] != '\0' && pair[1] != '\0'; pair += 2) {
    if (IsPrintableAscii(pair[0]) && IsPrintableAscii(pair[1])) {
      drawing.byte_of[static_cast<unsigned char>(pair[0])] = pair[1];
    }
  }
  return drawing;
}

// The database is searched as libunibilium searches it: TERMINFO, then
// ~/.terminfo, then TERMINFO_DIRS or the library's own list of the system's
// folders. A file that is no entry is passed over. The file is read here
// rather than by the library, which formats each path it tries with the C
// library's printf.
TerminfoFacts ReadTerminfo(const char* type) {
  TerminfoFacts facts;
  if (!IsEntryName(type)) return facts;
  if (const char* own = Environment("TERMINFO")) {
    if (ReadFromFolder(own, std::strlen(own), type, facts)) return facts;
  }
  if (const char* home = Environment("HOME")) {
    char folder[PATH_MAX];
    std::size_t at = 0;
    static constexpr char kOwnFolder[] = "/.terminfo";
    if (Append(folder, at, home, std::strlen(home)) &&
        Append(folder, at, kOwnFolder, sizeof kOwnFolder - 1) &&
        ReadFromFolder(folder, at, type, facts)) {
      return facts;
    }
  }
  const char* folders = Environment("TERMINFO_DIRS");
  ReadFromFolders(folders != nullptr ? folders : unibi_terminfo_dirs, type, facts);
  return facts;
}

}  // namespace keldra
