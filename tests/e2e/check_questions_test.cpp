// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Keldra Project Team
// keldra-check, the real binary, on the bundled question file and on copies of it
// broken in one place each.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/temp_folder.h"

namespace keldra {
namespace {

namespace fs = std::filesystem;

const std::string kChecker = KELDRA_BINARY_DIR "/keldra-check";
const std::string kBundledFile = KELDRA_SOURCE_DIR "/data/quendar.txt";
const char* const kTraitGroups[] = {"LPI", "TV", "XSBO", "CDR", "KEZ", "FW", "NGA"};

struct Result {
  int status = -1;
  std::string output;  // standard output and standard error together
};

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Runs the checker in `folder` with `arguments` (already quoted for the shell).
Result RunChecker(const fs::path& folder, const std::string& arguments = "") {
  const std::string command =
      "cd '" + folder.string() + "' && '" + kChecker + "' " + arguments + " 2>&1";
  Result result;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return result;
  char chunk[4096];
  while (const std::size_t got = std::fread(chunk, 1, sizeof chunk, pipe)) {
    result.output.append(chunk, got);
  }
  const int status = pclose(pipe);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

// A folder of its own for each test, removed afterwards.
class CheckerTest : public ::testing::Test {
 protected:

  void WriteFile(const std::string& name, const std::string& bytes) {
    std::ofstream(folder_ / name, std::ios::binary) << bytes;
  }

  testing::TempFolder temp_{"check"};
  fs::path folder_ = temp_.Path();
};

// The bundled file as lines, to be broken and written out again.
struct Fixture {
  std::vector<std::string> lines;
  std::string line_end = "\r\n";

  static Fixture Bundled() {
    Fixture fixture;
    const std::string bytes = ReadBytes(kBundledFile);
    for (std::size_t start = 0; start < bytes.size();) {
      const std::size_t end = bytes.find("\r\n", start);
      fixture.lines.push_back(bytes.substr(start, end - start));
      start = end + 2;
    }
    return fixture;
  }
  std::string Bytes() const {
    std::string bytes;
    for (const std::string& line : lines) bytes += line + line_end;
    return bytes;
  }
  // Line `n` counted from 1, as the checker counts.
  std::string& Line(int n) { return lines[n - 1]; }
};

const char* TraitGroupOf(char letter) {
  for (const char* group : kTraitGroups) {
    if (std::string_view(group).find(letter) != std::string_view::npos) return group;
  }
  return "";
}

TEST_F(CheckerTest, TheBundledFileIsClean) {
  const Result result = RunChecker(folder_, "--strict '" + kBundledFile + "'");
  EXPECT_EQ(result.status, 0) << result.output;
  EXPECT_EQ(result.output.find(": error: "), std::string::npos) << result.output;
  EXPECT_EQ(result.output.find(": warning: "), std::string::npos) << result.output;
  EXPECT_NE(result.output.find(kBundledFile + ": 0 errors, 0 warnings\n"), std::string::npos)
      << result.output;
}

TEST_F(CheckerTest, TheBundledFileShowsEveryCategoryFourOrFiveTimesInEachPosition) {
  const Result result = RunChecker(folder_, "'" + kBundledFile + "'");
  for (const std::string row : {"choice 1", "choice 2"}) {
    const std::size_t at = result.output.find("\n" + row);
    ASSERT_NE(at, std::string::npos) << result.output;
    std::istringstream counts(result.output.substr(at + 1 + row.size()));
    for (int category = 1; category <= 20; ++category) {
      int count = 0;
      counts >> count;
      EXPECT_TRUE(count == 4 || count == 5) << row << ", category " << category << ": " << count;
    }
  }
}

TEST_F(CheckerTest, TheBundledFileFitsThePrintedPageAndTheLineRules) {
  const Fixture bundled = Fixture::Bundled();
  EXPECT_EQ(bundled.Bytes(), ReadBytes(kBundledFile)) << "every line ends in CR LF";
  EXPECT_GT(bundled.lines.size(), 360u) << "a legend follows the statements";
  for (const std::string& line : bundled.lines) {
    EXPECT_LE(line.size(), 78u) << line;
    for (const unsigned char c : line) EXPECT_TRUE(c >= 0x20 && c < 0x7F) << line;
  }
  for (int n = 2; n <= 360; n += 2) EXPECT_EQ(bundled.lines[n - 1].size(), 1u) << "line " << n;
}

// One fault each; the finding must name the line the fault is on.
struct BrokenCase {
  const char* name;
  // Breaks the fixture and returns the finding the checker must print.
  std::function<std::string(Fixture&)> break_it;
  int status;
};

void PrintTo(const BrokenCase& broken, std::ostream* out) {
  *out << broken.name;
}

class BrokenFileTest : public CheckerTest, public ::testing::WithParamInterface<BrokenCase> {};

TEST_P(BrokenFileTest, ReportsTheFault) {
  Fixture fixture = Fixture::Bundled();
  const std::string finding = GetParam().break_it(fixture);
  WriteFile("quendar.txt", fixture.Bytes());
  const Result result = RunChecker(folder_);  // the default name, in the current folder
  EXPECT_NE(result.output.find(finding), std::string::npos) << "expected: " << finding << "\ngot:\n"
                                                            << result.output;
  EXPECT_EQ(result.status, GetParam().status) << result.output;
}

const BrokenCase kBrokenCases[] = {
    {"LineLongerThanTheProgramKeeps",
     [](Fixture& f) {
       f.Line(5) = std::string(61, 'x');
       return "quendar.txt:5: error: text is 61 characters: the program keeps only the first 60";
     },
     1},
    {"LineWiderThanTheQuestionFrame",
     [](Fixture& f) {
       f.Line(7) = std::string(53, 'y');
       return "quendar.txt:7: warning: text is 53 characters";
     },
     0},
    {"LowerCaseCategory",
     [](Fixture& f) {
       f.Line(6) = "g";
       return "quendar.txt:6: error: category \"g\" is lower case";
     },
     1},
    {"CategoryThatIsNoLetter",
     [](Fixture& f) {
       f.Line(6) = "?";
       return "quendar.txt:6: error: category \"?\" is not one of the letters";
     },
     1},
    {"EmptyCategoryLineShiftsTheRest",
     [](Fixture& f) {
       f.Line(6) = "";
       return "quendar.txt:6: error: empty category line: the program takes CR as the category, "
              "which counts nowhere, and passes line 7 with it, so every later statement is read "
              "one line late";
     },
     1},
    {"CategoryLineWithMoreThanTheLetter",
     [](Fixture& f) {
       f.Line(6) += "  (note)";
       return "quendar.txt:6: warning: category line \"" + f.Line(6) +
              "\": the program reads only its first character";
     },
     0},
    {"CategoryCountOff",
     [](Fixture& f) {
       f.Line(8) = f.Line(8) == "G" ? "L" : "G";
       return "quendar.txt: error: category " + f.Line(8) + " has 10 statements, not 9";
     },
     1},
    {"BothStatementsOfAQuestionInOneCategory",
     [](Fixture& f) {
       f.Line(4) = f.Line(2);
       return "quendar.txt:4: error: question 1: both statements are in category \"" + f.Line(2) +
              "\"";
     },
     1},
    {"RepeatedStatement",
     [](Fixture& f) {
       f.Line(11) = f.Line(1);
       return "quendar.txt:11: error: statement \"" + f.Line(1) + "\" repeats line 1";
     },
     1},
    {"LineEndsInLfAlone",
     [](Fixture& f) {
       f.line_end = "\n";
       return std::string(
           "quendar.txt:1: error: line ends are LF alone: the program reads the "
           "whole file as one line");
     },
     1},
    {"OneLineEndsInLfAlone",
     [](Fixture& f) {
       f.Line(9) += "\n";
       f.Line(9) += f.Line(10);
       f.lines.erase(f.lines.begin() + 9);
       return "quendar.txt:9: error: line ends in LF alone: the program reads it and the next "
              "line as one";
     },
     1},
    {"LineEndsInCrAloneReadLikeCrLf",
     [](Fixture& f) {
       f.line_end = "\r";
       return "quendar.txt:1: warning: line ends in CR alone";
     },
     0},
    {"ShortFile",
     [](Fixture& f) {
       f.lines.resize(200);
       return "quendar.txt:200: error: the file ends at line 200 of 360: statements 101 to 180 "
              "get no category and count nowhere";
     },
     1},
    {"EndOfTextByteInAStatement",
     [](Fixture& f) {
       f.Line(21).insert(3, 1, '\x1A');
       return "quendar.txt:21: error: byte 26 in column 4: the program ends the line there";
     },
     1},
    {"ControlByteShownRaw",
     [](Fixture& f) {
       f.Line(3).insert(0, 1, '\x07');
       return "quendar.txt:3: warning: control byte \"\\x07\" in column 1";
     },
     0},
    {"BothStatementsOfAQuestionInOneTrait",
     [](Fixture& f) {
       // Move a category of question 1's trait into question 1, keeping all counts.
       const std::string first = f.Line(2), second = f.Line(4);
       const std::string group = TraitGroupOf(first[0]);
       for (int n = 6; n <= 360; n += 2) {
         const int partner = n % 4 == 0 ? n - 2 : n + 2;
         if (f.Line(n) != first && group.find(f.Line(n)) != std::string::npos &&
             std::string(TraitGroupOf(f.Line(partner)[0])) != TraitGroupOf(second[0])) {
           std::swap(f.Line(4), f.Line(n));
           break;
         }
       }
       return "quendar.txt:4: warning: question 1: both statements belong to ";
     },
     0},
};

INSTANTIATE_TEST_SUITE_P(OneFaultEach, BrokenFileTest, ::testing::ValuesIn(kBrokenCases),
                         [](const auto& test) { return std::string(test.param.name); });

TEST_F(CheckerTest, StrictCountsWarningsAsFindings) {
  Fixture fixture = Fixture::Bundled();
  fixture.Line(7) = std::string(53, 'y');
  WriteFile("quendar.txt", fixture.Bytes());
  EXPECT_EQ(RunChecker(folder_).status, 0);
  EXPECT_EQ(RunChecker(folder_, "--strict").status, 1);
}

TEST_F(CheckerTest, FindsTheFileByItsUpperCaseName) {
  WriteFile("QUENDAR.TXT", ReadBytes(kBundledFile));
  const Result result = RunChecker(folder_);
  EXPECT_EQ(result.status, 0) << result.output;
}

TEST_F(CheckerTest, AFileThatCannotBeOpenedOrReadGivesStatusTwo) {
  const Result missing = RunChecker(folder_);
  EXPECT_EQ(missing.status, 2);
  EXPECT_NE(missing.output.find("keldra-check: cannot open quendar.txt"), std::string::npos)
      << missing.output;

  const Result unreadable = RunChecker(folder_, ".");
  EXPECT_EQ(unreadable.status, 2);
  EXPECT_NE(unreadable.output.find("keldra-check: cannot read ."), std::string::npos)
      << unreadable.output;

  const Result usage = RunChecker(folder_, "--no-such-option");
  EXPECT_EQ(usage.status, 2);
  EXPECT_NE(usage.output.find("usage: keldra-check"), std::string::npos) << usage.output;
}

TEST_F(CheckerTest, AnEmptyFileHasNoStatements) {
  WriteFile("quendar.txt", "");
  const Result result = RunChecker(folder_);
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.output.find("quendar.txt:1: error: the file ends at line 0 of 360: statements 1 "
                               "to 180"),
            std::string::npos)
      << result.output;
}

}  // namespace
}  // namespace keldra
