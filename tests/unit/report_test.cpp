// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Keldra Project Team
// The trait report's lines and the report file, in process.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/report_file.h"
#include "engine/report.h"
#include "engine/tally.h"
#include "tests/support/portable.h"
#include "tests/support/privileges.h"
#include "tests/support/temp_folder.h"
#include "tests/support/worked_example.h"

namespace keldra {
namespace {

// Texts below are written as they read on screen; the file holds the rule as 0xC4.
std::string Cp437(std::string text) {
  const std::string rule = "\u2500";
  // The rule is three bytes in UTF-8 and shrinks to one. The search resumes at the byte just
  // written, which cannot start another match, since 0xC4 is not the rule's first byte.
  for (std::size_t at = text.find(rule); at != std::string::npos; at = text.find(rule, at)) {
    text.replace(at, rule.size(), 1, '\xC4');
  }
  return text;
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  // The last line gets its CR LF too, so the result compares with the file's whole contents.
  for (const std::string& line : lines) text += Cp437(line) + "\r\n";
  return text;
}

// Pairs letters with counts by position and leaves the other counters at 0. The iterator moves on
// unchecked, so `counts` must hold at least one number per letter.
void SetTally(std::string_view letters, std::initializer_list<int> counts) {
  State.tally = {};
  auto count = counts.begin();
  for (char letter : letters) State.tally.counts[CategoryPosition(letter)] = *count++;
}

void SetWorkedExampleTally() {
  State.tally = {};
  for (std::size_t i = 0; i < testing::kWorkedExampleLetters.size(); ++i) {
    State.tally.counts[CategoryPosition(testing::kWorkedExampleLetters[i])] =
        static_cast<std::int16_t>(testing::kWorkedExampleCounts[i]);
  }
}

const std::vector<std::string> kWorkedExampleFile =
    testing::FileLines(testing::kWorkedExampleScreen);

// Puts the total straight into State, past ComputeTraitTotals, so a case can use totals that no
// ordinary tally gives. The cast limits them to 0 to 255. The text is cut by the returned length,
// so the buffer needs no terminating zero.
std::string TraitLine(int trait, int total) {
  State.trait_totals.totals[trait] = static_cast<std::uint8_t>(total);
  char line[kReportLineCapacity];
  return {line, ComposeTraitLine(trait, line)};
}

std::string CountsLine() {
  char line[kReportLineCapacity];
  return {line, ComposeCountsLine(line)};
}

// ---- The trait table ---------------------------------------------------------

TEST(TraitTable, EveryCategoryBelongsToExactlyOneTrait) {
  // Traits are numbered from 1. Joining their members in that order and comparing with 20
  // different letters shows a letter missing, repeated or moved to another trait.
  std::string members;
  for (int trait = 1; trait <= kTraitCount; ++trait) {
    members += kTraits[trait].members;
    // Nine points per member letter: a trait of three letters has a maximum of 27, one of two 18,
    // and one of four 36.
    EXPECT_EQ(kTraits[trait].maximum, 9 * std::string_view(kTraits[trait].members).size())
        << kTraits[trait].name;
  }
  EXPECT_EQ(members, "LPITVXSBOCDRKEZFWNGA");
}

TEST(TraitTotals, SumTheMemberCountersOfTheWorkedExample) {
  SetWorkedExampleTally();
  ComputeTraitTotals();
  // Entry 0 only fills the place before trait 1. The sums follow the groups of the counts line:
  // 5+6+3 = 14, 4+4 = 8, 5+6+4+5 = 20, and so on.
  const std::uint8_t expected[] = {0, 14, 8, 20, 12, 15, 9, 12};
  for (int trait = 1; trait <= kTraitCount; ++trait) {
    EXPECT_EQ(State.trait_totals.totals[trait], expected[trait]) << kTraits[trait].name;
  }
}

TEST(TraitTotals, KeepOnlyTheLowEightBits) {
  // A question file with far too many Sociality statements: 100 + 100 + 60 = 260.
  SetTally("XSB", {100, 100, 60});
  ComputeTraitTotals();
  // 260 - 256 = 4. The line below is composed from that stored byte, so its percentage is 4 * 100
  // / 36, cut to 11.
  EXPECT_EQ(State.trait_totals.totals[3], 4);
  char line[kReportLineCapacity];
  EXPECT_EQ(std::string(line, ComposeTraitLine(3, line)),
            "            Sociality            : 4 => 11%---> Not Good!");
}

// ---- Trait lines -------------------------------------------------------------

struct TraitLineCase {
  int trait;
  int total;
  const char* line;
};

class TraitLineTest : public ::testing::TestWithParam<TraitLineCase> {};

TEST_P(TraitLineTest, ReadsExactly) {
  EXPECT_EQ(TraitLine(GetParam().trait, GetParam().total), GetParam().line);
}

// Trait1Total13, ...: the trait's number and the total.
std::string TraitLineCaseName(const ::testing::TestParamInfo<TraitLineCase>& param) {
  // GoogleTest wants names of letters, digits and underscores, unique within one instantiation, so
  // a pair of trait and total may stand only once in each list below.
  return "Trait" + std::to_string(param.param.trait) + "Total" + std::to_string(param.param.total);
}

// Totals on either side of one half. With a maximum of 27, 13 gives 48% and 14 gives 51%; with 18,
// 9 gives exactly 50%, which already counts as the upper side. Trait 5 has its verdicts the other
// way round: the low total is the good one.
INSTANTIATE_TEST_SUITE_P(
    VerdictBounds, TraitLineTest,
    ::testing::Values(
        TraitLineCase{1, 13, "            Leadership           : 13 => 48%---> Not Good!"},
        TraitLineCase{1, 14, "            Leadership           : 14 => 51%---> Good!"},
        TraitLineCase{5, 13, "            Temper Control       : 13 => 48%---> Good!"},
        TraitLineCase{5, 14, "            Temper Control       : 14 => 51%---> Not Good!"},
        TraitLineCase{2, 8, "            Living Rhythm Control: 8 => 44%---> Not Good!"},
        TraitLineCase{2, 9, "            Living Rhythm Control: 9 => 50%---> Good!"},
        TraitLineCase{6, 8, "            Obedience            : 8 => 44%---> Not Good!"},
        TraitLineCase{6, 9, "            Obedience            : 9 => 50%---> Good!"},
        TraitLineCase{3, 17, "            Sociality            : 17 => 47%---> Not Good!"},
        TraitLineCase{3, 18, "            Sociality            : 18 => 50%---> Good!"},
        TraitLineCase{4, 13, "            Adaptibilty to Work  : 13 => 48%---> Not Good!"},
        TraitLineCase{7, 14, "            Hard-working         : 14 => 51%---> Good!"}),
    TraitLineCaseName);

// Percentages are cut, not rounded: 1 of 36 is 2.8 and prints as 2. They are padded to two places
// and grow beyond that, while totals are not padded. Nothing is capped at 100: 30 of 27 gives
// 111%, and 255, the largest a byte holds, gives 944%.
INSTANTIATE_TEST_SUITE_P(
    PercentageWidths, TraitLineTest,
    ::testing::Values(
        TraitLineCase{7, 0, "            Hard-working         : 0 =>  0%---> Not Good!"},
        TraitLineCase{5, 0, "            Temper Control       : 0 =>  0%---> Good!"},
        TraitLineCase{6, 18, "            Obedience            : 18 => 100%---> Good!"},
        TraitLineCase{3, 36, "            Sociality            : 36 => 100%---> Good!"},
        TraitLineCase{3, 1, "            Sociality            : 1 =>  2%---> Not Good!"},
        TraitLineCase{1, 26, "            Leadership           : 26 => 96%---> Good!"},
        TraitLineCase{1, 30, "            Leadership           : 30 => 111%---> Good!"},
        TraitLineCase{5, 255, "            Temper Control       : 255 => 944%---> Not Good!"}),
    TraitLineCaseName);

// ---- Counts line -------------------------------------------------------------

TEST(CountsLine, SingleDigitsStandUnderTheirLetters) {
  SetWorkedExampleTally();
  const std::string line = CountsLine();
  EXPECT_EQ(line, " 5  6  3     4  4     5  6  4  5     3  5  4     6  5  4     4  5    4  4  4");
  // Must stop the test on a mismatch, because the loop indexes both lines by the same column.
  ASSERT_EQ(line.size(), kLettersLine.size());
  for (std::size_t column = 0; column < line.size(); ++column) {
    EXPECT_EQ(line[column] == ' ', kLettersLine[column] == ' ') << "column " << column + 1;
  }
}

TEST(CountsLine, LongerCountsShiftEverythingAfterThem) {
  SetWorkedExampleTally();
  // The second digit takes no space away from the gap after it, so the rest of the line moves one
  // column to the right.
  State.tally.counts[CategoryPosition('L')] = 12;
  State.tally.counts[CategoryPosition('W')] = 0;
  State.tally.counts[CategoryPosition('A')] = 90;
  EXPECT_EQ(CountsLine(),
            " 12  6  3     4  4     5  6  4  5     3  5  4     6  5  4     4  0    4  4  90");
}

TEST(CountsLine, AllZero) {
  State.tally = {};
  EXPECT_EQ(CountsLine(),
            " 0  0  0     0  0     0  0  0  0     0  0  0     0  0  0     0  0    0  0  0");
}

// ---- The report file ---------------------------------------------------------

// Each test runs in a fresh folder of its own, so names stay within 12 characters.
class SaveReportTest : public ::testing::Test {
 protected:
  // State is shared by the whole process, so the tally and the totals derived from it are set
  // afresh before each test. The totals come second, as they are computed from the tally.
  void SetUp() override {
    SetWorkedExampleTally();
    ComputeTraitTotals();
    State.write_report_file = true;
  }
  void TearDown() override { State.report_file_name.Clear(); }

