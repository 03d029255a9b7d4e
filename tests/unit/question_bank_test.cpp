// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Keldra Project Team
// The question file's reading rules, byte by byte, and the failures that end the
// load. Every case runs in a fresh folder that the test process moves into.
#include "engine/question_bank.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/question_load.h"
#include "engine/failure.h"
#include "engine/program_state.h"
#include "engine/tally.h"
#include "tests/support/privileges.h"
#include "tests/support/reference_reading.h"

namespace keldra {
namespace {

constexpr char kCR = '\r';
constexpr char kLF = '\n';
constexpr char kEOT = '\x1A';

// ---------------------------------------------------------------------------
// Fixture: a temporary current folder
// ---------------------------------------------------------------------------

class InTempFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    // Under $TMPDIR, where the test build keeps what an interrupted test leaves.
    const char* root = std::getenv("TMPDIR");
    std::string pattern =
        std::string(root != nullptr && root[0] != '\0' ? root : "/tmp") + "/keldra-bank-XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
    saved_cwd_ = open(".", O_RDONLY | O_DIRECTORY);
    ASSERT_GE(saved_cwd_, 0);
    ASSERT_EQ(chdir(folder_.c_str()), 0);
    death_test_style_ = GTEST_FLAG_GET(death_test_style);
    // The child of a "fast" death test shares this folder, so it can leave its
    // standard output in a file for the parent to read.
    GTEST_FLAG_SET(death_test_style, "fast");
  }
  void TearDown() override {
    GTEST_FLAG_SET(death_test_style, death_test_style_);
    EXPECT_EQ(fchdir(saved_cwd_), 0);
    close(saved_cwd_);
    std::error_code ignored;
    std::filesystem::permissions(folder_, std::filesystem::perms::owner_all, ignored);
    std::filesystem::remove_all(folder_, ignored);
  }

