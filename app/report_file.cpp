// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Keldra Project Team
// The report file: the 18 report lines (ComposeReport) as plain code page 437
// text with CR LF, saved to the file named at start-up or to standard output.
//
// The whole report is composed in a fixed buffer first and reaches the file in
// one write, so a failure leaves at most one partial write behind and nothing is
// written after it. No temporary file is used: the name typed at start-up is
// created or emptied in place, as the shell's `>` would (a symbolic link is
// followed) -- except that it never overwrites or shadows the question file,
// the one the test was loaded from or one that has taken its name since: such a
// name is a file that may not be written. The file is locked from its opening
// to its close, so two copies of the program writing the same report take
// turns, and each leaves a whole report. A report file that keeps the report
// waiting (a FIFO without reader, another program's lock, no room) is waited
// for in short slices that hear the signals, and after a second the bottom row
// says what the report waits for, until it is taken.
#include "app/report_file.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "app/failure_report.h"
#include "base/code_page_437.h"
#include "console/console.h"
#include "engine/failure.h"
#include "engine/question_bank.h"
#include "engine/report.h"

namespace keldra {

namespace {

// ---- Waiting for a report file that does not take the report at once ----------

// What a report file may keep the report waiting for: a FIFO for its reader,
// a file for another program's lock, a pipe or device for room.
enum class Holdup : std::uint8_t { Reader, Lock, Room };

// After this long a wait says on the screen what it waits for.
constexpr int kNoteAfterMs = 1000;
// How long one look waits before the signals are heard and the time looked at.
constexpr int kWaitSliceMs = 50;
// The note stands in the bottom row, which the report leaves empty: the report
// above it and the cursor, where the continue prompt or a failure report will
// go, stay as they are.
constexpr std::uint8_t kNoteRow = 25;

void (*g_report_wait_seam)() = nullptr;

// Whether a write to `fd` would go through now; a file that failed (a pipe
// without reader) counts too, so that the write says how.
bool HasRoom(int fd) {
  pollfd room{fd, POLLOUT, 0};
  return poll(&room, 1, 0) > 0;
}

// The waits of one saving of the report: the note shows once a wait has lasted
// a second, once (a screen reader reads it once), and goes as soon as the
// report file takes the report, before anything else is drawn.
class ReportWait {
 public:
  explicit ReportWait(std::string_view name) : name_(name) {}
  ~ReportWait() { Over(); }
  ReportWait(const ReportWait&) = delete;
  ReportWait& operator=(const ReportWait&) = delete;

  // One slice of waiting for `holdup`: kWaitSliceMs, then the signals heard.
  // On the terminal the slice is a pause, which redraws the screen after a
  // resize or a stop. With `fd` (not -1), true once it takes bytes.
  bool Slice(Holdup holdup, int fd) {
    const std::int64_t now = MonotonicMilliseconds();
    if (since_ < 0) {
      since_ = now;
      if (g_report_wait_seam != nullptr) g_report_wait_seam();
    }
    if (now - since_ >= kNoteAfterMs && (!shown_ || holdup != shown_for_)) Show(holdup);
    if (TerminalIsOpen()) {
      Pause(kWaitSliceMs);
    } else {
      poll(nullptr, 0, kWaitSliceMs);
    }
    HearSignals();
    return fd >= 0 && HasRoom(fd);
  }

  // The report file has taken the report, or has failed: the note goes.
  void Over() {
    since_ = -1;
    if (!shown_) return;
    shown_ = false;
    const ScreenModel& screen = ConsoleScreen();
    const int column = screen.cursor_column;
    const int row = screen.cursor_row;
    PlaceCursor(1, kNoteRow);
    ClearLineTail();
    PlaceCursor(static_cast<std::uint8_t>(column), static_cast<std::uint8_t>(row));
  }

 private:
  void Show(Holdup holdup) {
    // Only on the terminal: a console drawn into memory has no one to read it.
    if (!TerminalIsOpen()) return;
    const ScreenModel& screen = ConsoleScreen();
    if (screen.rows < kNoteRow) return;
    const int column = screen.cursor_column;
    const int row = screen.cursor_row;
    ConsoleBatch batch;
    PlaceCursor(1, kNoteRow);
    ClearLineTail();
    switch (holdup) {
      case Holdup::Reader:
        WriteText("Waiting for a program to read the report from ");
        break;
      case Holdup::Lock:
        WriteText("Waiting for another program to let go of ");
        break;
      case Holdup::Room:
        WriteText("Waiting for room to write the report to ");
        break;
    }
    WriteText(name_);
    WriteText(". Ctrl-\\ leaves.");
    PlaceCursor(static_cast<std::uint8_t>(column), static_cast<std::uint8_t>(row));
    shown_ = true;
    shown_for_ = holdup;
  }

