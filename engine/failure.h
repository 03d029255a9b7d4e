// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Keldra Project Team
// The failure report: how a failed file operation ends the program, its codes
// and its text (ReportFailure, in app/failure_report.h, ends the program with it).
//
// The console is restored, standard input is closed, and
// "Runtime error NNN at SSSS:LLLL." with CR LF goes to standard output, which is
// then closed too; the exit status is the code. SSSS names the failing operation
// (a FailSite) and LLLL is the source line of the check, so a maintainer can find
// the call site; both are the same from run to run.
#pragma once

#include <cstdint>

namespace keldra {

// Every file operation the program checks, one number each.
enum class FailSite : std::uint16_t {
  OpenQuestionFile = 0x0001,
  ReadQuestionFile = 0x0002,
  CloseQuestionFile = 0x0003,
  CreateReportFile = 0x0011,
  WriteReportFile = 0x0012,
  CloseReportFile = 0x0013,
  WriteStandardOutput = 0x0021,
};

// Run-time error codes, in the families of the PC's file errors.
namespace error_code {
inline constexpr int kFileNotFound = 2;
inline constexpr int kPathNotFound = 3;
inline constexpr int kTooManyOpenFiles = 4;
inline constexpr int kAccessDenied = 5;
inline constexpr int kInvalidHandle = 6;
inline constexpr int kNotEnoughMemory = 8;
inline constexpr int kInvalidAccess = 12;
inline constexpr int kDiskWriteError = 101;  // a write stored fewer bytes than asked
inline constexpr int kWriteProtected = 150;
inline constexpr int kDriveNotReady = 152;
inline constexpr int kUnknownMediaType = 157;
inline constexpr int kDeviceFault = 160;
inline constexpr int kGeneralFailure = 162;
}  // namespace error_code

// The run-time error code for the operating system's errno after a failed
// open, read, create, write or close. `path` is the name that was opened (used
// to tell a missing file from a missing folder); it may be null. The result is
// never 0, so a failure never ends the program with the status of success.
int ErrorCodeFor(int os_error, const char* path);

// Room FormatFailureReport needs; the report itself is 33 bytes.
inline constexpr int kFailureReportRoom = 40;

// Formats "Runtime error NNN at SSSS:LLLL." plus CR LF into `out` (room for
// kFailureReportRoom); returns the length. The code is written as its last three
// decimal digits and the line as its last four hexadecimal digits.
int FormatFailureReport(int code, FailSite site, unsigned line, char* out);

}  // namespace keldra
