// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Keldra Project Team
// keldra-check, the real binary, on the bundled question file and on copies of it
// broken in one place each.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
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

// Runs the checker binary as a child process on question files and judges it by exit status and
// printed findings. Tests that need a faulty file split the bundled one into a Fixture, change it,
// join it again and write it into the test's own folder. RunChecker goes through a shell and
// collects what is printed; RunMeasured executes the checker directly, feeds its standard input
// and also reports peak memory. Expected statuses are 0 for no errors, 1 for errors (or warnings
// under --strict) and 2 for an unusable file or option. The layout relied on is 90 questions of
// two statements, each a text line followed by a category line.
const std::string kChecker = KELDRA_BINARY_DIR "/keldra-check";
const std::string kBundledFile = KELDRA_SOURCE_DIR "/data/quendar.txt";
// Each string is one trait and each letter in it a category. The groups hold 20 different letters;
// at 9 statements a category that makes 180 statements, or 360 lines.
const char* const kTraitGroups[] = {"LPI", "TV", "XSBO", "CDR", "KEZ", "FW", "NGA"};

struct Result {
  // Stays -1 when the command could not be started or did not exit normally, a value that no test
  // expects.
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
  // Only the folder and the checker's path are quoted here. `arguments` reaches the shell as it
  // is, so it may carry shell syntax, and the closing 2>&1 then applies to the last command in it.
  const std::string command =
      "cd '" + folder.string() + "' && '" + kChecker + "' " + arguments + " 2>&1";
  Result result;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return result;
  char chunk[4096];
  // Reads until the pipe is at its end, before pclose, so that the checker can finish writing
  // however much it prints.
  while (const std::size_t got = std::fread(chunk, 1, sizeof chunk, pipe)) {
    result.output.append(chunk, got);
  }
  const int status = pclose(pipe);
  // This is the shell's own exit status, which is that of the last command it ran.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

// A folder of its own for each test, removed afterwards.
class CheckerTest : public ::testing::Test {
 protected:

  // The stream is a temporary, closed at the end of the statement, so the bytes are in the file
  // before a checker starts. Binary mode keeps CR and LF as given.
  void WriteFile(const std::string& name, const std::string& bytes) {
    std::ofstream(folder_ / name, std::ios::binary) << bytes;
  }

  // Must stay declared before folder_, whose initialiser calls temp_.Path(); members are
  // initialised in the order of declaration.
  testing::TempFolder temp_{"check"};
  fs::path folder_ = temp_.Path();
};

// The bundled file as lines, to be broken and written out again.
struct Fixture {
  // Texts without their line ends. A case may still put a lone LF inside one of them to build a
  // file with mixed line ends.
  std::vector<std::string> lines;
  std::string line_end = "\r\n";

  // Cuts at each CR LF and drops it, so "A\r\nB\r\n" becomes the lines "A" and "B". Bytes() with
  // the default line_end puts the same bytes together again.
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
  // Adds line_end after every line, the last one included, so changing that one field changes the
  // line ends of the whole file.
  std::string Bytes() const {
    std::string bytes;
    for (const std::string& line : lines) bytes += line + line_end;
    return bytes;
  }
  // Line `n` counted from 1, as the checker counts.
  std::string& Line(int n) { return lines[n - 1]; }
};

// Returns the entry of kTraitGroups itself, so two letters of one group give the same pointer: 'G'
// and 'A' both give "NGA". A letter in no group gives an empty string, as does the NUL read from
// an empty line.
const char* TraitGroupOf(char letter) {
  for (const char* group : kTraitGroups) {
    if (std::string_view(group).find(letter) != std::string_view::npos) return group;
  }
  return "";
}

TEST_F(CheckerTest, TheBundledFileIsClean) {
  // With --strict a warning would change the status too, so status 0 covers both kinds of finding.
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
    // The newline in front makes the match start a line, so the same words inside a finding do not
    // count. It is skipped again below by the 1 in at + 1 + row.size().
    const std::size_t at = result.output.find("\n" + row);
    ASSERT_NE(at, std::string::npos) << result.output;
    std::istringstream counts(result.output.substr(at + 1 + row.size()));
    for (int category = 1; category <= 20; ++category) {
      // Reset for each category, so a row with fewer than 20 numbers leaves 0 here and fails the
      // check instead of repeating the last count.
      int count = 0;
      counts >> count;
      EXPECT_TRUE(count == 4 || count == 5) << row << ", category " << category << ": " << count;
    }
  }
}