  std::string_view name_;
  std::int64_t since_ = -1;
  bool shown_ = false;
  Holdup shown_for_ = Holdup::Room;
};

// One write for the whole report: a short write is a failure, not a reason to
// go on. A FIFO, a pipe or a device may take its time: it is written once it
// has room (a regular file always has), the signals heard meanwhile and the
// wait told on the screen after a second.
ssize_t WriteOnce(int fd, const ReportText& text, ReportWait& wait) {
  if (!HasRoom(fd)) {
    while (!wait.Slice(Holdup::Room, fd)) {
    }
  }
  wait.Over();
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
  ReportWait wait("the standard output");
  CheckWrite(WriteOnce(STDOUT_FILENO, text, wait), text, nullptr, FailSite::WriteStandardOutput);
}

// A FIFO with no reader would block the open until one comes: it is opened
// without waiting, again and again, the wait told on the screen after a second.
// Anything else is opened as it is, the signals heard should it block.
int OpenHearingSignals(const char* path, int flags, ReportWait& wait) {
  struct stat status {};
  if ((flags & O_CREAT) == 0 && stat(path, &status) == 0 && S_ISFIFO(status.st_mode)) {
    for (;;) {
      const int fd = open(path, flags | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
      if (fd >= 0) {
        wait.Over();
        // The writes below wait for room themselves.
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        return fd;
      }
      if (errno != ENXIO && errno != EINTR) break;
      wait.Slice(Holdup::Reader, -1);
    }
    wait.Over();
    if (errno != ENOENT) return -1;
  }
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
// it in place of the question file. A file it creates is named in `created`
// (empty otherwise), so that a refusal can take it away again.
int OpenOrCreate(const char* path, ReportWait& wait, char (&created)[PATH_MAX]) {
  created[0] = '\0';
  constexpr int kAttempts = 3;  // a name that appears or goes between two calls
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    int fd = OpenHearingSignals(path, O_WRONLY, wait);
    if (fd >= 0 || errno != ENOENT) return fd;

    char target[PATH_MAX];
    const bool dangling = DanglingLinkTarget(path, target);
    if (WouldShadowQuestionFile(dangling ? target : path)) {
      errno = EACCES;
      return -1;
    }
    // A link is followed to create its target; a plain name is created only if
    // it is still missing, or the checks above start again.
    fd = OpenHearingSignals(path, dangling ? O_WRONLY | O_CREAT : O_WRONLY | O_CREAT | O_EXCL,
                            wait);
    if (fd >= 0) {
      std::strcpy(created, dangling ? target : path);
      return fd;
    }
    if (errno != EEXIST) return fd;
  }
  errno = EACCES;
  return -1;
}

// Another copy of the program writing the same report waits here until this
// one has closed it, so that the file holds one whole report, never the head
// of one and the tail of another. A file system without locks (flock fails)
// is written unlocked, as before.
void LockUntilClosed(int fd, ReportWait& wait) {
  while (flock(fd, LOCK_EX | LOCK_NB) != 0 && (errno == EWOULDBLOCK || errno == EINTR)) {
    wait.Slice(Holdup::Lock, -1);
  }
  wait.Over();
}

void (*g_report_file_seam)(int fd) = nullptr;
int (*g_report_close_seam)(int fd) = nullptr;

int CloseReport(int fd) {
  return g_report_close_seam != nullptr ? g_report_close_seam(fd) : close(fd);
}

// Takes away the file this saving created and then refused, while `created`
// still names it: nothing is left behind that was not there before.
void RemoveCreated(const char* created, int fd) {
  if (created[0] == '\0') return;
  const FileIdentity identity = IdentityOf(fd);
  if (identity.known && identity == IdentityOfPath(created)) unlink(created);
}

// Opens the report file emptied, or creates it: locked first, then told from the
// question file (EACCES), then emptied as O_TRUNC would. A FIFO or a device has
// nothing to empty, and is neither locked nor emptied.
int OpenReportFile(const char* path, ReportWait& wait) {
  char created[PATH_MAX];
  const int fd = OpenOrCreate(path, wait, created);
  if (fd < 0) return -1;
  struct stat status {};
  const bool regular = fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
  if (regular) LockUntilClosed(fd, wait);
  int error = 0;
  if (IsQuestionFile(fd)) {
    error = EACCES;
    RemoveCreated(created, fd);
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
  ReportWait wait(State.report_file_name.View());
  const int fd = OpenReportFile(path, wait);
  if (fd < 0) ReportFailure(ErrorCodeFor(errno, path), FailSite::CreateReportFile);
  CheckWrite(WriteOnce(fd, text, wait), text, path, FailSite::WriteReportFile);
  // Not retried on EINTR: on Linux the descriptor is gone whatever close
  // reports, and what was written has reached the file. An interrupted close
  // is a close.
  if (CloseReport(fd) != 0 && errno != EINTR) {
    ReportFailure(ErrorCodeFor(errno, path), FailSite::CloseReportFile);
  }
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

void SetReportCloseSeam(int (*close_report)(int fd)) {
  g_report_close_seam = close_report;
}

void SetReportWaitSeam(void (*waiting)()) {
  g_report_wait_seam = waiting;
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
