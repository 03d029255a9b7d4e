// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Keldra Project Team
// The question bank: the question file taken apart by three reading steps, in
// the one reading loop the program and the checker share, each with the sink
// that decides what a finding does.
#include "engine/question_bank.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

namespace keldra {
namespace {

constexpr std::uint8_t kCarriageReturn = 13;
constexpr std::uint8_t kLineFeed = 10;

// ---------------------------------------------------------------------------
// Opening
// ---------------------------------------------------------------------------

void EnterBlocking(const QuestionFile& file) {
  if (file.blocking.enter != nullptr) file.blocking.enter();
}

void LeaveBlocking(const QuestionFile& file) {
  if (file.blocking.leave != nullptr) file.blocking.leave();
}

// A FIFO with no writer blocks the open for as long as none comes: the interrupt
// key and the ending signals still end the program then.
int OpenForReading(const QuestionFile& file, const char* name) {
  int fd;
  do {
    EnterBlocking(file);
    fd = open(name, O_RDONLY | O_CLOEXEC | O_NOCTTY);
    LeaveBlocking(file);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// Of two entries that both match a name but for letter case, whether `entry`
// is taken before `best`: the first in byte order, so that the choice does not
// depend on the order in which the file system lists them.
bool ComesFirst(const char* entry, const char* best) {
  return std::strcmp(entry, best) < 0;
}

const char* BaseName(const char* name) {
  const char* slash = std::strrchr(name, '/');
  return slash == nullptr ? name : slash + 1;
}

// Looks in the folder of `name` for an entry equal to its last component but for
// letter case, and writes the folder-qualified match into `match`. When several
// entries match, the one first in byte order wins, so the choice does not depend
// on the order in which the file system lists them.
bool FindNameIgnoringCase(const char* name, char (&match)[PATH_MAX]) {
  const char* slash = std::strrchr(name, '/');
  const char* base = slash == nullptr ? name : slash + 1;
  const std::size_t folder_length = slash == nullptr ? 0 : static_cast<std::size_t>(base - name);
  if (*base == '\0' || folder_length >= sizeof match) return false;

  char folder[PATH_MAX] = ".";
  if (folder_length > 0) {
    std::memcpy(folder, name, folder_length);
    folder[folder_length] = '\0';
  }
  DIR* directory = opendir(folder);
  if (directory == nullptr) return false;

  char best[NAME_MAX + 1] = {};
  while (const dirent* entry = readdir(directory)) {
    if (strcasecmp(entry->d_name, base) != 0) continue;
    if (best[0] == '\0' || ComesFirst(entry->d_name, best)) {
      std::snprintf(best, sizeof best, "%s", entry->d_name);
    }
  }
  closedir(directory);
  if (best[0] == '\0') return false;

  const std::size_t best_length = std::strlen(best);
  if (folder_length + best_length >= sizeof match) return false;
  std::memcpy(match, name, folder_length);
  std::memcpy(match + folder_length, best, best_length + 1);
  return true;
}

// ---------------------------------------------------------------------------
// The byte stream
// ---------------------------------------------------------------------------

// The first 26 in the buffer from the position on, or the buffer's fill.
std::size_t FindEndOfText(const QuestionFile& file) {
  const std::uint8_t* start = file.buffer + file.position;
  const void* end = std::memchr(start, kEndOfText, file.fill - file.position);
  return end == nullptr ? file.fill
                        : file.position + static_cast<std::size_t>(
                                              static_cast<const std::uint8_t*>(end) - start);
}

// The buffered bytes in front that hold no 26: the buffer is searched for 26 once
// a fill and again only after a 26 has been passed, so a line is scanned only for CR.
std::size_t BytesBeforeEndOfText(QuestionFile& file) {
  if (file.position > file.end_of_text) file.end_of_text = FindEndOfText(file);
  return file.end_of_text - file.position;
}

// Reads the next buffer once the last one is used up; false at the end of the
// file or after a failed read, and from then on.
[[gnu::noinline]] bool RefillBuffer(QuestionFile& file) {
  if (file.at_end || file.error != 0) return false;
  if (file.bytes_read >= kMostBytesRead) {
    file.error = kEndlessLines;
    return false;
  }
  // Every refill hears the signals: a file without end (/dev/zero) keeps the
  // reading busy for ever, and a pipe or terminal may block it for ever.
  ssize_t count;
  do {
    EnterBlocking(file);
    count = read(file.fd, file.buffer, sizeof file.buffer);
    LeaveBlocking(file);
  } while (count < 0 && errno == EINTR);
  if (count < 0) {
    file.error = errno;
    return false;
  }
  if (count == 0) {
    file.at_end = true;
    return false;
  }
  file.fill = static_cast<std::size_t>(count);
  file.bytes_read += file.fill;
  file.position = 0;
  file.end_of_text = FindEndOfText(file);
  return true;
}

// Makes the next byte available; false at the end of the file or after a failed
// read, and from then on. A byte left in the buffer is the common case, and is
// seen without a call.
inline bool FillBuffer(QuestionFile& file) {
  return file.position < file.fill || RefillBuffer(file);
}

// The next byte without passing it.
bool PeekByte(QuestionFile& file, std::uint8_t& byte) {
  if (!FillBuffer(file)) return false;
  byte = file.buffer[file.position];
  return true;
}

void PassByte(QuestionFile& file) {
  const std::uint8_t byte = file.buffer[file.position++];
  if (file.watcher != nullptr) file.watcher->Passed(file, byte);
}

// Passes the next `count` buffered bytes, each shown to the watcher in turn.
void PassBytes(QuestionFile& file, std::size_t count) {
  if (file.watcher == nullptr) {
    file.position += count;
    return;
  }
  for (std::size_t i = 0; i < count; ++i) PassByte(file);
}

// The buffered bytes before the first CR or 26, at most `limit` of them: the
// lines are scanned a buffer at a time, not a byte.
std::size_t BufferedLineBytes(QuestionFile& file, std::size_t limit) {
  const std::uint8_t* start = file.buffer + file.position;
  const std::size_t length = std::min(BytesBeforeEndOfText(file), limit);
  const void* cr = std::memchr(start, kCarriageReturn, length);
  return cr == nullptr ? length
                       : static_cast<std::size_t>(static_cast<const std::uint8_t*>(cr) - start);
}

// A statement whose two lines stand whole in the buffer, each ended by CR LF, its
// text line free of 26, and no watcher to show the bytes to: taken in one look,
// its text straight from the buffer, with what the reading steps would have found
// (the text cut at its limit, the rest of its line passed) and the same calls to
// the sink. Anything else (another line end, a 26 in the text line, a line beyond
// the buffer's end) is left to the steps, and then nothing has been passed; the
// steps then pass at least the bytes looked at here, so the look never costs more
// than the steps' own scan, however long the line.
bool TakeBufferedStatement(QuestionFile& file, int index, StatementSink& sink) {
  if (file.watcher != nullptr) return false;
  const std::uint8_t* start = file.buffer + file.position;
  const void* cr = std::memchr(start, kCarriageReturn, BytesBeforeEndOfText(file));
  if (cr == nullptr) return false;
  const std::uint8_t* end = static_cast<const std::uint8_t*>(cr);
  const auto line_length = static_cast<std::size_t>(end - start);
  // The text line's CR LF, the category, and its CR LF.
  const std::size_t passed = line_length + 5;
  if (passed > file.fill - file.position) return false;
  if (end[1] != kLineFeed || end[3] != kCarriageReturn || end[4] != kLineFeed) return false;
  file.position += passed;
  sink.TakeText(index, reinterpret_cast<const char*>(start),
                std::min(line_length, std::size_t{StatementText::kCapacity}));
  sink.LinePassed(file);
  sink.TakeCategory(index, end[2]);
  sink.LinePassed(file);
  return true;
}

}  // namespace

bool LookupWouldPrefer(const char* name, const char* candidate) {
  const char* base = BaseName(name);
  if (strcasecmp(candidate, base) != 0) return false;
  if (std::strcmp(candidate, base) == 0) return true;  // the exact name is opened first
  if (access(name, F_OK) == 0 || errno != ENOENT) return false;
  char match[PATH_MAX];
  if (!FindNameIgnoringCase(name, match)) return true;
  return ComesFirst(candidate, BaseName(match));
}

FileIdentity IdentityOf(int fd) {
  struct stat status {};
  if (fstat(fd, &status) != 0) return {};
  return {true, static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
}

FileIdentity IdentityOfPath(const char* path) {
  struct stat status {};
  if (stat(path, &status) != 0) return {};
  return {true, static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
}

FileIdentity IdentityOfLookup(const char* name) {
  const FileIdentity exact = IdentityOfPath(name);
  if (exact.known || errno != ENOENT) return exact;
  char match[PATH_MAX];
  if (!FindNameIgnoringCase(name, match)) return {};
  return IdentityOfPath(match);
}

bool OpenQuestionFile(QuestionFile& file, const char* name) {
  file.fill = 0;
  file.position = 0;
  file.end_of_text = 0;
  file.at_end = false;
  file.error = 0;
  file.fd = OpenForReading(file, name);
  if (file.fd >= 0) return true;
  if (errno != ENOENT) return false;

  // The exact name is missing; a name differing only in case (QUENDAR.TXT as
  // copied from a case-blind disk) is the same file to the person who put it there.
  const int original_error = errno;
  char match[PATH_MAX];
  if (!FindNameIgnoringCase(name, match)) {
    errno = original_error;
    return false;
  }
  // A match that exists but cannot be opened reports its own reason (access denied).
  file.fd = OpenForReading(file, match);
  return file.fd >= 0;
}

std::size_t ReadText(QuestionFile& file, std::size_t limit, char* out) {
  std::size_t count = 0;
  // The limit is tested first: a full text never looks at the byte after it.
  while (count < limit && FillBuffer(file)) {
    const std::size_t length = BufferedLineBytes(file, limit - count);
    std::memcpy(out + count, file.buffer + file.position, length);
    PassBytes(file, length);
    count += length;
    // Stopped in front of CR or 26, not at the buffer's end or the limit.
    if (file.position < file.fill && count < limit) break;
  }
  return count;
}

bool TakeByte(QuestionFile& file, std::uint8_t& byte) {
  if (!PeekByte(file, byte)) return false;
  PassByte(file);
  return true;
}

void ReadStatements(QuestionFile& file, StatementSink& sink) {
  for (int index = 1; index <= kStatementCount; ++index) {
    if (TakeBufferedStatement(file, index, sink)) continue;
    char text[StatementText::kCapacity];
    const std::size_t length = ReadText(file, StatementText::kCapacity, text);
    SkipLine(file);
    sink.TakeText(index, text, length);
    sink.LinePassed(file);
    const std::uint8_t category = ReadChar(file);
    SkipLine(file);
    sink.TakeCategory(index, category);
    sink.LinePassed(file);
  }
}

// Kept out of the reading loop: there the text's bound of 60 is known, and the copy
// would be unrolled into eight-byte moves that cost more than the library's memcpy.
[[gnu::noinline]] void BankStore::TakeText(int index, const char* chars, std::size_t length) {
  StatementText& text = bank_.texts[index];
  std::memcpy(text.chars, chars, length);
  text.length = static_cast<std::uint8_t>(length);
}

void BankStore::TakeCategory(int index, std::uint8_t category) {
  bank_.categories[index] = category;
}

std::uint8_t ReadChar(QuestionFile& file) {
  std::uint8_t byte;
  if (!PeekByte(file, byte)) return kEndOfText;
  PassByte(file);
  return byte;
}

void SkipLine(QuestionFile& file) {
  std::uint8_t byte;
  // The byte in front is looked at first: the line's text has mostly been read
  // already, and the scan is only for what is left of it.
  while (PeekByte(file, byte)) {  // false at the end of the file
    if (byte == kEndOfText) return;
    if (byte == kCarriageReturn) {
      PassByte(file);
      // Only an LF directly after the CR belongs to the line end; a 26 there stays.
      if (PeekByte(file, byte) && byte == kLineFeed) PassByte(file);
      return;
    }
    PassBytes(file, BufferedLineBytes(file, file.fill - file.position));
  }
}

// Linux closes the descriptor even when close reports EINTR, so that is no failure.
bool CloseQuestionFile(QuestionFile& file) {
  const int result = close(file.fd);
  file.fd = -1;
  return result == 0 || errno == EINTR;
}


}  // namespace keldra