TEST_F(CheckerTest, TheBundledFileFitsThePrintedPageAndTheLineRules) {
  const Fixture bundled = Fixture::Bundled();
  // A lone LF or CR would survive this round trip inside a line; the byte range check below is
  // what catches it.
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
  // Also becomes the last part of the test's name, so it must be unique and made of letters,
  // digits and underscores.
  const char* name;
  // Breaks the fixture and returns the finding the checker must print.
  std::function<std::string(Fixture&)> break_it;
  // 1 where the fault is an error, 0 where it is only a warning, as these runs do not use
  // --strict.
  int status;
};

// GoogleTest finds this overload by the argument's type and prints the case's name rather than its
// raw bytes.
void PrintTo(const BrokenCase& broken, std::ostream* out) {
  *out << broken.name;
}

class BrokenFileTest : public CheckerTest, public ::testing::WithParamInterface<BrokenCase> {};

TEST_P(BrokenFileTest, ReportsTheFault) {
  Fixture fixture = Fixture::Bundled();
  // Must run before Bytes(), since it changes the fixture as well as giving the text to look for.
  // That text is built from the fixture where it quotes a letter or statement of the bundled file.
  const std::string finding = GetParam().break_it(fixture);
  WriteFile("quendar.txt", fixture.Bytes());
  const Result result = RunChecker(folder_);  // the default name, in the current folder
  // Looks for the finding anywhere in the output, because one change may rightly cause further
  // findings, such as a category count that is off.
  EXPECT_NE(result.output.find(finding), std::string::npos) << "expected: " << finding << "\ngot:\n"
                                                            << result.output;
  EXPECT_EQ(result.status, GetParam().status) << result.output;
}

