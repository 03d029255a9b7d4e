// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Keldra Project Team
// The report file: the 18 report lines as plain code page 437 text with CR LF.
//
// The whole report is composed in a fixed buffer first and reaches the file in
// one write, so a failure leaves at most one partial write behind and nothing is
// written after it. No temporary file is used: the name typed at start-up is
// created or emptied in place.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "console/console.h"
#include "console/glyphs.h"
#include "engine/failure.h"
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
ssize_t WriteOnce(int fd, const ReportText& text) {
  ssize_t written;
  do {
    written = write(fd, text.bytes, text.length);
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

// Keys are read from the terminal as UTF-8 and kept as code page 437, so the
// name is spelt in UTF-8 again for the file system: "Größe½.txt" typed is
// "Größe½.txt" in the folder, not three stray bytes. ASCII stays byte for byte.
constexpr std::size_t kUtf8BytesPerCharacter = 4;
constexpr std::size_t kReportFilePathCapacity = kReportFileNameLength * kUtf8BytesPerCharacter + 1;

void SpellForFileSystem(std::string_view name, char (&path)[kReportFilePathCapacity]) {
  std::size_t length = 0;
  for (char c : name) length += EncodeTypedUtf8(static_cast<std::uint8_t>(c), path + length);
  path[length] = '\0';
}

void SaveToFile(const char* path, const ReportText& text) {
  int fd;
  do {
    fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) ReportFailure(ErrorCodeFor(errno, path), FailSite::CreateReportFile);
  CheckWrite(WriteOnce(fd, text), text, path, FailSite::WriteReportFile);
  // Not retried on EINTR: on Linux the descriptor is gone whatever close reports.
  if (close(fd) != 0) ReportFailure(ErrorCodeFor(errno, path), FailSite::CloseReportFile);
}

}  // namespace

void SaveReport() {
  ReportText report_text;  // a few kilobytes on the stack, nothing allocated
  ComposeReport(report_text);
  const std::string_view name = State.report_file_name.View();
  if (name.empty()) {
    SaveToStandardOutput(report_text);
    return;
  }
  char path[kReportFilePathCapacity];
  SpellForFileSystem(name, path);
  SaveToFile(path, report_text);
}

}  // namespace keldra