  static std::string Contents(const std::string& name) {
    std::ifstream file(name, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
  }

  // In the death test's child: the failure report goes to failure.txt.
  static void SaveWithStandardOutputTo(const char* name) {
    const int fd = open(name, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // 90 is none of the exit codes the tests expect, so a failed redirection cannot pass for a
    // result of SaveReport.
    if (fd < 0 || dup2(fd, STDOUT_FILENO) < 0) _exit(90);
    SaveReport();
  }

  // Must stay declared before `folder_`, whose initialiser reads it; members are initialised in
  // order of declaration.
  testing::CurrentTempFolder current_{"report"};
  std::filesystem::path folder_ = current_.Path();
};

TEST_F(SaveReportTest, WritesTheWorkedExampleByteForByte) {
  // The mask belongs to the process and would otherwise come from whoever runs the tests. With 022
  // the expected mode is fixed: 0666 without 022 is 0644. The old mask is put back right after the
  // save.
  const mode_t previous_mask = umask(022);
  State.report_file_name.Assign("REPORT.TXT");
  SaveReport();
  umask(previous_mask);
  const std::string expected = Joined(kWorkedExampleFile);
  ASSERT_EQ(expected.size(), 976u);
  EXPECT_EQ(Contents("REPORT.TXT"), expected);
  struct stat info {};
  ASSERT_EQ(stat("REPORT.TXT", &info), 0);
  EXPECT_TRUE(S_ISREG(info.st_mode));
  EXPECT_EQ(info.st_mode & 0777, 0644u) << "0666 less the umask";
}

TEST_F(SaveReportTest, EmptiesALongerExistingFileFirst) {
  // 3000 bytes against a report of 976: without emptying, 2024 of the x's would remain at the end.
  // The temporary stream closes at the end of the statement, so the bytes are on file before
  // SaveReport runs.
  std::ofstream("REPORT.TXT", std::ios::binary) << std::string(3000, 'x');
  State.report_file_name.Assign("REPORT.TXT");
  SaveReport();
  EXPECT_EQ(Contents("REPORT.TXT"), Joined(kWorkedExampleFile));
}

TEST_F(SaveReportTest, EachCallReplacesTheLastReport) {
  State.report_file_name.Assign("REPORT.TXT");
  SaveReport();
  State.tally = {};
  // Clearing the tally does not touch the totals already stored; without this call the second
  // report would still show the old trait lines.
  ComputeTraitTotals();
  SaveReport();
  std::vector<std::string> zero_report = kWorkedExampleFile;
  for (int line = 2; line <= 8; ++line) zero_report[line] = TraitLine(line - 1, 0);
  zero_report[16] = " 0  0  0     0  0     0  0  0  0     0  0  0     0  0  0     0  0    0  0  0";
  EXPECT_EQ(Contents("REPORT.TXT"), Joined(zero_report));
}

TEST_F(SaveReportTest, EmptyNameWritesTheLinesToRedirectedStandardOutput) {
  State.report_file_name.Clear();
  // Anything still buffered for the real output would otherwise be flushed into stdout.txt later
  // and spoil the comparison.
  std::fflush(stdout);
  const int saved = dup(STDOUT_FILENO);
  const int fd = open("stdout.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  dup2(fd, STDOUT_FILENO);
  close(fd);
  SaveReport();
  // Restored before the first check on the contents, so a failure message reaches the real output
  // and not the file under test.
  dup2(saved, STDOUT_FILENO);
  close(saved);
  EXPECT_EQ(Contents("stdout.txt"), Joined(kWorkedExampleFile));
  EXPECT_EQ(std::filesystem::directory_iterator(".")->path().filename(), "stdout.txt")
      << "no other file is created";
}

using SaveReportDeathTest = SaveReportTest;

TEST_F(SaveReportDeathTest, MissingFolderEndsWithCode3AndCreatesNothing) {
  State.report_file_name.Assign("nodir/r.txt");
  EXPECT_EXIT(SaveWithStandardOutputTo("failure.txt"), ::testing::ExitedWithCode(3), "");
  // `rfind` with position 0 tries only the start of the text, so this asks whether the message
  // begins with these words.
  EXPECT_EQ(Contents("failure.txt").rfind("Runtime error 003 at 0011:", 0), 0u)
      << Contents("failure.txt");
  EXPECT_FALSE(std::filesystem::exists("nodir"));
}

TEST_F(SaveReportDeathTest, FullDiskEndsWithCode101) {
  // On Linux this device opens normally and fails each write for lack of space. The error
  // therefore carries 0012, the write, where the tests with a failing open expect 0011.
  State.report_file_name.Assign("/dev/full");
  EXPECT_EXIT(SaveWithStandardOutputTo("failure.txt"), ::testing::ExitedWithCode(101), "");
  EXPECT_EQ(Contents("failure.txt").rfind("Runtime error 101 at 0012:", 0), 0u)
      << Contents("failure.txt");
}

TEST_F(SaveReportDeathTest, FolderAsTheNameIsAccessDenied) {
  std::filesystem::create_directory("sub");
  State.report_file_name.Assign("sub");
  EXPECT_EXIT(SaveWithStandardOutputTo("failure.txt"), ::testing::ExitedWithCode(5), "");
  EXPECT_EQ(Contents("failure.txt").rfind("Runtime error 005 at 0011:", 0), 0u)
      << Contents("failure.txt");
}

TEST_F(SaveReportDeathTest, ReadOnlyFileIsAccessDeniedAndKeepsItsContents) {
  if (!testing::CanRunAsOrdinaryUser()) GTEST_SKIP() << "the superuser here cannot give up root";
  std::ofstream("OLD.TXT") << "old report\r\n";
  ASSERT_EQ(chmod("OLD.TXT", 0444), 0);
  // The superuser may write any file, so the child gives up its privileges first.
  ASSERT_EQ(chmod(".", 0755), 0);
  State.report_file_name.Assign("OLD.TXT");
  // The order matters: failure.txt is opened while the child may still create files here, and its
  // descriptor stays usable after the privileges are gone. Code 91 tells a failed change of user
  // from a failed redirection, 90.
  EXPECT_EXIT(
      {
        const int fd = open("failure.txt", O_WRONLY | O_CREAT | O_TRUNC, 0666);
        if (fd < 0 || dup2(fd, STDOUT_FILENO) < 0) _exit(90);
        if (!testing::BecomeOrdinaryUser()) _exit(91);
        SaveReport();
      },
      ::testing::ExitedWithCode(5), "");
  EXPECT_EQ(Contents("failure.txt").rfind("Runtime error 005 at 0011:", 0), 0u)
      << Contents("failure.txt");
  EXPECT_EQ(Contents("OLD.TXT"), "old report\r\n");
}

// A close that a signal interrupts still closes on Linux, whatever it returns,
// and the report written before it is in the file: no failure.
int CloseInterrupted(int fd) {
  close(fd);
  // Set after the real close, which could itself change errno.
  errno = EINTR;
  return -1;
}

// Also closes the descriptor for real, but reports an error that, unlike EINTR, must end the
// program.
int CloseFailing(int fd) {
  close(fd);
  errno = EIO;
  return -1;
}

TEST_F(SaveReportDeathTest, AnInterruptedCloseIsAClose) {
  State.report_file_name.Assign("REPORT.TXT");
  // The seam is set in the child only, so later tests keep the ordinary close. SaveReport returns
  // here, and a death test's statement must not, hence the explicit exit with 0.
  EXPECT_EXIT(
      {
        SetReportCloseSeam(&CloseInterrupted);
        SaveWithStandardOutputTo("failure.txt");
        _exit(0);
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(Contents("failure.txt"), "");
  EXPECT_EQ(Contents("REPORT.TXT"), Joined(kWorkedExampleFile));
}

TEST_F(SaveReportDeathTest, AFailedCloseStillEndsWithItsCode) {
  State.report_file_name.Assign("REPORT.TXT");
  // If the failed close were ignored, the child would go on to exit with 0 and the expected code
  // 162 would not match.
  EXPECT_EXIT(
      {
        SetReportCloseSeam(&CloseFailing);
        SaveWithStandardOutputTo("failure.txt");
        _exit(0);
      },
      ::testing::ExitedWithCode(162), "");
  EXPECT_EQ(Contents("failure.txt").rfind("Runtime error 162 at 0013:", 0), 0u)
      << Contents("failure.txt");
}

// ---- Two copies writing one report ---------------------------------------------

// Writer A stops inside its window, the file open and emptied but not yet
// written, until the test lets it go on; writer B writes meanwhile.
struct WindowPipes {
  int in_window[2] = {-1, -1};  // A says it is in the window
  int go_on[2] = {-1, -1};      // the test lets A go on
};
// Global because the seam is a plain function with no argument for it; the forked writers inherit
// the descriptors.
WindowPipes g_window;

void HoldInsideTheWindow(int) {
  const char byte = 'w';
  if (write(g_window.in_window[1], &byte, 1) != 1) _exit(92);
  // The wait ends after 10 seconds even without a byte, so a test that stopped early does not
  // leave this writer hanging.
  pollfd go_on{g_window.go_on[0], POLLIN, 0};
  poll(&go_on, 1, 10000);
}

// B says when it starts to wait for the report file (A's lock).
int g_waiting[2] = {-1, -1};

void SayWaiting() {
  const char byte = 'l';
  if (write(g_waiting[1], &byte, 1) != 1) _exit(93);
}

// A child that saves the report of `tally` and ends; A holds inside its window.
pid_t StartWriter(const Tally& tally, bool hold) {
  const pid_t pid = fork();
  // The parent returns here, with -1 if the fork failed. Below runs only the child, whose State is
  // a copy, so its tally and seams do not reach the test or the other writer.
  if (pid != 0) return pid;
  State.tally = tally;
  ComputeTraitTotals();
  if (hold) SetReportFileSeam(&HoldInsideTheWindow);
  SetReportWaitSeam(&SayWaiting);
  SaveReport();
  // Ends at once, without the exit handlers, and keeps the child from returning into the test
  // body.
  _exit(0);
}

// Until B has ended (its report written) or waits for A's lock.
void WaitForTheSecondWriter(pid_t pid) {
  for (int waited_ms = 0; waited_ms < 10000; waited_ms += 10) {
    pollfd waiting{g_waiting[0], POLLIN, 0};
    if (poll(&waiting, 1, 0) == 1) return;
    // With WNOHANG the call also returns 0 when the child is still running; `si_pid` then stays 0,
    // so it has to be compared. WNOWAIT leaves the ended child to be collected by ExitStatusOf.
    siginfo_t ended{};
    if (waitid(P_PID, static_cast<id_t>(pid), &ended, WEXITED | WNOHANG | WNOWAIT) == 0 &&
        ended.si_pid == pid) {
      return;
    }
    usleep(10 * 1000);
  }
}

int ExitStatusOf(pid_t pid) {
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  // Adding 128 keeps death by a signal apart from a normal exit: signal 9 gives 137, and no signal
  // can give 0.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The shorter report (all counts 0) is A's, so that B's longer one written into
// A's emptied file would show as A's report with B's last bytes after it.
TEST_F(SaveReportTest, TwoWritersAtOnceLeaveOneWholeReport) {
  std::ofstream("REPORT.TXT", std::ios::binary) << std::string(3000, 'x');
  State.report_file_name.Assign("REPORT.TXT");
  const Tally worked_example = State.tally;
  ASSERT_EQ(pipe(g_window.in_window), 0);
  ASSERT_EQ(pipe(g_window.go_on), 0);
  ASSERT_EQ(pipe(g_waiting), 0);
  // Forked children copy unflushed buffers, and a child that flushed its copy would print the text
  // a second time.
  std::fflush(nullptr);

  const pid_t first = StartWriter(Tally{}, true);
  pollfd in_window{g_window.in_window[0], POLLIN, 0};
  // The second writer may start only once the first has its file open and emptied; otherwise the
  // two might simply run one after the other.
  ASSERT_EQ(poll(&in_window, 1, 10000), 1) << "the first writer reached its window";
  const pid_t second = StartWriter(worked_example, false);
  WaitForTheSecondWriter(second);
  const char byte = 'g';
  // Sent only after the second writer waits or has ended, so the two saves really overlap. One
  // byte is enough to end the first writer's poll.
  ASSERT_EQ(write(g_window.go_on[1], &byte, 1), 1);
  EXPECT_EQ(ExitStatusOf(first), 0);
  EXPECT_EQ(ExitStatusOf(second), 0);
  for (int* pipe_ends : {g_window.in_window, g_window.go_on, g_waiting}) {
    close(pipe_ends[0]);
    close(pipe_ends[1]);
  }
  // Back to -1, so that no later code uses descriptor numbers that are closed and may be given out
  // again.
  g_window = {};
  g_waiting[0] = g_waiting[1] = -1;
  // The second writer waited for the first and wrote last: its report, whole.
  EXPECT_EQ(Contents("REPORT.TXT"), Joined(kWorkedExampleFile));
}

}  // namespace
}  // namespace keldra
