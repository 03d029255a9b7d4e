// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Keldra Project Team
// The run-time error codes, the report's exact bytes, and the way ReportFailure
// ends the process.
#include "engine/failure.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/eventfd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <source_location>
#include <string>

#include <gtest/gtest.h>

#include "app/failure_report.h"
#include "tests/support/portable.h"
#include "tests/support/temp_folder.h"

namespace keldra {
namespace {

// ---------------------------------------------------------------------------
// ErrorCodeFor
// ---------------------------------------------------------------------------

// Real failures of the operations the program checks, each with the PC file
// error it means: what the system says went wrong decides the code, so each case
// provokes the failure and takes the errno the system gives.
struct RealFailure {
  // Becomes part of the test's name, so it must be unique in the table and hold only letters,
  // digits and underscores.
  const char* name;
  // Fails one operation in `folder` and returns its errno (0 when it did not fail).
  int (*provoke)(const std::string& folder);
  int code;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// `RealFailure`. Without it a failing case would be printed as the raw bytes of the struct.
void PrintTo(const RealFailure& failure, std::ostream* out) {
  *out << failure.name;
}

// Pass the system call itself as the argument: any other call in between could overwrite errno. A
// result of 0 or more, a short write included, counts as no failure.
int ErrnoOf(long result) {
  return result < 0 ? errno : 0;
}

int OpenErrno(const std::string& path, int flags) {
  const int fd = open(path.c_str(), flags | O_CLOEXEC, 0644);
  // errno is saved before `close`, which may change it. The result is 0 when the open succeeds,
  // and the test then reports that nothing failed.
  const int error = fd < 0 ? errno : 0;
  if (fd >= 0) close(fd);
  return error;
}

int WriteErrno(int fd, const char* bytes, std::size_t length) {
  return ErrnoOf(write(fd, bytes, length));
}

// A step that cannot be set up returns 0, which the test rejects, so a case cannot pass without
// its failure. Signal handlers, limits and descriptors belong to the whole process, so each entry
// puts back or closes what it touched before it returns.
const RealFailure kRealFailures[] = {
    {"FileAsAFolderOnThePath",
     [](const std::string& folder) {
       // The unnamed stream is destroyed at the end of this statement, so the file is on disk
       // before the next line uses it as if it were a folder (ENOTDIR).
       std::ofstream(folder + "/plain") << "x";
       return OpenErrno(folder + "/plain/quendar.txt", O_RDONLY);
     },
     error_code::kPathNotFound},
    {"NameTooLong",
     [](const std::string& folder) {
       // 300 characters are more than the 255 that common file systems allow in one name.
       return OpenErrno(folder + "/" + std::string(300, 'n'), O_RDONLY);
     },
     error_code::kPathNotFound},
    {"LinkLoop",
     [](const std::string& folder) {
       // The link's target is relative to its own folder, so it points at itself and following it
       // never ends (ELOOP).
       if (symlink("loop", (folder + "/loop").c_str()) != 0) return 0;
       return OpenErrno(folder + "/loop", O_RDONLY);
     },
     error_code::kPathNotFound},
    {"FolderOpenedForWriting",
     [](const std::string& folder) { return OpenErrno(folder, O_WRONLY); },
     error_code::kAccessDenied},
#ifdef __linux__  // the running program's file, as Linux's /proc names it
    {"RunningProgramOpenedForWriting",
     [](const std::string&) { return OpenErrno("/proc/self/exe", O_WRONLY); },
     error_code::kAccessDenied},
#endif
    {"ClosedHandle",
     [](const std::string&) {
       int fds[2];
       if (pipe(fds) != 0) return 0;
       // With both ends closed, the number in `fds[1]` no longer names an open descriptor and the
       // write gives EBADF.
       close(fds[0]);
       close(fds[1]);
       return WriteErrno(fds[1], "x", 1);
     },
     error_code::kInvalidHandle},
    {"FullDevice",
     [](const std::string&) {
       const int fd = open("/dev/full", O_WRONLY | O_CLOEXEC);
       if (fd < 0) return 0;
       const int error = WriteErrno(fd, "x", 1);
       close(fd);
       return error;
     },
     error_code::kDiskWriteError},
    {"PastTheFileSizeLimit",
     [](const std::string& folder) {
       rlimit previous{};
       getrlimit(RLIMIT_FSIZE, &previous);
       // The default action of SIGXFSZ ends the process; with the signal ignored, the write
       // returns EFBIG instead.
       const auto saved_handler = signal(SIGXFSZ, SIG_IGN);
       // Only the soft limit is lowered. The copied hard limit stays, which lets the process raise
       // the soft one again afterwards.
       rlimit small = previous;
       small.rlim_cur = 1;
       setrlimit(RLIMIT_FSIZE, &small);
       const int fd = open((folder + "/big").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
       // With a limit of 1, writing two bytes may store one and return 1, which is no error. The
       // second write then starts at the limit and fails. If the first write fails outright, its
       // own errno is taken.
       const int error = fd < 0 ? 0 : WriteErrno(fd, "xx", 2) == 0 ? WriteErrno(fd, "x", 1) : errno;
       if (fd >= 0) close(fd);
       setrlimit(RLIMIT_FSIZE, &previous);
       signal(SIGXFSZ, saved_handler);
       return error;
     },
     error_code::kDiskWriteError},
    {"NoReaderOnAFifo",
     [](const std::string& folder) {
       const std::string fifo = folder + "/fifo";
       if (mkfifo(fifo.c_str(), 0600) != 0) return 0;
       // Without O_NONBLOCK this open would wait for a reader; with it, the missing reader is
       // reported at once as ENXIO.
       return OpenErrno(fifo, O_WRONLY | O_NONBLOCK);
     },
     error_code::kDriveNotReady},
    {"NothingReadyInAPipe",
     [](const std::string&) {
       int fds[2];
       if (keldra::testing::OpenPipe(fds, O_NONBLOCK | O_CLOEXEC) != 0) return 0;
       char byte;
       // The write end is still open here: closed, it would make the read return 0 for end of
       // file. O_NONBLOCK turns the wait for data into EAGAIN.
       const int error = ErrnoOf(read(fds[0], &byte, 1));
       close(fds[0]);
       close(fds[1]);
       return error;
     },
     error_code::kDriveNotReady},
    {"ReaderGoneFromAPipe",
     [](const std::string&) {
       int fds[2];
       if (keldra::testing::OpenPipe(fds, O_CLOEXEC) != 0) return 0;
       close(fds[0]);
       // An unhandled SIGPIPE would end the test program before `write` could return EPIPE.
       const auto saved_handler = signal(SIGPIPE, SIG_IGN);
       const int error = WriteErrno(fds[1], "x", 1);
       signal(SIGPIPE, saved_handler);
       close(fds[1]);
       return error;
     },
     error_code::kDeviceFault},
    {"TerminalHungUp",
     [](const std::string&) {
       int master = -1;
       int slave = -1;
       if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return 0;
       // The last handle on the slave side goes first, so that the read on the master meets a
       // hung-up terminal and not a quiet one, where it would wait.
       close(slave);
       char byte;
       const int error = ErrnoOf(read(master, &byte, 1));
       close(master);
       return error;
     },
     error_code::kGeneralFailure},
#ifdef __linux__  // an eventfd
    {"WrongSizeForTheDevice",
     [](const std::string&) {
       const int fd = eventfd(0, EFD_CLOEXEC);
       if (fd < 0) return 0;
       const int error = WriteErrno(fd, "abcd", 4);  // an eventfd takes 8 bytes
       close(fd);
       return error;
     },
     error_code::kInvalidAccess},
#endif
};

class ErrorCodeOfARealFailure : public ::testing::TestWithParam<RealFailure> {};

TEST_P(ErrorCodeOfARealFailure, IsThePcFileErrorItMeans) {
  const testing::TempFolder folder("failure");
  const int os_error = GetParam().provoke(folder.Name());
  ASSERT_NE(os_error, 0) << "the operation did not fail";
  // The path passed here lies in a folder that exists and is not the one the operation failed on,
  // so the code has to come from errno.
  EXPECT_EQ(ErrorCodeFor(os_error, (folder.Name() + "/quendar.txt").c_str()), GetParam().code)
      << std::strerror(os_error);
}

INSTANTIATE_TEST_SUITE_P(Failure, ErrorCodeOfARealFailure, ::testing::ValuesIn(kRealFailures),
                         [](const ::testing::TestParamInfo<RealFailure>& param_info) {
                           return std::string(param_info.param.name);
                         });

// No errno, or one no file operation gives, must still end with a failure
// status and never with 0, the status of success.
TEST(ErrorCodeFor, AnErrorWithoutAMeaningIsAGeneralFailure) {
  EXPECT_EQ(ErrorCodeFor(0, "quendar.txt"), error_code::kGeneralFailure);
  EXPECT_EQ(ErrorCodeFor(EDOM, "quendar.txt"), error_code::kGeneralFailure);
}

// ENOENT does not say whether the file or a folder above it is missing. These cases fix the errno
// and vary the name, so the difference between 2 and 3 comes from looking up the folder part.
class MissingName : public ::testing::Test {
 protected:
  void SetUp() override { std::ofstream(folder_ + "/plain") << "x"; }
  int CodeFor(const std::string& name) const { return ErrorCodeFor(ENOENT, name.c_str()); }
  // Must be declared before `folder_`, whose initializer calls it: members are initialized in the
  // order of declaration.
  testing::TempFolder temp_{"failure"};
  std::string folder_ = temp_.Name();
};

TEST_F(MissingName, IsFileNotFoundWhenItsFolderExists) {
  EXPECT_EQ(CodeFor(folder_ + "/quendar.txt"), 2);
  EXPECT_EQ(CodeFor(folder_ + "//quendar.txt"), 2);
  EXPECT_EQ(CodeFor(folder_ + "/gone/"), 2);  // the trailing slash still names "gone"
  EXPECT_EQ(CodeFor("quendar.txt"), 2);       // the current folder
  // Nothing stands before the only slash, yet the folder meant is the root, which exists.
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
  // Only the low 16 bits are printed, as four upper-case hex digits: 0xABCDE becomes BCDE and 4095
  // becomes 0FFF.
  unsigned line;
  const char* bytes;
};

class ReportText : public ::testing::TestWithParam<ReportCase> {};

TEST_P(ReportText, IsExact) {
  char out[kFailureReportRoom];
  // The filler makes a stray write visible: the byte just after the report must still be '#', so a
  // terminating NUL would fail too. The check needs `length` to be less than `kFailureReportRoom`;
  // these reports are 33 bytes long.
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
      // The name uses the code alone, so two cases with the same code would clash.
      return "Error" + std::to_string(param.param.code);
    });

// ---------------------------------------------------------------------------
// ReportFailure
// ---------------------------------------------------------------------------

class ReportFailureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    output_ = folder_ + "/stdout.bin";
    // The flag holds for the whole process, so the old value is kept for `TearDown` to put back.
    style_ = GTEST_FLAG_GET(death_test_style);
    // The "threadsafe" style would start the test binary again and build a second fixture in the
    // child, whose folder need not be the one the parent reads.
    GTEST_FLAG_SET(death_test_style, "fast");  // the child writes where the parent looks
  }
  void TearDown() override { GTEST_FLAG_SET(death_test_style, style_); }
  // Sends standard output to the file, then ends the program with the report.
  static void ReportInto(const std::string& path, int code, FailSite site,
                         std::source_location where) {
    const int out = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // 99 is none of the codes these tests expect, so a failed redirection shows up as a wrong exit
    // status.
    if (out < 0 || dup2(out, STDOUT_FILENO) < 0) _exit(99);
    close(out);
    ReportFailure(code, site, where);
  }
  std::string Output() const {
    // Binary mode keeps the report's "\r\n" as written. A file that was never created reads as an
    // empty string.
    std::ifstream in(output_, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  testing::TempFolder temp_{"report"};
  std::string folder_ = temp_.Name();
  std::string output_;
  std::string style_;
};

TEST_F(ReportFailureTest, WritesTheReportAndExitsWithTheCode) {
  // Taken in the parent and handed to the child, so both sides format the same line number.
  const auto where = std::source_location::current();
  // The empty pattern matches any standard error text; the report goes to standard output and is
  // checked through the file.
  EXPECT_EXIT(ReportInto(output_, 3, FailSite::CreateReportFile, where),
              ::testing::ExitedWithCode(3), "");
  char expected[kFailureReportRoom];
  const int length = FormatFailureReport(3, FailSite::CreateReportFile, where.line(), expected);
  EXPECT_EQ(Output(), std::string(expected, static_cast<std::size_t>(length)));
  // Written out by hand, so this part does not depend on `FormatFailureReport`, which built the
  // expected text above.
  EXPECT_EQ(Output().substr(0, 26), "Runtime error 003 at 0011:");
}

// Fails with the default location, on a line the test knows.
void FailHere() {
  // A defaulted `std::source_location::current()` is evaluated where the call is made, so the
  // report carries this line.
  ReportFailure(150, FailSite::WriteReportFile);
}
// Counts back two lines to the call in `FailHere`. A line added or removed between them has to
// change the 2.
constexpr unsigned kFailHereLine = __LINE__ - 2;

TEST_F(ReportFailureTest, TheDefaultLocationIsTheCallersLine) {
  // `FailHere` takes no location, so the redirection is repeated here instead of going through
  // `ReportInto`, which passes one.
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

// The report cannot be written here, and that second failure must not replace the code being
// reported: the status stays 101.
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
