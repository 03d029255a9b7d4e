// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Keldra Project Team
// The trait report and the report file, end to end: the real program under a
// pseudo-terminal, its screen read back through libvterm.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/keldra_steps.h"
#include "tests/support/pty_session.h"
#include "tests/support/temp_folder.h"
#include "tests/support/worked_example.h"

namespace keldra {
namespace {

using testing::AnswerStartup;
using testing::FileLines;
using testing::kAnotherPersonPrompt;
using testing::kWorkedExampleCounts;
using testing::kWorkedExampleLetters;
using testing::kWorkedExampleScreen;
using testing::PtySession;
using testing::SessionOptions;
using testing::StartupAnswers;
using testing::Trimmed;

// ---- The worked example ------------------------------------------------------

// One letter for each of the 90 answers.
std::string WorkedExampleLetters() {
  std::string sequence;
  for (std::size_t i = 0; i < kWorkedExampleLetters.size(); ++i) {
    sequence.append(kWorkedExampleCounts[i], kWorkedExampleLetters[i]);
  }
  return sequence;
}

// Question q carries the worked example's q-th letter on choice 1 when q is odd
// and on choice 2 when q is even; the other choice is a lower-case h, which counts
// nowhere. So both keys are used, and the opposite answers give an all-zero tally.
std::string WorkedExampleQuestionFile() {
  const std::string letters = WorkedExampleLetters();
  std::string file;
  for (int statement = 1; statement <= 180; ++statement) {
    const int question = (statement + 1) / 2;
    const bool first_choice = statement % 2 == 1;
    const bool counted = first_choice == (question % 2 == 1);
    file += "Statement " + std::to_string(statement) + "\r\n";
    file += (counted ? letters[question - 1] : 'h');
    file += "\r\n";
  }
  return file;
}

std::string WorkedExampleAnswers() {
  std::string answers;
  for (int question = 1; question <= 90; ++question) answers += question % 2 == 1 ? '1' : '2';
  return answers;
}

std::string OppositeAnswers() {
  std::string answers = WorkedExampleAnswers();
  for (char& answer : answers) answer = answer == '1' ? '2' : '1';
  return answers;
}

std::vector<std::string> ZeroReportScreen() {
  std::vector<std::string> screen = kWorkedExampleScreen;
  screen[4] = "            Leadership           : 0 =>  0%---> Not Good!";
  screen[5] = "            Living Rhythm Control: 0 =>  0%---> Not Good!";
  screen[6] = "            Sociality            : 0 =>  0%---> Not Good!";
  screen[7] = "            Adaptibilty to Work  : 0 =>  0%---> Not Good!";
  screen[8] = "            Temper Control       : 0 =>  0%---> Good!";
  screen[9] = "            Obedience            : 0 =>  0%---> Not Good!";
  screen[10] = "            Hard-working         : 0 =>  0%---> Not Good!";
  screen[18] = " 0  0  0     0  0     0  0  0  0     0  0  0     0  0  0     0  0    0  0  0";
  return screen;
}

// The bytes of the file: code page 437, the rule as 0xC4, CR LF after every line.
std::string FileBytes(const std::vector<std::string>& lines) {
  const std::string rule = "\u2500";
  std::string bytes;
  for (std::string line : lines) {
    for (std::size_t at = line.find(rule); at != std::string::npos; at = line.find(rule, at)) {
      line.replace(at, rule.size(), 1, '\xC4');
    }
    bytes += line + "\r\n";
  }
  return bytes;
}

// The package's autopkgtest takes the worked example with the installed
// programs from its own copy of the question file and of the report file
// (debian/tests/worked-example/): they are the bytes the tests here build.
#ifndef KELDRA_SOURCE_DIR
#error "KELDRA_SOURCE_DIR must name the source folder that holds debian/tests"
#endif
std::string SourceFile(const std::string& path) {
  std::ifstream in(std::string(KELDRA_SOURCE_DIR) + "/" + path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(WorkedExample, TheAutopkgtestsCopiesAreTheTestsOwn) {
  EXPECT_EQ(SourceFile("debian/tests/worked-example/quendar.txt"), WorkedExampleQuestionFile());
  EXPECT_EQ(SourceFile("debian/tests/worked-example/report.txt"),
            FileBytes(FileLines(kWorkedExampleScreen)));
}

// ---- Driving the program -----------------------------------------------------

SessionOptions WorkedExampleOptions() {
  SessionOptions options;
  options.question_file = WorkedExampleQuestionFile();
  return options;
}

// The start-up dialogs: colour monitor, a report file of `name` (or none), then
// the three help pages.
void StartUp(PtySession& session, const std::string* name) {
  StartupAnswers answers;
  answers.report_file = name != nullptr;
  if (name != nullptr) answers.report_file_name = *name;
  ASSERT_TRUE(AnswerStartup(session, answers)) << session.Screen();
}

// Answers the 90 questions, half by half, and waits for the continue prompt
// under the report (or for the program to end, when saving fails).
void AnswerAll(PtySession& session, const std::string& answers) {
  ASSERT_TRUE(session.WaitForText(") ---- 1. Statement 1")) << session.Screen();
  session.Type(answers.substr(0, 45));
  ASSERT_TRUE(session.WaitForText("46) ---- 1. Statement 91")) << session.Screen();
  session.Type(answers.substr(45));
  ASSERT_TRUE(session.WaitForText("QUENDAR.TXT")) << session.Screen();
}

void ExpectRows(const PtySession& session, const std::vector<std::string>& rows, int first_row) {
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const int row = first_row + static_cast<int>(i);
    EXPECT_EQ(Trimmed(session.Row(row)), rows[i]) << "row " << row;
  }
}

void ExpectReportOnScreen(const PtySession& session, const std::vector<std::string>& screen) {
  ExpectRows(session, std::vector<std::string>(screen.begin() + 1, screen.end()), 2);
}

void FinishRun(PtySession& session) {
  session.Type("\r");
  ASSERT_TRUE(session.WaitForText(kAnotherPersonPrompt)) << session.Screen();
  session.Type("n");
  EXPECT_EQ(session.WaitForExit(), 0);
  EXPECT_TRUE(session.TerminalModesRestored());
}

std::vector<std::string> FolderEntries(const PtySession& session) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(session.Directory())) {
    names.push_back(entry.path().filename().string());
  }
  return names;
}

// ---- The screen and the file -------------------------------------------------

TEST(ReportEndToEnd, WorkedExampleOnScreenAndInTheFile) {
  PtySession session(WorkedExampleOptions());
  const std::string name = "REPORT.TXT";
  StartUp(session, &name);
  AnswerAll(session, WorkedExampleAnswers());
  ASSERT_TRUE(session.WaitForText("to continue...."));

  ExpectReportOnScreen(session, kWorkedExampleScreen);
  EXPECT_EQ(Trimmed(session.Row(1)), "");
  EXPECT_EQ(session.ReadFile(name), FileBytes(FileLines(kWorkedExampleScreen)));

  // The colour scheme's inks: headings 9, trait and ideal lines 2, counts 14,
  // closing line 13, all on PlainPaper (8, shown as black).
  struct InkAt {
    int column, row, ink;
  } const inks[] = {{30, 2, 9}, {30, 3, 9}, {13, 5, 2}, {13, 11, 2}, {30, 13, 9}, {30, 14, 9},
                    {2, 16, 9}, {1, 17, 9}, {1, 18, 9}, {2, 19, 14}, {2, 20, 2},  {3, 22, 13}};
  for (const InkAt& at : inks) {
    EXPECT_EQ(session.Colours(at.column, at.row).ink, at.ink) << at.column << "," << at.row;
    EXPECT_EQ(session.Colours(at.column, at.row).paper, 0) << at.column << "," << at.row;
  }
  EXPECT_EQ(session.Colours(40, 12).paper, 0) << "the empty rows show the cleared paper";

  FinishRun(session);
  EXPECT_EQ(session.ReadFile(name), FileBytes(FileLines(kWorkedExampleScreen)));
}

// The name is stored in code page 437 like every text; in the folder it must be
// what the person typed on a UTF-8 terminal, letters beyond ASCII included.
TEST(ReportEndToEnd, ANameBeyondAsciiIsTheNameTyped) {
  PtySession session(WorkedExampleOptions());
  const std::string name = "Größe ½⌂.txt";  // 12 characters: all are kept
  StartUp(session, &name);
  AnswerAll(session, WorkedExampleAnswers());
  ASSERT_TRUE(session.WaitForText("to continue...."));
  FinishRun(session);
  std::vector<std::string> entries = FolderEntries(session);
  std::sort(entries.begin(), entries.end());
  EXPECT_EQ(entries, (std::vector<std::string>{name, "quendar.txt"}));
  EXPECT_EQ(session.ReadFile(name), FileBytes(FileLines(kWorkedExampleScreen)));
}

// Esc empties the name typed so far, and a lone Esc is a key once its moment
// has passed: the letter typed after it starts the name afresh.
TEST(ReportEndToEnd, ALoneEscEmptiesTheNameAndTheNextKeyStartsIt) {
  PtySession session(WorkedExampleOptions());
  StartupAnswers answers;
  answers.report_file = true;
  answers.report_file_name_pieces = {"ab", "\x1b", "c"};
  ASSERT_TRUE(AnswerStartup(session, answers)) << session.Screen();
  AnswerAll(session, WorkedExampleAnswers());
  ASSERT_TRUE(session.WaitForText("to continue...."));
  FinishRun(session);
  std::vector<std::string> entries = FolderEntries(session);
  std::sort(entries.begin(), entries.end());
  EXPECT_EQ(entries, (std::vector<std::string>{"c", "quendar.txt"}));
  EXPECT_EQ(session.ReadFile("c"), FileBytes(FileLines(kWorkedExampleScreen)));
}

TEST(ReportEndToEnd, NoReportFileAskedLeavesTheFolderAlone) {
  PtySession session(WorkedExampleOptions());
  StartUp(session, nullptr);
  AnswerAll(session, WorkedExampleAnswers());
  ASSERT_TRUE(session.WaitForText("to continue...."));
  ExpectReportOnScreen(session, kWorkedExampleScreen);
  FinishRun(session);
  EXPECT_EQ(FolderEntries(session), std::vector<std::string>{"quendar.txt"});
}

TEST(ReportEndToEnd, TwoTestTakersLeaveTheSecondReportInTheFile) {
  PtySession session(WorkedExampleOptions());
  const std::string name = "two.txt";
  StartUp(session, &name);
  AnswerAll(session, WorkedExampleAnswers());
  ASSERT_TRUE(session.WaitForText("to continue...."));
  EXPECT_EQ(session.ReadFile(name), FileBytes(FileLines(kWorkedExampleScreen)));

  session.Type("\r");
  ASSERT_TRUE(session.WaitForText(kAnotherPersonPrompt)) << session.Screen();
  session.Type("y");
  AnswerAll(session, OppositeAnswers());
  ASSERT_TRUE(session.WaitForText("to continue...."));
  ExpectReportOnScreen(session, ZeroReportScreen());
  EXPECT_EQ(session.ReadFile(name), FileBytes(FileLines(ZeroReportScreen())));

  FinishRun(session);
  EXPECT_EQ(session.ReadFile(name), FileBytes(FileLines(ZeroReportScreen())));
}

// ---- Failures ----------------------------------------------------------------

struct FailureCase {
  const char* label;
  const char* name;
  bool make_folder;  // create a folder of that name first
  int status;
  const char* report;
};

class ReportFileFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(ReportFileFailure, EndsWithTheCodeUnderTheReport) {
  const FailureCase& c = GetParam();
  PtySession session(WorkedExampleOptions());
  if (c.make_folder) std::filesystem::create_directory(session.Directory() + "/" + c.name);
  const std::string name = c.name;
  StartUp(session, &name);
  AnswerAll(session, WorkedExampleAnswers());
  ASSERT_TRUE(session.WaitForText(c.report)) << session.Screen();
  EXPECT_EQ(session.WaitForExit(), c.status);
  EXPECT_TRUE(session.TerminalModesRestored());

