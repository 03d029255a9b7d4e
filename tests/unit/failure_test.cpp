// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Keldra Project Team
// The run-time error codes, the report's exact bytes, and the way ReportFailure
// ends the process.
#include "engine/failure.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <source_location>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/temp_folder.h"

namespace keldra {
namespace {

// ---------------------------------------------------------------------------
// ErrorCodeFor
// ---------------------------------------------------------------------------

struct CodeCase {
  const char* name;
  int os_error;
  int code;
};

void PrintTo(const CodeCase& c, std::ostream* out) {
  *out << c.name;
}

class ErrorCodeTable : public ::testing::TestWithParam<CodeCase> {};

TEST_P(ErrorCodeTable, MapsTheErrorNumber) {
  EXPECT_EQ(ErrorCodeFor(GetParam().os_error, "quendar.txt"), GetParam().code);
}

INSTANTIATE_TEST_SUITE_P(
    Failure, ErrorCodeTable,
    ::testing::Values(CodeCase{"ENOTDIR", ENOTDIR, 3}, CodeCase{"ENAMETOOLONG", ENAMETOOLONG, 3},
                      CodeCase{"ELOOP", ELOOP, 3}, CodeCase{"EMFILE", EMFILE, 4},
                      CodeCase{"ENFILE", ENFILE, 4}, CodeCase{"EACCES", EACCES, 5},
                      CodeCase{"EPERM", EPERM, 5}, CodeCase{"EISDIR", EISDIR, 5},
                      CodeCase{"ETXTBSY", ETXTBSY, 5}, CodeCase{"EBADF", EBADF, 6},
                      CodeCase{"ENOSPC", ENOSPC, 101}, CodeCase{"EDQUOT", EDQUOT, 101},
                      CodeCase{"EFBIG", EFBIG, 101}, CodeCase{"EROFS", EROFS, 150},
                      CodeCase{"ENXIO", ENXIO, 152}, CodeCase{"ENODEV", ENODEV, 152},
                      CodeCase{"ENOMEDIUM", ENOMEDIUM, 152}, CodeCase{"EAGAIN", EAGAIN, 152},
                      CodeCase{"EIO", EIO, 162}, CodeCase{"EINVAL", EINVAL, 12},
                      CodeCase{"EPIPE", EPIPE, 160},
                      // No errno at all must still end with a failure status.
                      CodeCase{"Zero", 0, 162}, CodeCase{"Unlisted", EDOM, 162}),
    [](const ::testing::TestParamInfo<CodeCase>& param_info) {
      return std::string(param_info.param.name);
    });

class MissingName : public ::testing::Test {
 protected:
  void SetUp() override { std::ofstream(folder_ + "/plain") << "x"; }
  int CodeFor(const std::string& name) const { return ErrorCodeFor(ENOENT, name.c_str()); }
  testing::TempFolder temp_{"failure"};
  std::string folder_ = temp_.Name();
};

TEST_F(MissingName, IsFileNotFoundWhenItsFolderExists) {
  EXPECT_EQ(CodeFor(folder_ + "/quendar.txt"), 2);
  EXPECT_EQ(CodeFor(folder_ + "//quendar.txt"), 2);
  EXPECT_EQ(CodeFor(folder_ + "/gone/"), 2);  // the trailing slash still names "gone"
  EXPECT_EQ(CodeFor("quendar.txt"), 2);       // the current folder
  EXPECT_EQ(CodeFor("/quendar.txt"), 2);      // the root
  EXPECT_EQ(ErrorCodeFor(ENOENT, nullptr), 2);
}

TEST_F(MissingName, IsPathNotFoundWhenItsFolderDoesNot) {
  EXPECT_EQ(CodeFor(folder_ + "/gone/quendar.txt"), 3);
  EXPECT_EQ(CodeFor(folder_ + "/plain/quendar.txt"), 3);  // a file is no folder
  EXPECT_EQ(CodeFor(folder_ + "/gone/deeper/quendar.txt"), 3);
}

TEST_F(MissingName, LeavesErrnoAsItWas) {
  errno = ENOENT;
  CodeFor(folder_ + "/gone/quendar.txt");
  EXPECT_EQ(errno, ENOENT);
}

// ---------------------------------------------------------------------------
// FormatFailureReport
// ---------------------------------------------------------------------------

struct ReportCase {
  int code;
  FailSite site;
  unsigned line;
  const char* bytes;
};

class ReportText : public ::testing::TestWithParam<ReportCase> {};

TEST_P(ReportText, IsExact) {
  char out[kFailureReportRoom];
  std::fill(std::begin(out), std::end(out), '#');
  const int length = FormatFailureReport(GetParam().code, GetParam().site, GetParam().line, out);
  EXPECT_EQ(std::string(out, static_cast<std::size_t>(length)), GetParam().bytes);
  EXPECT_EQ(out[length], '#') << "wrote past the report";
}

INSTANTIATE_TEST_SUITE_P(
    Failure, ReportText,
    ::testing::Values(
        ReportCase{2, FailSite::OpenQuestionFile, 0x8C, "Runtime error 002 at 0001:008C.\r\n"},
        ReportCase{5, FailSite::ReadQuestionFile, 0, "Runtime error 005 at 0002:0000.\r\n"},
        ReportCase{101, FailSite::WriteReportFile, 0xBEEF, "Runtime error 101 at 0012:BEEF.\r\n"},
        ReportCase{152, FailSite::WriteStandardOutput, 0xABCDE,
                   "Runtime error 152 at 0021:BCDE.\r\n"},
        ReportCase{255, FailSite::CloseReportFile, 4095, "Runtime error 255 at 0013:0FFF.\r\n"}),
    // Error2, Error101, ...: the code reported.
    [](const ::testing::TestParamInfo<ReportCase>& param) {
      return "Error" + std::to_string(param.param.code);
    });

// ---------------------------------------------------------------------------
// ReportFailure
// ---------------------------------------------------------------------------

class ReportFailureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    output_ = folder_ + "/stdout.bin";
    style_ = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "fast");  // the child writes where the parent looks
  }
  void TearDown() override {
    GTEST_FLAG_SET(death_test_style, style_);
  }
  // Sends standard output to the file, then ends the program with the report.
  static void ReportInto(const std::string& path, int code, FailSite site,
                         std::source_location where) {
    const int out = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0 || dup2(out, STDOUT_FILENO) < 0) _exit(99);
    close(out);
    ReportFailure(code, site, where);
  }
  std::string Output() const {
    std::ifstream in(output_, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  testing::TempFolder temp_{"report"};
  std::string folder_ = temp_.Name();
  std::string output_;
  std::string style_;
};

TEST_F(ReportFailureTest, WritesTheReportAndExitsWithTheCode) {
  const auto where = std::source_location::current();
  EXPECT_EXIT(ReportInto(output_, 3, FailSite::CreateReportFile, where),
              ::testing::ExitedWithCode(3), "");
  char expected[kFailureReportRoom];
  const int length = FormatFailureReport(3, FailSite::CreateReportFile, where.line(), expected);
  EXPECT_EQ(Output(), std::string(expected, static_cast<std::size_t>(length)));
  EXPECT_EQ(Output().substr(0, 26), "Runtime error 003 at 0011:");
}

// Fails with the default location, on a line the test knows.
void FailHere() {
  ReportFailure(150, FailSite::WriteReportFile);
}
constexpr unsigned kFailHereLine = __LINE__ - 2;

TEST_F(ReportFailureTest, TheDefaultLocationIsTheCallersLine) {
  EXPECT_EXIT(
      {
        const int out = open(output_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0 || dup2(out, STDOUT_FILENO) < 0) _exit(99);
        FailHere();
      },
      ::testing::ExitedWithCode(150), "");
  char expected[kFailureReportRoom];
  const int length = FormatFailureReport(150, FailSite::WriteReportFile, kFailHereLine, expected);
  EXPECT_EQ(Output(), std::string(expected, static_cast<std::size_t>(length)));
}

TEST_F(ReportFailureTest, AClosedStandardOutputStillExitsWithTheCode) {
  EXPECT_EXIT(
      {
        close(STDOUT_FILENO);
        ReportFailure(101, FailSite::WriteStandardOutput);
      },
      ::testing::ExitedWithCode(101), "");
}

}  // namespace
}  // namespace keldra
