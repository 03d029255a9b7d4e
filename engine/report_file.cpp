// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Keldra Project Team
// The report file: the 18 report lines as plain code page 437 text with CR LF.
//
// The whole report is composed in a fixed buffer first and reaches the file in
// one write, so a failure leaves at most one partial write behind and nothing is
// written after it. No temporary file is used: the name typed at start-up is
// created or emptied in place, as the shell's `>` would (a symbolic link is
// followed) -- except that it never overwrites or shadows the question file,
// the one the test was loaded from or one that has taken its name since: such a
// name is a file that may not be written. The file is locked from its opening
// to its close, so two copies of the program writing the same report take
// turns, and each leaves a whole report.
#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "console/console.h"
#include "console/glyphs.h"
#include "engine/failure.h"
#include "engine/question_bank.h"
#include "engine/report.h"

namespace keldra {

namespace {

constexpr int kReportLines = 18;
constexpr std::string_view kLineEnd = "\r\n";
// The headings start in column 30, as on the screen.
constexpr std::string_view kHeadingIndent = "                             ";  // 29 spaces
static_assert(kHeadingIndent.size() == 29);

// The report's text and where each of its lines lies in it.
struct ReportText {
  char bytes[kReportLines * (kReportLineCapacity + kLineEnd.size())];
  std::size_t length = 0;
  std::size_t line_start[kReportLines] = {};
  std::size_t line_length[kReportLines] = {};
  int lines = 0;

