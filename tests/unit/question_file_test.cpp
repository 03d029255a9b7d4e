// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Keldra Project Team
// Finding and opening the question file: the exact name, its letter-case
// variants, the errors a missing one leaves, and files and folders that a build
// with 32-bit file offsets or inode numbers could not open or list. The reading
// here is the engine's alone (no failure report), so a file that is not found
// fails its test and the others still run; the 32-bit build of make test runs
// these tests too.
#include "engine/question_bank.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "engine/failure.h"
#include "engine/program_state.h"
#include "tests/support/temp_folder.h"

namespace keldra {
namespace {

class FindingTheFile : public ::testing::Test {
 protected:
  static void WriteFile(const std::string& name, const std::string& bytes) {
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << name;
  }

  // Opens `name` as the program does and reads it into State.question_bank;
  // a failure to open fails the test (the program would end with its report).
  static void Load(const char* name = kQuestionFileName) {
    for (int i = 1; i <= kStatementCount; ++i) State.question_bank.texts[i].Assign("stale");
    QuestionFile file;
    ASSERT_TRUE(OpenQuestionFile(file, name)) << name << ": " << std::strerror(errno);
    Store store;
    ReadStatements(file, store);
    EXPECT_EQ(file.error, 0) << std::strerror(file.error);
    EXPECT_TRUE(CloseQuestionFile(file));
  }

  static std::string Text(int index) { return std::string(State.question_bank.texts[index].View()); }

  testing::CurrentTempFolder folder_{"question-file"};

 private:
  // Each statement into the bank, as the program's load stores it.
  class Store final : public StatementSink {
   public:
    void TakeText(int index, const char* chars, std::size_t length) override {
      State.question_bank.texts[index].Assign(std::string_view(chars, length));
    }
    void TakeCategory(int index, std::uint8_t category) override {
      State.question_bank.categories[index] = category;
    }
    void LinePassed(const QuestionFile&) override {}
  };
};

// 180 statements, "Statement N" each in category G.
std::string GoodFile() {
  std::string bytes;
  for (int i = 1; i <= kStatementCount; ++i) bytes += "Statement " + std::to_string(i) + "\r\nG\r\n";
  return bytes;
}

TEST_F(FindingTheFile, UpperCaseNameIsFoundWhenTheExactOneIsMissing) {
  WriteFile("QUENDAR.TXT", GoodFile());
  Load();
  EXPECT_EQ(Text(1), "Statement 1");
  EXPECT_EQ(Text(180), "Statement 180");
  EXPECT_EQ(State.question_bank.categories[180], 'G');
}

TEST_F(FindingTheFile, ExactNameWinsOverOtherCases) {
  WriteFile("QUENDAR.TXT", "upper\r\nU\r\n");
  WriteFile("quendar.txt", "exact\r\nE\r\n");
  Load();
  EXPECT_EQ(Text(1), "exact");
}

TEST_F(FindingTheFile, AmongSeveralCaseVariantsTheFirstInByteOrderWins) {
  WriteFile("Quendar.Txt", "mixed\r\nM\r\n");
  WriteFile("QUENDAR.TXT", "upper\r\nU\r\n");
  Load();
  EXPECT_EQ(Text(1), "upper");
}

// A folder of many entries is listed to its end to find the variant, which
// here sorts last in byte order among entries that all differ from the name.
TEST_F(FindingTheFile, TheVariantIsFoundAmongManyEntries) {
  for (int i = 0; i < 300; ++i) WriteFile("entry-" + std::to_string(i), "");
  WriteFile("quendar.TXT", "late\r\nL\r\n");
  Load();
  EXPECT_EQ(Text(1), "late");
}

TEST_F(FindingTheFile, CaseFallbackLooksInTheNamedFolder) {
  ASSERT_EQ(mkdir("sub", 0755), 0);
  WriteFile("sub/QUENDAR.TXT", "in sub\r\nS\r\n");
  Load("sub/quendar.txt");
  EXPECT_EQ(Text(1), "in sub");
}

TEST_F(FindingTheFile, MissingFileLeavesTheOriginalError) {
  WriteFile("other.txt", "x");
  WriteFile("quendar.txt.bak", "x");
  QuestionFile file;
  errno = 0;
  EXPECT_FALSE(OpenQuestionFile(file, kQuestionFileName));
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(ErrorCodeFor(errno, kQuestionFileName), error_code::kFileNotFound);
}

TEST_F(FindingTheFile, MissingFolderIsPathNotFound) {
  QuestionFile file;
  errno = 0;
  EXPECT_FALSE(OpenQuestionFile(file, "nowhere/quendar.txt"));
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(ErrorCodeFor(errno, "nowhere/quendar.txt"), error_code::kPathNotFound);
}

TEST_F(FindingTheFile, ADirectoryOpensButCannotBeRead) {
  ASSERT_EQ(mkdir(kQuestionFileName, 0755), 0);
  QuestionFile file;
  ASSERT_TRUE(OpenQuestionFile(file, kQuestionFileName));
  EXPECT_EQ(ReadChar(file), 26);
  EXPECT_EQ(file.error, EISDIR);
  close(file.fd);
}

// A question file of 3 GiB (the statements, then a hole the file system does
// not store) opens, reads and has an identity, by either name: with 32-bit
// file offsets, open and stat refuse it with EOVERFLOW.
TEST_F(FindingTheFile, AFileOfThreeGibibytesOpensAndReads) {
  ASSERT_GE(sizeof(off_t), 8u) << "built with 32-bit file offsets (no _FILE_OFFSET_BITS=64)";
  for (const char* name : {"quendar.txt", "QUENDAR.TXT"}) {
    SCOPED_TRACE(name);
    WriteFile(name, GoodFile());
    constexpr std::int64_t kSize = std::int64_t{3} << 30;
    if (truncate(name, static_cast<off_t>(kSize)) != 0) {
      GTEST_SKIP() << "no file of 3 GiB here: " << std::strerror(errno);
    }
    Load();
    EXPECT_EQ(Text(180), "Statement 180");
    QuestionFile file;
    ASSERT_TRUE(OpenQuestionFile(file, kQuestionFileName)) << std::strerror(errno);
    EXPECT_TRUE(IdentityOf(file.fd).known);
    EXPECT_TRUE(IdentityOfLookup(kQuestionFileName).known);
    EXPECT_TRUE(CloseQuestionFile(file));
    ASSERT_EQ(unlink(name), 0);
  }
}

}  // namespace
}  // namespace keldra