  // The report stays complete above the failure report, which starts on row 23.
  ExpectReportOnScreen(session, kWorkedExampleScreen);
  EXPECT_EQ(session.Row(23).rfind(c.report, 0), 0u) << session.Row(23);
  EXPECT_EQ(session.Screen().find("Another person"), std::string::npos);
  if (!c.make_folder) {
    EXPECT_EQ(FolderEntries(session), std::vector<std::string>{"quendar.txt"});
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReportFileFailure,
    ::testing::Values(FailureCase{"MissingFolder", "nodir/r.txt", false, 3,
                                  "Runtime error 003 at "},
                      FailureCase{"FullDisk", "/dev/full", false, 101, "Runtime error 101 at "},
                      FailureCase{"FolderAsTheName", "sub", true, 5, "Runtime error 005 at "}),
    [](const ::testing::TestParamInfo<FailureCase>& param) { return param.param.label; });

// ---- The question file is never the report file ------------------------------

// The report may not overwrite the question file, under whatever name reaches
// it, nor create a file that the question file's letter-case lookup would find
// in its place; every other name is written as before.
struct QuestionFileGuard {
  const char* label;
  const char* question_file;  // its name on disk
  std::function<void(const std::string& folder)> arrange;
  const char* typed;
  bool refused;
  const char* written;  // refused: "", else the file that gets the report
};

// The worked example with its question file under `name`, and the folder then
// arranged by `arrange` (when given) before the program starts.
SessionOptions WorkedExampleUnder(const char* name,
                                  const std::function<void(const std::string&)>& arrange) {
  SessionOptions options = WorkedExampleOptions();
  options.prepare = [name, arrange](const std::string& folder) {
    std::filesystem::rename(folder + "/quendar.txt", folder + "/" + name);
    if (arrange) arrange(folder);
  };
  return options;
}

void PrintTo(const QuestionFileGuard& c, std::ostream* out) {
  *out << c.label;
}

class QuestionFileProtected : public ::testing::TestWithParam<QuestionFileGuard> {};

TEST_P(QuestionFileProtected, RefusedWithAccessDeniedOrWritten) {
  const QuestionFileGuard& c = GetParam();
  const SessionOptions options = WorkedExampleUnder(c.question_file, c.arrange);
  const std::string question_file = options.question_file;
  PtySession session(options);
  const std::vector<std::string> entries_before = FolderEntries(session);
  const std::string name = c.typed;
  StartUp(session, &name);
  AnswerAll(session, WorkedExampleAnswers());
  if (c.refused) {
    ASSERT_TRUE(session.WaitForText("Runtime error 005 at ")) << session.Screen();
    EXPECT_EQ(session.WaitForExit(), 5);
    EXPECT_TRUE(session.TerminalModesRestored());
    ExpectReportOnScreen(session, kWorkedExampleScreen);
    EXPECT_EQ(FolderEntries(session), entries_before) << "nothing created or removed";
  } else {
    ASSERT_TRUE(session.WaitForText("to continue....")) << session.Screen();
    EXPECT_EQ(session.ReadFile(c.written), FileBytes(FileLines(kWorkedExampleScreen)));
    FinishRun(session);
  }
  EXPECT_EQ(session.ReadFile(c.question_file), question_file) << "the question file changed";
}

void Link(const std::string& folder, const char* target, const char* name) {
  std::filesystem::create_symlink(target, folder + "/" + name);
}

INSTANTIATE_TEST_SUITE_P(
    Names, QuestionFileProtected,
    ::testing::Values(
        QuestionFileGuard{"TheSameName", "quendar.txt", nullptr, "quendar.txt", true, ""},
        QuestionFileGuard{"ASymbolicLink", "quendar.txt",
                          [](const std::string& f) { Link(f, "quendar.txt", "q.lnk"); }, "q.lnk",
                          true, ""},
        QuestionFileGuard{"AHardLink", "quendar.txt",
                          [](const std::string& f) {
                            std::filesystem::create_hard_link(f + "/quendar.txt", f + "/q.txt");
                          },
                          "q.txt", true, ""},
        // Found by the letter-case lookup: the typed name would shadow it.
        QuestionFileGuard{"ShadowingTheUpperCaseName", "QUENDAR.TXT", nullptr, "quendar.txt", true,
                          ""},
        QuestionFileGuard{"ShadowingThroughADanglingLink", "QUENDAR.TXT",
                          [](const std::string& f) { Link(f, "./quendar.txt", "d.lnk"); }, "d.lnk",
                          true, ""},
        QuestionFileGuard{"ShadowingByAnEarlierCase", "quendaR.txt", nullptr, "QUENDAR.TXT", true,
                          ""},
        // The exact name is still found first; a later case, another folder.
        QuestionFileGuard{"UpperCaseBesideTheExactName", "quendar.txt", nullptr, "QUENDAR.TXT",
                          false, "QUENDAR.TXT"},
        QuestionFileGuard{"ALaterCaseThanTheOneFound", "QUENDAR.TXT", nullptr, "Quendar.txt", false,
                          "Quendar.txt"},
        QuestionFileGuard{"TheSameNameInAnotherFolder", "QUENDAR.TXT",
                          [](const std::string& f) {
                            std::filesystem::create_directory(f + "/s");
                            Link(f, "s/quendar.txt", "s.lnk");
                          },
                          "s.lnk", false, "s/quendar.txt"},
        QuestionFileGuard{"AnOrdinaryLinkIsFollowed", "quendar.txt",
                          [](const std::string& f) { Link(f, "out.txt", "o.lnk"); }, "o.lnk", false,
                          "out.txt"}),
    [](const ::testing::TestParamInfo<QuestionFileGuard>& param) { return param.param.label; });

// The question file replaced while the test runs, as an editor saves (a copy
// moved over the name) or as someone renames: the report is told from what the
// question file's name leads to when the report is opened, not only from the
// file that was loaded.
struct ReplacedQuestionFile {
  const char* label;
  const char* question_file;                               // its name on disk at the start
  std::function<void(const std::string& folder)> arrange;  // before the start
  std::function<void(const std::string& folder)> replace;  // once it is loaded
  const char* typed;
  bool refused;
  const char* now_named;  // the question file's name after the replacement
};

void PrintTo(const ReplacedQuestionFile& c, std::ostream* out) {
  *out << c.label;
}

class QuestionFileReplaced : public ::testing::TestWithParam<ReplacedQuestionFile> {};

TEST_P(QuestionFileReplaced, IsNeverTheReport) {
  const ReplacedQuestionFile& c = GetParam();
  const SessionOptions options = WorkedExampleUnder(c.question_file, c.arrange);
  const std::string question_file = options.question_file;
  PtySession session(options);
  const std::string name = c.typed;
  StartUp(session, &name);
  c.replace(session.Directory());
  AnswerAll(session, WorkedExampleAnswers());
  if (c.refused) {
    ASSERT_TRUE(session.WaitForText("Runtime error 005 at ")) << session.Screen();
    EXPECT_EQ(session.WaitForExit(), 5);
    EXPECT_TRUE(session.TerminalModesRestored());
  } else {
    ASSERT_TRUE(session.WaitForText("to continue....")) << session.Screen();
    EXPECT_EQ(session.ReadFile(c.typed), FileBytes(FileLines(kWorkedExampleScreen)));
    FinishRun(session);
  }
  EXPECT_EQ(session.ReadFile(c.now_named), question_file) << "the question file changed";
}

// cp NAME new && mv new NAME, as many editors save.
void SaveAsEditorsDo(const std::string& folder, const char* name) {
  std::filesystem::copy_file(folder + "/" + name, folder + "/new");
  std::filesystem::rename(folder + "/new", folder + "/" + name);
}

INSTANTIATE_TEST_SUITE_P(
    Replacements, QuestionFileReplaced,
    ::testing::Values(
        ReplacedQuestionFile{"CopiedOverItsName", "quendar.txt", nullptr,
                             [](const std::string& f) { SaveAsEditorsDo(f, "quendar.txt"); },
                             "quendar.txt", true, "quendar.txt"},
        ReplacedQuestionFile{"CopiedOverTheNameALinkLeadsTo", "quendar.txt",
                             [](const std::string& f) { Link(f, "quendar.txt", "q.lnk"); },
                             [](const std::string& f) { SaveAsEditorsDo(f, "quendar.txt"); },
                             "q.lnk", true, "quendar.txt"},
        // The loaded QUENDAR.TXT gone, a copy under another case is what the
        // lookup finds now.
        ReplacedQuestionFile{"TakenOverByAnotherCase", "QUENDAR.TXT", nullptr,
                             [](const std::string& f) {
                               std::filesystem::copy_file(f + "/QUENDAR.TXT", f + "/Quendar.txt");
                               std::filesystem::remove(f + "/QUENDAR.TXT");
                             },
                             "Quendar.txt", true, "Quendar.txt"},
        // A copy the lookup passes over (the exact name is still there) is no
        // question file, and takes the report.
        ReplacedQuestionFile{"ACopyTheLookupPassesOver", "quendar.txt", nullptr,
                             [](const std::string& f) {
                               std::filesystem::copy_file(f + "/quendar.txt", f + "/QUENDAR.TXT");
                             },
                             "QUENDAR.TXT", false, "quendar.txt"}),
    [](const ::testing::TestParamInfo<ReplacedQuestionFile>& param) { return param.param.label; });

// ---- The question file re-saved on a fresh ext4 --------------------------------

// On a fresh ext4 a file created just after another was deleted is given the
// deleted one's inode number: re-saving the question file by a rename frees its
// inode, and the report file created afterwards took it, which made the report
// look like the question file. The file system is an image of its own, mounted
// over the session's folder in a mount namespace of this test process only, so
// that it is gone with the process however the test ends.
class FreshExt4 {
 public:
  // Why it cannot be had here; empty when it can.
  std::string Missing() const { return missing_; }