  char* NextLine() { return bytes + length; }
  // Closes the line of `count` bytes just put at NextLine() with CR LF.
  void FinishLine(std::size_t count) {
    line_start[lines] = length;
    line_length[lines] = count;
    ++lines;
    length += count;
    std::copy(kLineEnd.begin(), kLineEnd.end(), bytes + length);
    length += kLineEnd.size();
  }
  void AddLine(std::string_view first, std::string_view second = {}) {
    char* out = std::copy(first.begin(), first.end(), NextLine());
    std::copy(second.begin(), second.end(), out);
    FinishLine(first.size() + second.size());
  }
  std::string_view Line(int index) const { return {bytes + line_start[index], line_length[index]}; }
};

void ComposeReport(ReportText& text) {
  text.length = 0;
  text.lines = 0;
  text.AddLine(kHeadingIndent, kRoughHeading);
  text.AddLine(kHeadingIndent, kRoughRule);
  for (int trait = 1; trait <= kTraitCount; ++trait) {
    text.FinishLine(ComposeTraitLine(trait, text.NextLine()));
  }
  text.AddLine({});
  text.AddLine(kHeadingIndent, kDetailHeading);
  text.AddLine(kHeadingIndent, kDetailRule);
  text.AddLine({});
  text.AddLine(kLettersLine);
  text.AddLine(kTableRule);
  text.AddLine(kGroupNameLine);
  text.FinishLine(ComposeCountsLine(text.NextLine()));
  text.AddLine(kIdealLine);
}

// One write for the whole report: a short write is a failure, not a reason to go on.
// A FIFO or a pipe may take its time: the signals are heard meanwhile.
ssize_t WriteOnce(int fd, const ReportText& text) {
  ssize_t written;
  do {
    EnterBlockingCall();
    written = write(fd, text.bytes, text.length);
    LeaveBlockingCall();
  } while (written < 0 && errno == EINTR);
  return written;
}

// A write that failed outright reports the system's error; one that stored
// fewer bytes than asked is a full disk.
void CheckWrite(ssize_t written, const ReportText& text, const char* path, FailSite site) {
  if (written < 0) ReportFailure(ErrorCodeFor(errno, path), site);
  if (static_cast<std::size_t>(written) != text.length) {
    ReportFailure(error_code::kDiskWriteError, site);
  }
}

// An empty name means the process's standard output, which stays open. When it
// is the console itself, the lines go through the console so that its screen
// stays right and the rule shows as a line.
void SaveToStandardOutput(const ReportText& text) {
  if (StandardOutputIsConsole()) {
    for (int line = 0; line < text.lines; ++line) {
      WriteText(text.Line(line));
      EndLine();
    }
    return;
  }
  CheckWrite(WriteOnce(STDOUT_FILENO, text), text, nullptr, FailSite::WriteStandardOutput);
}

// A FIFO with no reader blocks the open until one comes.
int OpenHearingSignals(const char* path, int flags) {
  int fd;
  do {
    EnterBlockingCall();
    fd = open(path, flags | O_CLOEXEC | O_NOCTTY, 0666);
    LeaveBlockingCall();
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// The folder part of `path` ("." for none) into `folder`.
void FolderOf(const char* path, char (&folder)[PATH_MAX]) {
  const char* slash = std::strrchr(path, '/');
  if (slash == nullptr) {
    std::strcpy(folder, ".");
    return;
  }
  // A name a person typed is far shorter than a path may be; cut one that is not.
  const std::size_t length =
      std::min(slash == path ? 1 : static_cast<std::size_t>(slash - path), sizeof folder - 1);
  std::memcpy(folder, path, length);
  folder[length] = '\0';
}

// Where a symbolic link that leads nowhere would create its file, as `target`;
// false when `path` is no such link.
bool DanglingLinkTarget(const char* path, char (&target)[PATH_MAX]) {
  struct stat status {};
  if (lstat(path, &status) != 0 || !S_ISLNK(status.st_mode)) return false;
  char link[PATH_MAX];
  const ssize_t length = readlink(path, link, sizeof link - 1);
  if (length <= 0 || static_cast<std::size_t>(length) >= sizeof link) return false;
  link[length] = '\0';
  if (link[0] == '/' || std::strchr(path, '/') == nullptr) {
    std::memcpy(target, link, static_cast<std::size_t>(length) + 1);
    return true;
  }
  char folder[PATH_MAX];
  FolderOf(path, folder);
  const int written = std::snprintf(target, sizeof target, "%s/%s", folder, link);
  return written > 0 && static_cast<std::size_t>(written) < sizeof target;
}

// Whether `fd` is the question file: the one the test was loaded from, or the
// one its name leads to now (a copy moved over it since, as editors save).
bool IsQuestionFile(int fd) {
  const FileIdentity identity = IdentityOf(fd);
  if (!identity.known) return false;
  if (State.question_file.file.known && identity == State.question_file.file) return true;
  return identity == IdentityOfLookup(kQuestionFileName);
}

// Opens the report file as it is, or creates it. The existing file is opened
// without truncating, so that it can be told from the question file before a
// byte of it is lost; a new name is refused (EACCES) when the lookup would find
// it in place of the question file.
int OpenOrCreate(const char* path) {
  constexpr int kAttempts = 3;  // a name that appears or goes between two calls
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    int fd = OpenHearingSignals(path, O_WRONLY);
    if (fd >= 0 || errno != ENOENT) return fd;

    char target[PATH_MAX];
    const bool dangling = DanglingLinkTarget(path, target);
    if (WouldShadowQuestionFile(dangling ? target : path)) {
      errno = EACCES;
      return -1;
    }
    // A link is followed to create its target; a plain name is created only if
    // it is still missing, or the checks above start again.
    fd = OpenHearingSignals(path, dangling ? O_WRONLY | O_CREAT : O_WRONLY | O_CREAT | O_EXCL);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EACCES;
  return -1;
}

// Another copy of the program writing the same report waits here until this
// one has closed it, so that the file holds one whole report, never the head
// of one and the tail of another. A file system without locks (flock fails)
// is written unlocked, as before.
void LockUntilClosed(int fd) {
  int locked;
  do {
    EnterBlockingCall();
    locked = flock(fd, LOCK_EX);
    LeaveBlockingCall();
  } while (locked != 0 && errno == EINTR);
}

void (*g_report_file_seam)(int fd) = nullptr;

// Opens the report file emptied, or creates it: locked first, then told from the
// question file (EACCES), then emptied as O_TRUNC would. A FIFO or a device has
// nothing to empty, and is neither locked nor emptied.
int OpenReportFile(const char* path) {
  const int fd = OpenOrCreate(path);
  if (fd < 0) return -1;
  struct stat status {};
  const bool regular = fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
  if (regular) LockUntilClosed(fd);
  int error = 0;
  if (IsQuestionFile(fd)) {
    error = EACCES;
  } else if (regular && ftruncate(fd, 0) != 0) {
    error = errno;
  }
  if (error != 0) {
    close(fd);
    errno = error;
    return -1;
  }
  if (g_report_file_seam != nullptr) g_report_file_seam(fd);
  return fd;
}

void SaveToFile(const char* path, const ReportText& text) {
  const int fd = OpenReportFile(path);
  if (fd < 0) ReportFailure(ErrorCodeFor(errno, path), FailSite::CreateReportFile);
  CheckWrite(WriteOnce(fd, text), text, path, FailSite::WriteReportFile);
  // Not retried on EINTR: on Linux the descriptor is gone whatever close reports.
  if (close(fd) != 0) ReportFailure(ErrorCodeFor(errno, path), FailSite::CloseReportFile);
}

}  // namespace

// Keys are read from the terminal as UTF-8 and kept as code page 437, so the
// name is spelt in UTF-8 again for the file system: "Größe½.txt" typed is
// "Größe½.txt" in the folder, not three stray bytes. ASCII stays byte for byte.
void SpellReportFileName(std::string_view name, char (&path)[kReportFilePathCapacity]) {
  std::size_t length = 0;
  for (char c : name.substr(0, kReportFileNameLength)) {
    length += EncodeTypedUtf8(static_cast<std::uint8_t>(c), path + length);
  }
  path[length] = '\0';
}

bool WouldShadowQuestionFile(const char* path) {
  const char* slash = std::strrchr(path, '/');
  const char* base = slash == nullptr ? path : slash + 1;
  if (!LookupWouldPrefer(kQuestionFileName, base)) return false;
  char folder[PATH_MAX];
  FolderOf(path, folder);
  const FileIdentity identity = IdentityOfPath(folder);
  return identity.known && identity == State.question_file.folder;
}

void SetReportFileSeam(void (*after_emptied)(int fd)) {
  g_report_file_seam = after_emptied;
}

void SaveReport() {
  ReportText report_text;  // a few kilobytes on the stack, nothing allocated
  ComposeReport(report_text);
  const std::string_view name = State.report_file_name.View();
  if (name.empty()) {
    SaveToStandardOutput(report_text);
    return;
  }
  char path[kReportFilePathCapacity];
  SpellReportFileName(name, path);
  SaveToFile(path, report_text);
}

}  // namespace keldra