const BrokenCase kBrokenCases[] = {
    {"LineLongerThanTheProgramKeeps",
     [](Fixture& f) {
       // One character over the 60 that are kept, the smallest length that gives this error.
       f.Line(5) = std::string(61, 'x');
       return "quendar.txt:5: error: text is 61 characters: the program keeps only the first 60";
     },
     1},
    {"LineWiderThanTheQuestionFrame",
     [](Fixture& f) {
       // Still within the 60 characters kept, so nothing is lost and the finding stays a warning
       // with status 0.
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
       // The letter stays in front, so the category counts do not change and no error joins the
       // warning.
       f.Line(6) += "  (note)";
       return "quendar.txt:6: warning: category line \"" + f.Line(6) +
              "\": the program reads only its first character";
     },
     0},
    {"CategoryWithOneStatement",
     [](Fixture& f) {
       // Eight of the nine K lines become L, which leaves one and so exercises the singular "1
       // statement".
       int left = 8;
       for (int n = 2; n <= 360 && left > 0; n += 2) {
         if (f.Line(n) == "K") {
           f.Line(n) = "L";
           --left;
         }
       }
       return "quendar.txt: error: category K has 1 statement, not 9";
     },
     1},
    {"CategoryCountOff",
     [](Fixture& f) {
       // Picks a letter the line does not have: G becomes L, anything else becomes G. Either way
       // the new category goes from 9 statements to 10, and the message names it by reading the
       // line after the change.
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
       return "quendar.txt:1: warning: line ends are CR alone";
     },
     0},
    {"ShortFile",
     [](Fixture& f) {
       // 200 lines are 100 whole statements, so the first one missing is 101. The legend is cut
       // off as well.
       f.lines.resize(200);
       return "quendar.txt:200: error: the file ends at line 200 of 360: statements 101 to 180 "
              "get no category and count nowhere";
     },
     1},
    {"FileOneStatementShort",
     [](Fixture& f) {
       // One statement is two lines: 358 lines hold 179 statements, and only number 180 is
       // missing, which needs the singular wording.
       f.lines.resize(358);
       return "quendar.txt:358: error: the file ends at line 358 of 360: statement 180 gets no "
              "category and counts nowhere";
     },
     1},
    {"EndOfTextByteInAStatement",
     [](Fixture& f) {
       // Index 3 counts from 0 and the checker's column from 1, hence column 4; hexadecimal 1A is
       // the 26 in the message.
       f.Line(21).insert(3, 1, '\x1A');
       return "quendar.txt:21: error: byte 26 in column 4: the program ends the line there";
     },
     1},
    {"ControlByteShownRaw",
     [](Fixture& f) {
       // The raw byte goes into the file, but the finding must show it as the four printable
       // characters \x07.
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
         // The line must hold another category of the first statement's trait; the same letter
         // would be an error, not a warning. Its partner must not share the trait of `second`,
         // which moves there in the swap, or that question would get a finding too.
         if (f.Line(n) != first && group.find(f.Line(n)) != std::string::npos &&
             std::string(TraitGroupOf(f.Line(partner)[0])) != TraitGroupOf(second[0])) {
           // A swap keeps all categories at their 9 statements, so the status stays 0.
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

// The findings, one a line, without the table and the summary.
std::vector<std::string> Findings(const std::string& output) {
  std::vector<std::string> findings;
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);) {
    // The colons on both sides matter: the summary "0 errors, 0 warnings" contains the words but
    // not these marks.
    if (line.find(": error: ") != std::string::npos || line.find(": warning: ") != std::string::npos) {
      findings.push_back(line);
    }
  }
  return findings;
}

// A line lost or given twice near the start: one finding names it among the
// first three, and the check goes on in step after it, so a fault further down
// is found on its own line and the shifted rest adds nothing.
struct ShiftCase {
  const char* name;
  std::function<void(Fixture&)> shift;
  // Only the beginning of the finding; the test compares it with the start of an output line.
  std::string finding;
  int later_fault_line;  // where the 61-character text of statement 51 ends up
};

void PrintTo(const ShiftCase& shift, std::ostream* out) {
  *out << shift.name;
}

class ShiftedLinesTest : public CheckerTest, public ::testing::WithParamInterface<ShiftCase> {};

TEST_P(ShiftedLinesTest, OneFindingNamesTheLineAndTheRestIsReadInStep) {
  Fixture fixture = Fixture::Bundled();
  fixture.Line(101) = std::string(61, 'x');
  GetParam().shift(fixture);
  WriteFile("quendar.txt", fixture.Bytes());
  const Result result = RunChecker(folder_);
  const std::vector<std::string> findings = Findings(result.output);
  ASSERT_FALSE(findings.empty()) << result.output;
  bool named = false;
  for (std::size_t i = 0; i < findings.size() && i < 3; ++i) {
    // rfind with position 0 tries the match at the start only, so this asks whether the line
    // begins with the expected text.
    named |= findings[i].rfind(GetParam().finding, 0) == 0;
  }
  EXPECT_TRUE(named) << "expected among the first three: " << GetParam().finding << "\ngot:\n"
                     << result.output;
  const std::string later = "quendar.txt:" + std::to_string(GetParam().later_fault_line) +
                            ": error: text is 61 characters";
  EXPECT_NE(result.output.find(later), std::string::npos) << result.output;
  // The limit includes the finding for the long text, so at most two may come from the shift
  // itself. A checker that fell out of step would report many more.
  EXPECT_LE(findings.size(), 3u) << result.output;
  EXPECT_EQ(result.status, 1);
}

const ShiftCase kShiftCases[] = {
    {"TextMissing", [](Fixture& f) { f.lines.erase(f.lines.begin() + 6); },
     "quendar.txt:7: error: a category line \"", 100},
    {"CategoryMissing", [](Fixture& f) { f.lines.erase(f.lines.begin() + 7); },
     "quendar.txt:8: error: a statement's text \"", 100},
    {"FirstTextMissing", [](Fixture& f) { f.lines.erase(f.lines.begin()); },
     "quendar.txt:1: error: a category line \"", 100},
    {"TextGivenTwice", [](Fixture& f) { f.lines.insert(f.lines.begin() + 6, f.Line(7)); },
     "quendar.txt:7: error: line \"", 102},
    {"CategoryGivenTwice", [](Fixture& f) { f.lines.insert(f.lines.begin() + 5, f.Line(6)); },
     "quendar.txt:6: error: line \"", 102},
    {"RemarkAfterAText",
     [](Fixture& f) { f.lines.insert(f.lines.begin() + 7, "A remark that is no statement."); },
     "quendar.txt:8: error: a statement's text \"A remark that is no statement.\" where "
     "statement 4's category belongs: one text too many", 102},
    {"SameLetterTwiceWithTheTextBetweenLost",
     [](Fixture& f) {
       // Two neighbouring statements of one category, the second one's text lost:
       // the two category lines stand together as if one were given twice.
       // Line 8 swaps letters with a later line of line 10's letter, so no count
       // and no question's pair of traits changes.
       const std::string wanted = f.Line(10), given = f.Line(8);
       // Gives pointers, and the comparisons below compare addresses. That works because
       // TraitGroupOf returns the table's own entries.
       const auto trait = [](const std::string& letter) { return TraitGroupOf(letter[0]); };
       for (int n = 14; n <= 360; n += 2) {
         const int partner = n % 4 == 0 ? n - 2 : n + 2;
         if (f.Line(n) == wanted && trait(f.Line(partner)) != trait(given) &&
             trait(f.Line(6)) != trait(wanted)) {
           std::swap(f.Line(8), f.Line(n));
           break;
         }
       }
       EXPECT_EQ(f.Line(8), f.Line(10)) << "no line to swap with";
       f.lines.erase(f.lines.begin() + 8);
     },
     "quendar.txt:9: error: a category line \"", 100},
};

INSTANTIATE_TEST_SUITE_P(NearTheStart, ShiftedLinesTest, ::testing::ValuesIn(kShiftCases),
                         [](const auto& test) { return std::string(test.param.name); });

// A file with the wrong line ends throughout gets one finding, and the command
// it gives, run as given, makes the file clean.
TEST_F(CheckerTest, WrongLineEndsThroughoutGetTheCureThatWorks) {
  // Both rounds use the same folder; old.txt and new.txt are overwritten in the second.
  for (const std::string end : {"\n", "\r"}) {
    Fixture fixture = Fixture::Bundled();
    fixture.line_end = end;
    WriteFile("old.txt", fixture.Bytes());
    const Result result = RunChecker(folder_, "old.txt");
    const std::vector<std::string> findings = Findings(result.output);
    ASSERT_EQ(findings.size(), 1u) << result.output;
    const std::size_t at = findings[0].find("with: sed ");
    ASSERT_NE(at, std::string::npos) << findings[0];
    // Skips the six characters of "with: ", so that the command starts at sed.
    std::string cure = findings[0].substr(at + 6);
    ASSERT_EQ(cure.substr(cure.size() - 10), " OLD > NEW") << cure;
    // The ten characters " OLD > NEW" are placeholders in the printed command; the real file names
    // take their place and the sed part stays as printed.
    cure = cure.substr(0, cure.size() - 10) + " old.txt > new.txt";
    ASSERT_EQ(std::system(("cd '" + folder_.string() + "' && " + cure).c_str()), 0) << cure;
    // Comparing whole files shows that the command changes the line ends and nothing else.
    EXPECT_EQ(ReadBytes((folder_ / "new.txt").string()), ReadBytes(kBundledFile)) << cure;
  }
}

TEST_F(CheckerTest, StrictCountsWarningsAsFindings) {
  Fixture fixture = Fixture::Bundled();
  // Gives a warning and no error, so the two runs below differ only through the option.
  fixture.Line(7) = std::string(53, 'y');
  WriteFile("quendar.txt", fixture.Bytes());
  EXPECT_EQ(RunChecker(folder_).status, 0);
  EXPECT_EQ(RunChecker(folder_, "--strict").status, 1);
}

TEST_F(CheckerTest, FindsTheFileByItsUpperCaseName) {
  // The folder holds no quendar.txt in lower case, and the checker is given no name.
  WriteFile("QUENDAR.TXT", ReadBytes(kBundledFile));
  const Result result = RunChecker(folder_);
  EXPECT_EQ(result.status, 0) << result.output;
}

TEST_F(CheckerTest, AFileThatCannotBeOpenedOrReadGivesStatusTwo) {
  // Nothing has been written to the folder yet, so the default name does not exist.
  const Result missing = RunChecker(folder_);
  EXPECT_EQ(missing.status, 2);
  EXPECT_NE(missing.output.find("keldra-check: cannot open quendar.txt"), std::string::npos)
      << missing.output;

  // A directory can be opened for reading but not read, which reaches the second message rather
  // than "cannot open".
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
  // An empty file could be read, so it counts as a faulty file with status 1 and not as an
  // unreadable one with 2.
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.output.find("quendar.txt:1: error: the file ends at line 0 of 360: statements 1 "
                               "to 180"),
            std::string::npos)
      << result.output;
}

// ---------------------------------------------------------------------------
// Streams, endless files and hostile names
// ---------------------------------------------------------------------------

struct Measured {
  int status = -1;
  std::string output;
  long peak_kilobytes = 0;  // the checker's peak resident memory
  bool fed_all = false;     // every byte of the input went in before the checker ended
};

// Runs the checker in `folder` on `path` with standard input a pipe fed `chunk`
// `repeats` times (or nothing), and measures the child alone through wait4. Its
// output goes to a file, so a checker that stops reading never waits on a full pipe.
Measured RunMeasured(const fs::path& folder, const std::string& path, const std::string& chunk,
                     long repeats) {
  Measured result;
  // Lies in the test's folder and is removed after reading, so the next run in the same test
  // starts without it.
  const fs::path output_file = folder / "checker-output.txt";
  int input[2];
  if (pipe(input) != 0) return result;
  const pid_t child = fork();
  if (child == 0) {
    const int output = open(output_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // _exit leaves at once, without running the test program's exit handlers or flushing the
    // output buffers copied by fork.
    if (output < 0) _exit(127);
    dup2(input[0], 0);
    dup2(output, 1);
    dup2(output, 2);
    close(input[0]);
    // The child must not keep the writing end: while any copy of it is open, the checker would
    // never see the end of its standard input.
    close(input[1]);
    close(output);
    if (chdir(folder.c_str()) != 0) _exit(127);
    // No shell stands between, so a path with control bytes reaches the checker unchanged and
    // needs no quoting.
    execl(kChecker.c_str(), kChecker.c_str(), path.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  // With the reading end held only by the checker, a write fails once it has gone. If the parent
  // kept its copy, a full pipe would block it for good.
  close(input[0]);
  // The checker may stop reading early: a write to a pipe nobody reads then fails.
  struct sigaction ignore = {}, saved = {};
  ignore.sa_handler = SIG_IGN;
  // Done after the fork, because an ignored signal stays ignored through exec and the checker
  // would otherwise run with SIGPIPE ignored. The old setting is put back after feeding.
  sigaction(SIGPIPE, &ignore, &saved);
  // Holds until a write fails, so with `repeats` 0 it stays true. It means that the pipe took
  // every byte; the last ones may still have been unread in its buffer.
  result.fed_all = true;
  for (long i = 0; i < repeats && result.fed_all; ++i) {
    for (std::size_t at = 0; at < chunk.size();) {
      // A pipe may take only part of the chunk, so `at` moves on by what was written and the rest
      // is offered again.
      const ssize_t put = write(input[1], chunk.data() + at, chunk.size() - at);
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) {
        result.fed_all = false;
        break;
      }
      at += static_cast<std::size_t>(put);
    }
  }
  // Gives the checker the end of its input. It must come before the wait, or both processes would
  // wait for each other.
  close(input[1]);
  sigaction(SIGPIPE, &saved, nullptr);
  int status = 0;
  rusage usage = {};
  // Tries again when a signal interrupts the wait, since status and usage are filled in only when
  // the child is collected.
  while (wait4(child, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  // Read after the child has ended, so the output is complete.
  result.output = ReadBytes(output_file.string());
  fs::remove(output_file);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  // Linux gives this figure in kilobytes, the unit of the limits below.
  result.peak_kilobytes = usage.ru_maxrss;
  return result;
}

// Memory is judged against the same checker on the bundled file, so the
// sanitizers' own share (shadow memory, quarantine) counts on both sides.
constexpr long kExtraKilobytesAllowed = 4096;

TEST_F(CheckerTest, ARunOfNulsTakesNoMoreMemoryThanTheBundledFile) {
  // Goes through the same pipe and device as the runs it is compared with, so that only the
  // content differs.
  const Measured baseline = RunMeasured(folder_, "/dev/stdin", ReadBytes(kBundledFile), 1);
  ASSERT_EQ(baseline.status, 0) << baseline.output;

  // 360 lines of 60,000 NULs: 21 MB the checker reads to the end, one finding a line.
  const std::string line = std::string(60000, '\0') + "\r\n";
  // 400 lines are the 360 that hold statements and 40 after them. At 60,002 bytes each stays below
  // the 65,536 at which a line is given up.
  const Measured lines = RunMeasured(folder_, "/dev/stdin", line, 400);
  EXPECT_EQ(lines.status, 1);
  EXPECT_NE(lines.output.find("/dev/stdin:1: warning: 60 control bytes in columns 1 to 60, the "
                              "first \"\\x00\": the screen shows them as control characters"),
            std::string::npos)
      << lines.output.substr(0, 2000);
  EXPECT_EQ(lines.output.find("column 61"), std::string::npos) << "past what the program keeps";
  // Over 360 lines this allows about 555 bytes a line, far less than the 60,000 NULs in each, so
  // the findings cannot be quoting whole lines.
  EXPECT_LT(lines.output.size(), 200000u);
  EXPECT_LT(lines.peak_kilobytes, baseline.peak_kilobytes + kExtraKilobytesAllowed);

  // A gigabyte of NULs with no line end: the checker stops long before the end.
  const std::string nuls(1 << 20, '\0');
  const auto start = std::chrono::steady_clock::now();
  // 1024 chunks of 1 MiB make the gigabyte.
  const Measured flood = RunMeasured(folder_, "/dev/stdin", nuls, 1024);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
  EXPECT_FALSE(flood.fed_all) << "read to the end of a line that never ends";
  EXPECT_EQ(flood.status, 1) << flood.output;
  EXPECT_NE(flood.output.find("/dev/stdin:1: error: line runs past 65,536 bytes without a line "
                              "end"),
            std::string::npos)
      << flood.output;
  // The rest of the input was not read, so the checker must not claim to know where the file ends.
  EXPECT_EQ(flood.output.find("the file ends at line"), std::string::npos) << flood.output;
  EXPECT_LT(flood.peak_kilobytes, baseline.peak_kilobytes + kExtraKilobytesAllowed);
}

TEST_F(CheckerTest, AnEndlessFileEndsTheCheck) {
  // With no chunks the standard input is at its end at once; the bytes come from the device named
  // as the path.
  const Measured zero = RunMeasured(folder_, "/dev/zero", "", 0);
  EXPECT_EQ(zero.status, 1) << zero.output;
  EXPECT_NE(zero.output.find("/dev/zero:1: error: line runs past 65,536 bytes"), std::string::npos)
      << zero.output;
}

TEST_F(CheckerTest, ReadsAPipeAndAFifoAsAFile) {
  const std::string bundled = ReadBytes(kBundledFile);
  const Measured piped = RunMeasured(folder_, "/dev/stdin", bundled, 1);
  EXPECT_EQ(piped.status, 0) << piped.output;
  EXPECT_NE(piped.output.find("/dev/stdin: 0 errors, 0 warnings\n"), std::string::npos)
      << piped.output;

  // Takes the default name, so the checker finds it without an argument.
  ASSERT_EQ(mkfifo((folder_ / "quendar.txt").c_str(), 0600), 0);
  // Opening a FIFO waits for the other side, so the checker runs in the background while cat
  // writes. The cd goes into the background with it, which is why cat needs the FIFO's full path.
  // The shell ends with the status of wait, not the checker's, so only the output is checked.
  const Result fifo = RunChecker(folder_, "& cat '" + kBundledFile + "' > '" +
                                              (folder_ / "quendar.txt").string() + "'; wait");
  EXPECT_NE(fifo.output.find("quendar.txt: 0 errors, 0 warnings\n"), std::string::npos)
      << fifo.output;

  // A broken line is found in a stream as in a file.
  Fixture fixture = Fixture::Bundled();
  fixture.Line(5) = std::string(61, 'x');
  const Measured broken = RunMeasured(folder_, "/dev/stdin", fixture.Bytes(), 1);
  EXPECT_EQ(broken.status, 1);
  EXPECT_NE(broken.output.find("/dev/stdin:5: error: text is 61 characters"), std::string::npos)
      << broken.output;
}

TEST_F(CheckerTest, AFileNameNeverReachesTheTerminalRaw) {
  // The literal is split after \x9b because a hexadecimal escape takes in every hex digit that
  // follows, and the 2 is one.
  const std::string name = "q\x1b]0;owned\x07\x1b[31m\x9b" "2J.txt";
  const std::string shown = "q\\x1B]0;owned\\x07\\x1B[31m\\x9B2J.txt";
  Fixture fixture = Fixture::Bundled();
  fixture.Line(5) = std::string(61, 'x');
  WriteFile(name, fixture.Bytes());
  // An error finding and the summary both print the file name, so this run covers two places where
  // it is shown.
  const Measured found = RunMeasured(folder_, name, "", 0);
  EXPECT_EQ(found.status, 1);
  EXPECT_NE(found.output.find(shown + ":5: error: text is 61 characters"), std::string::npos)
      << found.output;
  EXPECT_NE(found.output.find(shown + ": 1 error, 0 warnings"), std::string::npos) << found.output;

  const Measured missing = RunMeasured(folder_, "missing\x1b[2J", "", 0);
  EXPECT_EQ(missing.status, 2);
  EXPECT_NE(missing.output.find("cannot open missing\\x1B[2J"), std::string::npos)
      << missing.output;
  // Checks the whole output of both runs, so a raw copy of the name anywhere fails even when the
  // escaped one is there too.
  for (const Measured* run : {&found, &missing}) {
    EXPECT_EQ(run->output.find('\x1b'), std::string::npos) << run->output;
    EXPECT_EQ(run->output.find('\x9b'), std::string::npos) << run->output;
  }
}

}  // namespace
}  // namespace keldra