  FreshExt4() {
    if (geteuid() != 0) {
      missing_ = "a loop-mounted file system needs the superuser";
      return;
    }
    if (std::system("command -v mkfs.ext4 >/dev/null 2>&1") != 0) {
      missing_ = "mkfs.ext4 (e2fsprogs) is missing";
      return;
    }
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
      missing_ = std::string("no mount namespace of its own: ") + std::strerror(errno);
      return;
    }
    image_ = (images_.Path() / "fs.img").string();
    if (truncate(image_.c_str(), 0) != 0) std::ofstream(image_).close();
    if (truncate(image_.c_str(), 16 << 20) != 0 ||
        std::system(("mkfs.ext4 -q -F '" + image_ + "' >/dev/null 2>&1").c_str()) != 0) {
      missing_ = "mkfs.ext4 failed";
    }
  }
  ~FreshExt4() { Unmount(); }
  FreshExt4(const FreshExt4&) = delete;
  FreshExt4& operator=(const FreshExt4&) = delete;

  // Mounts the file system over `folder`, with `question_file` as its quendar.txt.
  bool MountOver(const std::string& folder, const std::string& question_file) {
    const std::string command = "mount -o loop '" + image_ + "' '" + folder + "' 2>&1";
    if (std::system(command.c_str()) != 0) return false;
    mounted_ = folder;
    std::ofstream(folder + "/quendar.txt", std::ios::binary) << question_file;
    return true;
  }