  static void WriteFile(const std::string& name, const std::string& bytes) {
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << name;
  }
  static std::string ReadFile(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  std::string folder_;

 private:
  int saved_cwd_ = -1;
  std::string death_test_style_;
};

// ---------------------------------------------------------------------------
// Building question files
// ---------------------------------------------------------------------------

std::string TextOf(int index) {
  std::string text = "Statement " + std::to_string(index);
  return text;
}
char CategoryOf(int index) {
  return kCategoryLetters[(index - 1) % kCategoryCount];
}

// The 360 lines of a well-formed file, without line ends.
std::vector<std::string> GoodLines() {
  std::vector<std::string> lines;
  for (int i = 1; i <= kStatementCount; ++i) {
    lines.push_back(TextOf(i));
    lines.push_back(std::string(1, CategoryOf(i)));
  }
  return lines;
}

std::string Join(const std::vector<std::string>& lines, const std::string& line_end) {
  std::string bytes;
  for (const std::string& line : lines) bytes += line + line_end;
  return bytes;
}

std::string GoodFile() {
  return Join(GoodLines(), "\r\n");
}

std::string Text(int index) {
  return std::string(State.question_bank.texts[index].View());
}
int Category(int index) {
  return State.question_bank.categories[index];
}

// Fills the bank with something no file gives, so a load that skips a slot shows.
void SpoilBank() {
  for (int i = 1; i <= kStatementCount; ++i) {
    State.question_bank.texts[i].Assign("stale");
    State.question_bank.categories[i] = '?';
  }
}

// ---------------------------------------------------------------------------
// The reading rules
// ---------------------------------------------------------------------------

struct Expected {
  int index;
  std::string text;
  int category;
};

struct ReadingCase {
  const char* name;
  std::string bytes;
  std::vector<Expected> expected;
  int empty_from = kStatementCount + 1;  // statements from here on: empty text, category 26
};

void PrintTo(const ReadingCase& c, std::ostream* out) {
  *out << c.name;
}

std::vector<ReadingCase> ReadingCases() {
  std::vector<ReadingCase> cases;
  std::vector<Expected> good;
  for (int i : {1, 2, 90, 179, 180}) good.push_back({i, TextOf(i), CategoryOf(i)});
  cases.push_back({"CrLf", GoodFile(), good});
  cases.push_back({"CrOnly", Join(GoodLines(), "\r"), good});
  cases.push_back({"LastLineWithoutLineEnd", GoodFile().substr(0, GoodFile().size() - 2), good});
  cases.push_back({"MoreLinesAfter360AreNeverRead", GoodFile() + "Extra\r\nQ\r\n" + "tail", good});
  cases.push_back({"EndOfTextAfterLine360", GoodFile() + kEOT, good});

  {
    // With LF alone there is no line end: the file is one line, its first 60
    // bytes the first text, LF bytes and all.
    const std::string bytes = Join(GoodLines(), "\n");
    cases.push_back({"LfOnlyIsOneLine", bytes, {{1, bytes.substr(0, 60), kEOT}}, 2});
    cases.push_back(
        {"ShortLfOnlyFileIsTheFirstText", "ab\nG\ncd\nL\n", {{1, "ab\nG\ncd\nL\n", 26}}, 2});
  }
  {
    auto lines = GoodLines();
    lines[2] = "ab" + std::string(1, kEOT) + "cd";  // the text of statement 2
    // The 26 ends the text and the skip; it becomes the category, the next skip
    // passes "cd", and every later statement is read one line late.
    cases.push_back({"EndOfTextInsideAText",
                     Join(lines, "\r\n"),
                     {{1, TextOf(1), 'G'}, {2, "ab", 26}, {3, "L", 'S'}, {4, "I", 'S'}},
                     kStatementCount + 1});
  }
  {
    auto lines = GoodLines();
    lines[1] = "";  // the category line of statement 1
    // The category is the CR; the skip after it passes the LF and all of line 3.
    cases.push_back({"EmptyCategoryLineShiftsOneLineLate",
                     Join(lines, "\r\n"),
                     {{1, TextOf(1), kCR}, {2, "L", 'S'}, {3, "I", 'S'}, {180, "W", 26}}});
  }
  {
    auto lines = GoodLines();
    lines[0] = std::string(60, 'x') + "123456789012345";
    cases.push_back({"TextLineOf75Characters",
                     Join(lines, "\r\n"),
                     {{1, std::string(60, 'x'), 'G'}, {2, TextOf(2), 'L'}}});
  }
  {
    auto lines = GoodLines();
    lines[0] = "";
    lines[3] = "g";
    lines[5] = "Gxyz";
    lines[7] = "\xFF";
    cases.push_back(
        {"CategoriesStoredAsRead",
         Join(lines, "\r\n"),
         {{1, "", 'G'}, {2, TextOf(2), 'g'}, {3, TextOf(3), 'G'}, {4, TextOf(4), 0xFF}}});
  }
  {
    auto lines = GoodLines();
    lines.resize(200);
    cases.push_back({"ShortFileOf200Lines",
                     Join(lines, "\r\n"),
                     {{1, TextOf(1), 'G'}, {100, TextOf(100), 'W'}},
                     101});
  }
  cases.push_back({"EmptyFile", "", {}, 1});
  // ReadChar takes a 26 like any byte, so a leading one is only the first category
  // and the file goes on one line late.
  cases.push_back({"EndOfTextFirst",
                   std::string(1, kEOT) + GoodFile(),
                   {{1, "", 26}, {2, "G", 'S'}, {180, "F", 'S'}}});
  {
    // A 26 right after a CR is not passed by the skip: it is the category.
    std::string bytes = TextOf(1) + "\r" + kEOT + "G\r\n";
    cases.push_back({"EndOfTextRightAfterCr", bytes, {{1, TextOf(1), 26}}, 2});
  }
  {
    // Only an LF directly after the CR belongs to the line end: CR CR is two.
    std::string bytes = "one\r\rG\r\ntwo\r\nL\r\n";
    cases.push_back({"CrCrEndsTwoLines", bytes, {{1, "one", kCR}, {2, "two", 'L'}}, 3});
  }
  for (int length : {4094, 4095, 4096}) {
    // The first line ends just around the read buffer's edge, so its CR LF may
    // be split between two reads.
    auto lines = GoodLines();
    lines[0] = std::string(static_cast<std::size_t>(length), 'y');
    cases.push_back(
        {length == 4094   ? "LineEndBeforeBufferEdge"
         : length == 4095 ? "LineEndSplitAtBufferEdge"
                          : "LineEndAfterBufferEdge",
         Join(lines, "\r\n"),
         {{1, std::string(60, 'y'), 'G'}, {2, TextOf(2), 'L'}, {180, TextOf(180), 'W'}}});
  }
  return cases;
}

class ReadingRules : public InTempFolder, public ::testing::WithParamInterface<ReadingCase> {};

TEST_P(ReadingRules, LoadsTheExpectedStatements) {
  const ReadingCase& c = GetParam();
  WriteFile(kQuestionFileName, c.bytes);
  SpoilBank();
  LoadQuestionBank();
  for (const Expected& e : c.expected) {
    EXPECT_EQ(Text(e.index), e.text) << "text " << e.index;
    EXPECT_EQ(Category(e.index), e.category) << "category " << e.index;
  }
  for (int i = c.empty_from; i <= kStatementCount; ++i) {
    EXPECT_EQ(Text(i), "") << "text " << i;
    EXPECT_EQ(Category(i), 26) << "category " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(QuestionFile, ReadingRules, ::testing::ValuesIn(ReadingCases()),
                         [](const ::testing::TestParamInfo<ReadingCase>& param_info) {
                           return std::string(param_info.param.name);
                         });

class LoadQuestionBankTest : public InTempFolder {};

TEST_F(LoadQuestionBankTest, WellFormedFileFillsEveryStatement) {
  WriteFile(kQuestionFileName, GoodFile());
  SpoilBank();
  LoadQuestionBank();
  for (int i = 1; i <= kStatementCount; ++i) {
    EXPECT_EQ(Text(i), TextOf(i)) << i;
    EXPECT_EQ(Category(i), CategoryOf(i)) << i;
  }
}

// A first line just under the bound is long, not endless: the file loads.
TEST_F(LoadQuestionBankTest, ALongLineUnderTheBoundIsRead) {
  std::string file = GoodFile();
  file.insert(0, std::string(kMostBytesRead - 2 * kStatementCount * 64, 'x'));
  WriteFile(kQuestionFileName, file);
  LoadQuestionBank();
  EXPECT_EQ(Text(1), std::string(60, 'x'));
  EXPECT_EQ(Category(2), CategoryOf(2));
}

// The loaded file stays open for the run: deleted or replaced (an editor's save
// by rename), its identity is still taken, so no file created afterwards can be
// given it and be taken for the question file.
TEST_F(LoadQuestionBankTest, HoldsTheFileSoItsIdentityStaysItsOwn) {
  WriteFile(kQuestionFileName, GoodFile());
  LoadQuestionBank();
  ASSERT_GE(State.question_file.held, 0);
  ASSERT_TRUE(State.question_file.file.known);
  ASSERT_EQ(unlink(kQuestionFileName), 0);
  struct stat held {};
  ASSERT_EQ(fstat(State.question_file.held, &held), 0);
  EXPECT_EQ(held.st_nlink, 0u) << "deleted, yet still in use";
  EXPECT_EQ(held.st_ino, State.question_file.file.inode);
  EXPECT_EQ(static_cast<std::uint64_t>(held.st_dev), State.question_file.file.device);
  close(State.question_file.held);
  State.question_file = {};
}

TEST_F(LoadQuestionBankTest, EveryByteButCrAnd26IsStoredUnchanged) {
  std::string all;
  for (int b = 0; b < 256; ++b) {
    if (b != 13 && b != 26) all += static_cast<char>(b);
  }
  auto lines = GoodLines();
  std::vector<std::string> chunks;
  for (std::size_t at = 0; at < all.size(); at += 60) chunks.push_back(all.substr(at, 60));
  for (std::size_t k = 0; k < chunks.size(); ++k) lines[2 * k] = chunks[k];
  WriteFile(kQuestionFileName, Join(lines, "\r\n"));
  LoadQuestionBank();
  std::string stored;
  for (std::size_t k = 0; k < chunks.size(); ++k) {
    EXPECT_EQ(Text(static_cast<int>(k) + 1), chunks[k]) << "text " << k + 1;
    stored += Text(static_cast<int>(k) + 1);
    EXPECT_EQ(Category(static_cast<int>(k) + 1), CategoryOf(static_cast<int>(k) + 1));
  }
  EXPECT_EQ(stored, all);
}

TEST_F(LoadQuestionBankTest, PutsTheRunStateIntoItsStartingCondition) {
  WriteFile(kQuestionFileName, GoodFile());
  for (auto& count : State.tally.counts) count = 7;
  State.credit_line.Assign("left over");
  State.write_report_file = true;
  LoadQuestionBank();
  for (int i = 1; i <= kCategoryCount; ++i) EXPECT_EQ(State.tally.counts[i], 0) << i;
  EXPECT_EQ(State.credit_line.length, 0);
  EXPECT_FALSE(State.write_report_file);
}

TEST_F(LoadQuestionBankTest, ClosesTheFile) {
  WriteFile(kQuestionFileName, GoodFile());
  const int lowest_before = open("/dev/null", O_RDONLY);
  close(lowest_before);
  LoadQuestionBank();
  const int lowest_after = open("/dev/null", O_RDONLY);
  close(lowest_after);
  EXPECT_EQ(lowest_after, lowest_before);
}

// ---------------------------------------------------------------------------
// The reading steps on their own
// ---------------------------------------------------------------------------

// A pipe that holds exactly the bytes given and then nothing, without reaching
// its end: a step that looks one byte too far gets EAGAIN instead of waiting.
class PipeFile : public ::testing::Test {
 protected:
  void Feed(const std::string& bytes) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    ASSERT_EQ(fcntl(ends[0], F_SETFL, O_NONBLOCK), 0);
    ASSERT_EQ(write(ends[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    file_.fd = ends[0];
    writer_ = ends[1];
  }
  void TearDown() override {
    close(file_.fd);
    close(writer_);
  }
  QuestionFile file_;
  int writer_ = -1;
};

TEST_F(PipeFile, ReadTextAtItsLimitDoesNotLookFurther) {
  Feed("abc");
  char out[8];
  EXPECT_EQ(ReadText(file_, 3, out), 3u);
  EXPECT_EQ(std::string(out, 3), "abc");
  EXPECT_EQ(file_.error, 0);
}

TEST_F(PipeFile, ReadCharDoesNotLookFurther) {
  Feed("\r");
  EXPECT_EQ(ReadChar(file_), '\r');
  EXPECT_EQ(file_.error, 0);
}

TEST_F(PipeFile, AFailedReadEndsAllReading) {
  Feed("");
  char out[8];
  EXPECT_EQ(ReadText(file_, 8, out), 0u);
  EXPECT_EQ(file_.error, EAGAIN);
  ASSERT_EQ(write(writer_, "abc\r\n", 5), 5);
  EXPECT_EQ(ReadChar(file_), 26);
  SkipLine(file_);
  EXPECT_EQ(ReadText(file_, 8, out), 0u);
  EXPECT_EQ(file_.error, EAGAIN);
}

// ---------------------------------------------------------------------------
// Failures end the program with the report
// ---------------------------------------------------------------------------

class LoadFailure : public InTempFolder {
 protected:
  // Runs the load with standard output sent to a file in the current folder.
  static void LoadWithOutputCaptured() {
    const int out = open("stdout.bin", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0 || dup2(out, STDOUT_FILENO) < 0) _exit(99);
    close(out);
    LoadQuestionBank();
    _exit(98);  // the load returned although it should have ended the program
  }
  // The report of `code` at `site` with the line left open: the line is the
  // source line of the check and moves with the code.
  static std::regex ReportPattern(const char* code, const char* site) {
    return std::regex(std::string("Runtime error ") + code + " at " + site + ":[0-9A-F]{4}\\.\r\n");
  }
  std::string CapturedOutput() const { return ReadFile(folder_ + "/stdout.bin"); }
};

TEST_F(LoadFailure, MissingFileEndsWithCode2) {
  EXPECT_EXIT(LoadWithOutputCaptured(), ::testing::ExitedWithCode(2), "");
  const std::string output = CapturedOutput();
  EXPECT_EQ(output.size(), 33u) << output;
  EXPECT_TRUE(std::regex_match(output, ReportPattern("002", "0001"))) << "got: " << output;
  EXPECT_FALSE(std::filesystem::exists("quendar.txt"));
}

TEST_F(LoadFailure, ADirectoryNamedLikeTheFileIsAccessDeniedOnRead) {
  ASSERT_EQ(mkdir(kQuestionFileName, 0755), 0);
  EXPECT_EXIT(LoadWithOutputCaptured(), ::testing::ExitedWithCode(5), "");
  const std::string output = CapturedOutput();
  EXPECT_TRUE(std::regex_match(output, ReportPattern("005", "0002"))) << "got: " << output;
}

TEST_F(LoadFailure, UnreadableFileIsAccessDeniedOnOpen) {
  if (!testing::CanRunAsOrdinaryUser()) GTEST_SKIP() << "the superuser here cannot give up root";
  WriteFile(kQuestionFileName, GoodFile());
  ASSERT_EQ(chmod(kQuestionFileName, 0), 0);
  if (geteuid() == 0) {
    // Root reads any file: the child gives up root for an ordinary user first,
    // which needs to reach the folder and write the output file in it.
    ASSERT_EQ(chmod(folder_.c_str(), 0777), 0);
    EXPECT_EXIT(
        {
          if (!testing::BecomeOrdinaryUser()) _exit(97);
          LoadWithOutputCaptured();
        },
        ::testing::ExitedWithCode(5), "");
  } else {
    EXPECT_EXIT(LoadWithOutputCaptured(), ::testing::ExitedWithCode(5), "");
  }
  const std::string output = CapturedOutput();
  EXPECT_TRUE(std::regex_match(output, ReportPattern("005", "0001"))) << "got: " << output;
}

// Lines that never end (a device that never gives a CR) are read only as far as
// no real question file goes, then fail as a read that cannot be done; a file
// just under the bound whose one line ends at last is read as usual.
TEST_F(LoadFailure, LinesThatNeverEndFailAsAnUnreadableFile) {
  std::filesystem::create_symlink("/dev/zero", kQuestionFileName);
  EXPECT_EXIT(LoadWithOutputCaptured(), ::testing::ExitedWithCode(162), "");
  const std::string output = CapturedOutput();
  EXPECT_TRUE(std::regex_match(output, ReportPattern("162", "0002"))) << "got: " << output;
}

TEST_F(LoadFailure, TheLocationIsTheSameFromRunToRun) {
  EXPECT_EXIT(LoadWithOutputCaptured(), ::testing::ExitedWithCode(2), "");
  const std::string first = CapturedOutput();
  EXPECT_EXIT(LoadWithOutputCaptured(), ::testing::ExitedWithCode(2), "");
  EXPECT_EQ(CapturedOutput(), first);
}

// ---------------------------------------------------------------------------
// Random files, against the reference reading
// ---------------------------------------------------------------------------

// Any bytes at all. Each file has its own mix, from nearly no line ends to nearly
// only line ends, so both long lines and the buffer's edges are crossed often;
// every third one has the odd 26 too.
std::string AnyBytesFile(std::mt19937& random, int round) {
  const double cr_share = std::uniform_real_distribution<double>(0.0005, 0.3)(random);
  const double lf_share = std::uniform_real_distribution<double>(0.0, 0.3)(random);
  const double end_share = round % 3 == 0 ? 0.0005 : 0.0;
  const std::size_t length = std::uniform_int_distribution<std::size_t>(0, 24000)(random);
  std::uniform_real_distribution<double> pick(0.0, 1.0);
  std::uniform_int_distribution<int> any_byte(0, 255);
  std::string bytes;
  bytes.reserve(length);
  while (bytes.size() < length) {
    const double p = pick(random);
    if (p < cr_share) {
      bytes += kCR;
    } else if (p < cr_share + lf_share) {
      bytes += kLF;
    } else if (p < cr_share + lf_share + end_share) {
      bytes += kEOT;
    } else {
      bytes += static_cast<char>(any_byte(random));
    }
  }
  return bytes;
}

// Files shaped like question files, a text line and a category line in turn, with
// the odd fault a hand-edited file has: lines of every length (some past the
// buffer), CR alone, LF alone, CR CR, a missing line end, a 26 in a text, a
// category or right after a CR, and lines cut short. Most statements are read in
// one look from the buffer; the faults and the buffer's edges send the rest, from
// wherever they fall, through the steps one at a time.
std::string LineShapedFile(std::mt19937& random, int /*round*/) {
  std::uniform_int_distribution<int> percent(0, 99);
  std::uniform_int_distribution<int> any_byte(0, 255);
  auto some_bytes = [&](std::size_t count) {
    std::string bytes;
    while (bytes.size() < count) {
      const char byte = static_cast<char>(any_byte(random));
      if (byte != kCR && byte != kEOT) bytes += byte;
    }
    return bytes;
  };
  auto line_end = [&]() -> std::string {
    const int p = percent(random);
    if (p < 85) return "\r\n";
    if (p < 89) return "\r";
    if (p < 92) return "\n";
    if (p < 94) return "\r\r\n";
    if (p < 96) return std::string("\r") + kEOT;
    if (p < 98) return "";
    return std::string(1, kEOT) + "\r\n";
  };
  std::string bytes;
  const int statements = std::uniform_int_distribution<int>(150, 200)(random);
  for (int i = 0; i < statements; ++i) {
    const int p = percent(random);
    std::size_t length = std::uniform_int_distribution<std::size_t>(0, 58)(random);
    if (p < 10) length = std::uniform_int_distribution<std::size_t>(59, 130)(random);
    if (p == 10) length = std::uniform_int_distribution<std::size_t>(4000, 9000)(random);
    std::string text = some_bytes(length);
    if (p == 11 && !text.empty()) text[text.size() / 2] = kEOT;
    bytes += text + line_end();
    std::string category = some_bytes(percent(random) < 90 ? 1 : percent(random) % 4);
    if (percent(random) == 0) category = std::string(1, kEOT);
    bytes += category + line_end();
  }
  return bytes;
}

struct RandomFileCase {
  const char* name;
  std::uint32_t seed;
  int rounds;
  std::string (*make)(std::mt19937& random, int round);
};

const RandomFileCase kRandomFileCases[] = {
    {"AnyBytes", 20240611, 300, AnyBytesFile},
    {"LineShaped", 20260412, 400, LineShapedFile},
};

void PrintTo(const RandomFileCase& c, std::ostream* out) { *out << c.name; }

class RandomFiles : public InTempFolder, public ::testing::WithParamInterface<RandomFileCase> {};

TEST_P(RandomFiles, LoadAllStatementsAsTheRulesSay) {
  const RandomFileCase& files = GetParam();
  std::mt19937 random(files.seed);
  for (int round = 0; round < files.rounds; ++round) {
    const std::string bytes = files.make(random, round);
    WriteFile(kQuestionFileName, bytes);
    SpoilBank();
    LoadQuestionBank();
    const testing::ReferenceBank model = testing::ReadReference(bytes);
    for (int i = 1; i <= kStatementCount; ++i) {
      ASSERT_EQ(Text(i), model.texts[i]) << "round " << round << ", text " << i;
      ASSERT_EQ(Category(i), model.categories[i]) << "round " << round << ", category " << i;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Shapes, RandomFiles, ::testing::ValuesIn(kRandomFileCases),
                         [](const ::testing::TestParamInfo<RandomFileCase>& param_info) {
                           return std::string(param_info.param.name);
                         });

// ---------------------------------------------------------------------------
// What a sink and a watcher are shown
// ---------------------------------------------------------------------------

// Every call a reading makes to its sink, in order, with the file's error at
// each line passed.
class RecordingSink final : public StatementSink {
 public:
  void TakeText(int index, const char* chars, std::size_t length) override {
    calls += "T" + std::to_string(index) + "[" + std::string(chars, length) + "]";
  }
  void TakeCategory(int index, std::uint8_t category) override {
    calls += "C" + std::to_string(index) + "=" + std::to_string(category);
  }
  void LinePassed(const QuestionFile& file) override {
    calls += "L" + std::to_string(file.error) + ";";
  }
  std::string calls;
};

class RecordingWatcher final : public ByteWatcher {
 public:
  void Passed(QuestionFile&, std::uint8_t byte) override { seen += static_cast<char>(byte); }
  std::string seen;
};

// The bytes of `file` left unread, to its end.
std::string Rest(QuestionFile& file) {
  std::string rest;
  std::uint8_t byte;
  while (TakeByte(file, byte)) rest += static_cast<char>(byte);
  return rest;
}

struct Reading {
  std::string calls;
  std::string seen;  // with a watcher: the bytes it was shown
  std::string rest;  // what the reading left unread
};

Reading ReadWith(const char* name, bool watched) {
  QuestionFile file;
  EXPECT_TRUE(OpenQuestionFile(file, name));
  RecordingWatcher watcher;
  if (watched) file.watcher = &watcher;
  RecordingSink sink;
  ReadStatements(file, sink);
  file.watcher = nullptr;
  Reading reading{sink.calls, watcher.seen, Rest(file)};
  EXPECT_TRUE(CloseQuestionFile(file));
  return reading;
}

class SinkAndWatcher : public InTempFolder {};

// The reading that takes statements in one look where it can and the reading
// shown byte by byte to a watcher make the same calls to the sink, in the same
// order, and stop at the same byte; the watcher is shown every byte passed, in
// file order, once.
TEST_F(SinkAndWatcher, ReadingInOneLookMatchesTheWatchedReading) {
  std::mt19937 random(7);
  std::vector<std::pair<std::string, std::string>> files = {
      {"well-formed", GoodFile()},
      {"well-formed with a legend", GoodFile() + "Legend\r\nmore"},
      {"a statement across the buffer's edge", std::string(4093, 'a') + "\r\nG\r\n" + GoodFile()},
  };
  for (int round = 0; round < 40; ++round) {
    files.emplace_back("line-shaped " + std::to_string(round), LineShapedFile(random, round));
  }
  for (const auto& [what, bytes] : files) {
    WriteFile(kQuestionFileName, bytes);
    const Reading plain = ReadWith(kQuestionFileName, false);
    const Reading watched = ReadWith(kQuestionFileName, true);
    ASSERT_EQ(plain.calls, watched.calls) << what;
    ASSERT_EQ(plain.rest, watched.rest) << what;
    ASSERT_EQ(watched.seen + watched.rest, bytes) << what;
  }
}

}  // namespace
}  // namespace keldra
