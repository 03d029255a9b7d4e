// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Keldra Project Team
// keldra-check: reads a question file the way keldra does and reports, line by
// line, what would go wrong in a test.
//
//   keldra-check [--strict] [FILE]      FILE defaults to quendar.txt here
//
// The statements are taken with the program's own reading steps, so a category
// is judged by the byte the program would count. The lines themselves (lengths,
// line ends, stray bytes) are judged from the raw bytes, numbered as an editor
// numbers them. Findings go to standard output, one per line, in line order:
//   FILE:LINE: error: ...    the test would go wrong
//   FILE:LINE: warning: ...  the test works, but a reader would notice
// Exit status: 0 with no errors (warnings alone pass, unless --strict), 1 with
// errors, 2 when the file cannot be opened or read.
//
// Unlike the test programs, which hold everything in fixed tables, this tool runs
// once over one file and ends, so it uses ordinary strings and containers.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/question_bank.h"
#include "engine/report.h"
#include "engine/tally.h"

namespace keldra {
namespace {

// Past this many characters the question frame covers a statement's text.
constexpr std::size_t kFrameWidth = 52;

// ---------------------------------------------------------------- the file

enum class LineEnd { kCrLf, kCr, kLf, kNone };

struct Line {
  std::string text;
  LineEnd end;
};

// A statement as the program loads it.
struct Statement {
  std::string text;
  std::uint8_t category;
};

struct Finding {
  int line;  // 0 for findings about the whole file
  bool error;
  std::string message;
};

struct Check {
  std::string path;
  std::vector<Line> lines;                    // lines[0] is line 1
  Statement statements[kStatementCount + 1];  // indexed 1 to 180
  // Lines 1 to this are read by the program exactly as they stand; past it the
  // reading is out of step with the lines, and statements are not checked one by one.
  int in_step_lines = 0;
  std::vector<Finding> findings;
};

void Error(Check& check, int line, std::string message) {
  check.findings.push_back({line, true, std::move(message)});
}
void Warning(Check& check, int line, std::string message) {
  check.findings.push_back({line, false, std::move(message)});
}

// Every byte of the file. pread leaves the read position alone, so the
// program's reading steps start at the beginning afterwards.
bool ReadAllBytes(int fd, std::string& bytes) {
  char chunk[4096];
  off_t offset = 0;
  for (;;) {
    const ssize_t got = pread(fd, chunk, sizeof chunk, offset);
    if (got < 0) return false;
    if (got == 0) return true;
    bytes.append(chunk, static_cast<std::size_t>(got));
    offset += got;
  }
}

// Lines end at CR LF, CR alone or LF alone, so that line numbers match an editor's.
std::vector<Line> SplitLines(std::string_view bytes) {
  std::vector<Line> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] != '\r' && bytes[i] != '\n') continue;
    LineEnd end = LineEnd::kLf;
    if (bytes[i] == '\r') {
      end = i + 1 < bytes.size() && bytes[i + 1] == '\n' ? LineEnd::kCrLf : LineEnd::kCr;
    }
    lines.push_back({std::string(bytes.substr(start, i - start)), end});
    if (end == LineEnd::kCrLf) ++i;
    start = i + 1;
  }
  if (start < bytes.size()) lines.push_back({std::string(bytes.substr(start)), LineEnd::kNone});
  return lines;
}

// The statements through the program's own reading loop.
bool ReadAsTheProgramDoes(QuestionFile& file, Statement* statements) {
  static QuestionBank bank;
  bank = {};
  const bool read = ReadQuestionBank(file, bank);
  for (int i = 1; i <= kStatementCount; ++i) {
    statements[i].text.assign(bank.texts[i].View());
    statements[i].category = bank.categories[i];
  }
  return read;
}

// ---------------------------------------------------------------- wording