  void Unmount() {
    if (mounted_.empty()) return;
    umount2(mounted_.c_str(), MNT_DETACH);  // a loop mount frees its device with it
    mounted_.clear();
  }

 private:
  testing::TempFolder images_{"ext4"};
  std::string image_;
  std::string mounted_;
  std::string missing_;
};

TEST(ReportEndToEnd, TheQuestionFileResavedOnAFreshExt4LeavesTheReportWhole) {
  FreshExt4 file_system;
  if (!file_system.Missing().empty()) GTEST_SKIP() << file_system.Missing();
  SessionOptions options = WorkedExampleOptions();
  const std::string question_file = options.question_file;
  bool mounted = false;
  options.prepare = [&](const std::string& folder) {
    mounted = file_system.MountOver(folder, question_file);
  };
  PtySession session(options);
  // Unmounted before the session takes its folder away, on every way out.
  struct UnmountFirst {
    FreshExt4& file_system;
    ~UnmountFirst() { file_system.Unmount(); }
  } unmount_first{file_system};
  ASSERT_TRUE(mounted) << "mount -o loop failed";
  const std::string name = "report.txt";
  StartUp(session, &name);
  SaveAsEditorsDo(session.Directory(), "quendar.txt");
  AnswerAll(session, WorkedExampleAnswers());
  ASSERT_TRUE(session.WaitForText("to continue....")) << session.Screen();
  EXPECT_EQ(session.ReadFile("report.txt"), FileBytes(FileLines(kWorkedExampleScreen)));
  EXPECT_EQ(session.ReadFile("quendar.txt"), question_file);
  FinishRun(session);
}

// A write the operating system refuses by signal (a pipe nobody reads, the
// file-size limit) fails like any other write: the failure report and its code,
// never a death by the signal with the terminal left raw.
TEST(ReportEndToEnd, AFileAtTheSizeLimitFailsLikeAFullDisk) {
  SessionOptions options = WorkedExampleOptions();
  options.file_size_limit = 0;
  PtySession session(options);
  const std::string name = "r.txt";
  StartUp(session, &name);
  AnswerAll(session, WorkedExampleAnswers());
  ASSERT_TRUE(session.WaitForText("Runtime error 101 at ")) << session.Screen();
  EXPECT_EQ(session.WaitForExit(), 101);
  EXPECT_TRUE(session.TerminalModesRestored());
  EXPECT_EQ(session.ReadFile("r.txt").size(), 0u);
}

TEST(ReportEndToEnd, EmptyNameIntoAPipeNobodyReadsEndsWithTheFailureCode) {
  SessionOptions options = WorkedExampleOptions();
  options.stdout_to_closed_pipe = true;
  PtySession session(options);
  const std::string name;
  StartUp(session, &name);
  AnswerAll(session, WorkedExampleAnswers());
  EXPECT_EQ(session.WaitForExit(), 160);
  EXPECT_TRUE(session.TerminalModesRestored());
  ExpectReportOnScreen(session, kWorkedExampleScreen);
}

// ---- An empty name: standard output ------------------------------------------

TEST(ReportEndToEnd, EmptyNameWritesTheLinesToRedirectedStandardOutput) {
  SessionOptions options = WorkedExampleOptions();
  options.stdout_file = "out.txt";
  PtySession session(options);
  const std::string name;
  StartUp(session, &name);
  AnswerAll(session, WorkedExampleAnswers());
  ASSERT_TRUE(session.WaitForText("to continue...."));
  ExpectReportOnScreen(session, kWorkedExampleScreen);
  FinishRun(session);
  EXPECT_EQ(session.ReadFile("out.txt"), FileBytes(FileLines(kWorkedExampleScreen)));
}

TEST(ReportEndToEnd, EmptyNameOnTheTerminalScrollsTheLinesBelowTheReport) {
  PtySession session(WorkedExampleOptions());
  const std::string name;
  StartUp(session, &name);
  AnswerAll(session, WorkedExampleAnswers());
  ASSERT_TRUE(session.WaitForText("to continue...."));
  ASSERT_EQ(session.Screen().find("\uFFFD"), std::string::npos)
      << "the lines reached the terminal as raw code page 437, past the console:\n"
      << session.Screen();

  // The 18 lines start on row 23; the last of them ends on row 25, so the screen
  // has scrolled 16 rows: report rows 17 to 22 stand on rows 1 to 6, the lines on
  // rows 7 to 24, and the continue prompt is written over row 24 from column 4.
  std::vector<std::string> expected(kWorkedExampleScreen.begin() + 16, kWorkedExampleScreen.end());
  const std::vector<std::string> lines = FileLines(kWorkedExampleScreen);
  expected.insert(expected.end(), lines.begin(), lines.end() - 1);
  ExpectRows(session, expected, 1);
  const std::string ideal = lines.back();
  EXPECT_EQ(Trimmed(session.Row(24)),
            ideal.substr(0, 3) + "Press [\u25C4\u2500\u2518] to continue...." + ideal.substr(30));
  FinishRun(session);
  EXPECT_EQ(FolderEntries(session), std::vector<std::string>{"quendar.txt"});
}

}  // namespace
}  // namespace keldra