// File bytes are never printed raw: anything but printable ASCII shows as \xNN.
std::string Quoted(std::string_view text) {
  std::string out = "\"";
  for (const unsigned char c : text) {
    if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
      out += static_cast<char>(c);
    } else {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\x%02X", c);
      out += escape;
    }
  }
  return out + "\"";
}

std::string CategoryName(std::uint8_t category) {
  return category == '\r' ? "CR" : Quoted(std::string_view(reinterpret_cast<char*>(&category), 1));
}

const Trait* TraitOf(std::uint8_t category) {
  for (int t = 1; t <= kTraitCount; ++t) {
    if (kTraits[t].members != nullptr && category != 0 &&
        std::strchr(kTraits[t].members, category) != nullptr) {
      return &kTraits[t];
    }
  }
  return nullptr;
}

std::string Normalised(std::string_view text) {
  std::string out;
  for (const unsigned char c : text) out += static_cast<char>(std::tolower(c));
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// ---------------------------------------------------------------- the checks

int ReadLines(const Check& check) {
  return std::min(static_cast<int>(check.lines.size()), kQuestionFileLines);
}

// Where the program's reading parts from the lines as an editor shows them,
// everything past that point is out of step; this marks the first such line.
void MarkOutOfStep(Check& check, int line) {
  check.in_step_lines = std::min(check.in_step_lines, line - 1);
}

// The program ends a line only at CR (with or without LF), so LF alone joins lines.
void CheckLineEnds(Check& check) {
  const int read_lines = ReadLines(check);
  check.in_step_lines = read_lines;
  bool any_cr = false;
  for (int n = 1; n <= read_lines; ++n) any_cr |= check.lines[n - 1].end != LineEnd::kLf;
  if (read_lines > 0 && !any_cr) {
    Error(check, 1,
          "line ends are LF alone: the program reads the whole file as one line, so "
          "statement 1 gets its first 60 bytes and no answer counts");
    MarkOutOfStep(check, 1);
  }
  for (int n = 1; n <= read_lines; ++n) {
    const LineEnd end = check.lines[n - 1].end;
    if (end == LineEnd::kLf && any_cr) {
      Error(check, n,
            "line ends in LF alone: the program reads it and the next line as one, so its "
            "lines no longer match the editor's from here (not checked further)");
      MarkOutOfStep(check, n);
    } else if (end == LineEnd::kCr) {
      Warning(check, n, "line ends in CR alone: the program reads it like CR LF, editors may not");
    } else if (end == LineEnd::kNone) {
      Warning(check, n, "the file's last line has no line end");
    }
  }
  for (int n = kQuestionFileLines + 1; n <= static_cast<int>(check.lines.size()); ++n) {
    const LineEnd end = check.lines[n - 1].end;
    if (end == LineEnd::kLf || end == LineEnd::kCr) {
      Warning(check, n, "line end other than CR LF past line 360: never read, but printed as is");
      return;
    }
  }
}

// Byte 26 ends the program's reading of a line; other control bytes reach the screen.
void CheckBytes(Check& check) {
  for (int n = 1; n <= ReadLines(check); ++n) {
    const std::string& text = check.lines[n - 1].text;
    for (std::size_t column = 0; column < text.size(); ++column) {
      const unsigned char c = text[column];
      const std::string where = " in column " + std::to_string(column + 1);
      if (c == kEndOfText) {
        Error(check, n,
              "byte 26" + where +
                  ": the program ends the line there and reads every later statement out of "
                  "step (not checked further)");
        MarkOutOfStep(check, n);
        break;
      }
      if (c < 0x20 || c == 0x7F) {
        Warning(check, n,
                "control byte " + Quoted(text.substr(column, 1)) + where +
                    ": the screen shows it as a control character");
      }
    }
  }
}

void CheckFileLength(Check& check) {
  const int count = static_cast<int>(check.lines.size());
  if (count >= kQuestionFileLines) return;
  Error(check, std::max(count, 1),
        "the file ends at line " + std::to_string(count) + " of 360: statements " +
            std::to_string(count / 2 + 1) + " to 180 get no category and count nowhere");
}

void CheckTextLengths(Check& check) {
  for (int n = 1; n <= ReadLines(check); n += 2) {
    const std::size_t length = check.lines[n - 1].text.size();
    const std::string size = "text is " + std::to_string(length) + " characters";
    if (length > static_cast<std::size_t>(kStatementLength)) {
      Error(check, n, size + ": the program keeps only the first 60");
    } else if (length > kFrameWidth) {
      Warning(check, n, size + ": the question frame covers character 53, the rest shows outside");
    } else if (length == 0) {
      Warning(check, n, "empty text: the question shows a choice with nothing after it");
    }
  }
}

// Each statement's category as the program reads it, while the reading is in step.
void CheckCategories(Check& check) {
  for (int i = 1; 2 * i <= check.in_step_lines; ++i) {
    const int n = 2 * i;
    const std::uint8_t category = check.statements[i].category;
    if (category == '\r') {
      Error(check, n,
            "empty category line: the program takes CR as the category, which counts "
            "nowhere, and passes line " +
                std::to_string(n + 1) +
                " with it, so every later statement is read one line late (not checked further)");
      MarkOutOfStep(check, n + 1);
      return;
    }
    if (CategoryPosition(category) == 0) {
      const bool lower = CategoryPosition(static_cast<std::uint8_t>(std::toupper(category))) != 0;
      Error(check, n,
            "category " + CategoryName(category) +
                (lower ? " is lower case: only the capital letters "
                       : " is not one of the letters ") +
                kCategoryLetters + " count");
    }
    if (check.lines[n - 1].text.size() > 1) {
      Warning(check, n,
              "category line " + Quoted(check.lines[n - 1].text) +
                  ": the program reads only its first character");
    }
  }
}

// How many statements each category has, as the program would count them.
void CheckCategoryCounts(Check& check) {
  for (const char* letter = kCategoryLetters; *letter != '\0'; ++letter) {
    int count = 0;
    for (int i = 1; i <= kStatementCount; ++i) count += check.statements[i].category == *letter;
    if (count != 9) {
      Error(check, 0,
            std::string("category ") + *letter + " has " + std::to_string(count) +
                " statements, not 9: the report's ideal count and maxima assume 9");
    }
  }
}

void CheckQuestions(Check& check) {
  for (int q = 1; 4 * q <= check.in_step_lines; ++q) {
    const std::uint8_t one = check.statements[2 * q - 1].category;
    const std::uint8_t two = check.statements[2 * q].category;
    if (CategoryPosition(one) == 0 || CategoryPosition(two) == 0) continue;
    const std::string question = "question " + std::to_string(q);
    if (one == two) {
      Error(check, 4 * q,
            question + ": both statements are in category " + CategoryName(one) +
                ", so the answer always counts there");
    } else if (const Trait* trait = TraitOf(one); trait != nullptr && trait == TraitOf(two)) {
      Warning(check, 4 * q,
              question + ": both statements belong to " + trait->name + " (" +
                  static_cast<char>(one) + " and " + static_cast<char>(two) +
                  "), so the answer counts for that trait either way");
    }
  }
}

void CheckRepeats(Check& check) {
  std::map<std::string, int> first_line;
  for (int i = 1; 2 * i - 1 <= check.in_step_lines; ++i) {
    const std::string key = Normalised(check.statements[i].text);
    if (key.empty()) continue;
    const auto [seen, is_new] = first_line.emplace(key, 2 * i - 1);
    if (!is_new) {
      Error(check, 2 * i - 1,
            "statement " + Quoted(check.statements[i].text) + " repeats line " +
                std::to_string(seen->second));
    }
  }
}

// A category shown mostly in one position would let the position, not the
// statement, decide; the table shows the balance, a lopsided one is flagged.
void ReportChoicePositions(Check& check, std::string& table, bool flag_lopsided) {
  std::string head = "category", ones = "choice 1", twos = "choice 2";
  for (const char* letter = kCategoryLetters; *letter != '\0'; ++letter) {
    int first = 0, second = 0;
    for (int q = 1; q <= kQuestionCount; ++q) {
      first += check.statements[2 * q - 1].category == *letter;
      second += check.statements[2 * q].category == *letter;
    }
    char cell[16];
    std::snprintf(cell, sizeof cell, "%3c", *letter);
    head += cell;
    std::snprintf(cell, sizeof cell, "%3d", first);
    ones += cell;
    std::snprintf(cell, sizeof cell, "%3d", second);
    twos += cell;
    if (flag_lopsided && std::abs(first - second) > 2) {
      Warning(check, 0,
              std::string("category ") + *letter + " stands " + std::to_string(first) +
                  " times as choice 1 and " + std::to_string(second) + " times as choice 2");
    }
  }
  table = head + "\n" + ones + "\n" + twos + "\n";
}

// ---------------------------------------------------------------- output

int PrintFindings(Check& check, const std::string& table, bool strict) {
  // File-wide findings follow the numbered ones.
  std::stable_sort(check.findings.begin(), check.findings.end(), [](const auto& a, const auto& b) {
    return (a.line == 0 ? 1 << 30 : a.line) < (b.line == 0 ? 1 << 30 : b.line);
  });
  int errors = 0, warnings = 0;
  for (const Finding& finding : check.findings) {
    const std::string where =
        finding.line == 0 ? check.path : check.path + ":" + std::to_string(finding.line);
    std::printf("%s: %s: %s\n", where.c_str(), finding.error ? "error" : "warning",
                finding.message.c_str());
    (finding.error ? errors : warnings) += 1;
  }
  std::printf("%s", table.c_str());
  std::printf("%s: %d error%s, %d warning%s\n", check.path.c_str(), errors, errors == 1 ? "" : "s",
              warnings, warnings == 1 ? "" : "s");
  return errors > 0 || (strict && warnings > 0) ? 1 : 0;
}

int Run(const char* path, bool strict) {
  static QuestionFile file;
  Check check;
  check.path = path;
  if (!OpenQuestionFile(file, path)) {
    std::fprintf(stderr, "keldra-check: cannot open %s: %s\n", path, std::strerror(errno));
    return 2;
  }
  std::string bytes;
  const bool read = ReadAllBytes(file.fd, bytes) && ReadAsTheProgramDoes(file, check.statements);
  const int read_errno = read ? 0 : (file.error != 0 ? file.error : errno);
  close(file.fd);
  if (!read) {
    std::fprintf(stderr, "keldra-check: cannot read %s: %s\n", path, std::strerror(read_errno));
    return 2;
  }
  check.lines = SplitLines(bytes);

  CheckLineEnds(check);
  CheckBytes(check);
  CheckFileLength(check);
  CheckTextLengths(check);
  CheckCategories(check);
  CheckQuestions(check);
  CheckRepeats(check);
  // Counts of a file read out of step would only describe the misreading.
  const bool in_step = check.in_step_lines == kQuestionFileLines;
  if (in_step) CheckCategoryCounts(check);
  std::string table;
  ReportChoicePositions(check, table, in_step);
  return PrintFindings(check, table, strict);
}

}  // namespace
}  // namespace keldra

int main(int argc, char** argv) {
  bool strict = false;
  const char* path = keldra::kQuestionFileName;
  int paths = 0;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--strict") == 0) {
      strict = true;
    } else if (argv[i][0] != '-' && paths++ == 0) {
      path = argv[i];
    } else {
      std::fprintf(stderr, "usage: keldra-check [--strict] [FILE]\n");
      return 2;
    }
  }
  return keldra::Run(path, strict);
}
