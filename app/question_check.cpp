// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Keldra Project Team
// The check behind keldra-check: reads a question file the way keldra does and
// reports, line by line, what would go wrong in a test.
//
// The statements are taken with the program's own reading loop, so a category
// is judged by the byte the program would count. The lines themselves (lengths,
// line ends, stray bytes) are judged from the same bytes as that reading passes
// them, numbered as an editor numbers them. The file is read once, from start to
// end, so a pipe serves as well as a file, and no further than the program reads
// and line 360 reaches (a little of the legend after it is looked at too). What is
// kept of each line is a fixed summary, so memory stays small whatever the file;
// a line that runs past kLongestLine bytes is reported and the reading ends there.
// A line missing or one too many is told once, where the alternation of texts
// and category lines breaks; the lines after it are then checked at the places
// their author meant, so one lost line makes one finding, not hundreds.
// Findings go to standard output, one per line, in line order:
//   FILE:LINE: error: ...    the test would go wrong
//   FILE:LINE: warning: ...  the test works, but a reader would notice
// Exit status: 0 with no errors (warnings alone pass, unless --strict), 1 with
// errors, 2 when the file cannot be opened or read.
//
// Unlike the test programs, which hold everything in fixed tables, this tool runs
// once over one file and ends, so it uses ordinary strings and containers, each
// bounded by the 360 lines it judges. File names are escaped as file contents are.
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

#include "app/question_check.h"
#include "engine/question_bank.h"
#include "engine/report.h"
#include "engine/tally.h"

namespace keldra {
namespace {

// Past this many characters the question frame covers a statement's text.
constexpr std::size_t kFrameWidth = 52;
// A line longer than this is no question file's line: the program would pass it
// to its CR however far that is (for ever on an endless stream), so the check
// reports it and reads no further.
constexpr std::size_t kLongestLine = 65536;
// Past line 360 the legend is looked at this far at most, for its line ends.
constexpr std::size_t kLegendLooked = 65536;
// Of each line this many first bytes are kept, to be quoted in findings.
constexpr std::size_t kQuotedBytes = 80;
// Lines past 360 kept as well, for a file whose statements stand a line or two
// further down than they should.
constexpr int kSpareLines = 4;
// A break in the alternation of texts and category lines is taken for a line
// missing or one too many when this many lines after it alternate the other way.
constexpr int kShiftEvidence = 4;
// Past this many such breaks the file is no question file: the lines after the
// last one are not set in step again.
constexpr int kMostShifts = 8;

// ---------------------------------------------------------------- the file

// kCut: the line ran past kLongestLine and was not read to its end.
enum class LineEnd { kCrLf, kCr, kLf, kNone, kCut };

// What the checks need of one line as an editor shows it.
struct Line {
  std::size_t length = 0;
  LineEnd end = LineEnd::kNone;
  std::string head;  // the first kQuotedBytes bytes
  // Control bytes among the characters the program keeps of a statement's text.
  std::size_t controls = 0;
  std::size_t first_control_column = 0;
  std::size_t last_control_column = 0;
  std::uint8_t first_control = 0;
  std::size_t end_of_text_column = 0;  // the first byte 26; 0 for none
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
  std::string path;                           // escaped, ready to print
  std::vector<Line> lines;                    // lines[0] is line 1; 360 + kSpareLines at most
  Statement statements[kStatementCount + 1];  // indexed 1 to 180
  // The file's lines as the author meant them, with a line missing or one too
  // many set right: the line that stands as place n of the 360 (0 for none), and
  // how many places the file fills.
  int line_at[kQuestionFileLines + 1] = {};
  int places = 0;
  // The first place whose line stands elsewhere than the program reads it, or 0.
  int first_shifted_place = 0;
  // Places 1 to this are read by the program exactly as they stand; past it the
  // reading is out of step with the lines, and statements are not checked one by one.
  int in_step_lines = 0;
  int legend_odd_line_end = 0;  // the first line past 360 ending in CR or LF alone, or 0
  int long_line = 0;            // the line that ran past kLongestLine, or 0
  std::vector<Finding> findings;
};

void Error(Check& check, int line, std::string message) {
  check.findings.push_back({line, true, std::move(message)});
}
void Warning(Check& check, int line, std::string message) {
  check.findings.push_back({line, false, std::move(message)});
}

// The lines as an editor numbers them, from the bytes the reading passes: a line
// ends at CR LF, CR alone or LF alone.
class LineSplitter final : public ByteWatcher {
 public:
  explicit LineSplitter(Check& check) : check_(check) {}

  void Passed(QuestionFile& file, std::uint8_t byte) override {
    if (done_) return;
    if (after_cr_) {
      after_cr_ = false;
      if (byte == '\n') {
        EndLine(LineEnd::kCrLf);
        return;
      }
      EndLine(LineEnd::kCr);
      if (done_) return;
    }
    if (byte == '\r') {
      after_cr_ = true;
    } else if (byte == '\n') {
      EndLine(LineEnd::kLf);
    } else {
      AddByte(file, byte);
    }
  }

  // True while the lines still need bytes the program's reading did not take.
  bool WantsMore() const { return !done_; }

  // At the end of the file: a last line without a line end.
  void Finish() {
    if (done_) return;
    if (after_cr_) {
      after_cr_ = false;
      EndLine(LineEnd::kCr);
    }
    if (!done_ && started_) EndLine(LineEnd::kNone);
    done_ = true;
  }

 private:
  int Number() const { return line_count_ + 1; }

  void AddByte(QuestionFile& file, std::uint8_t byte) {
    started_ = true;
    const std::size_t column = ++line_.length;
    if (Number() > kQuestionFileLines) {
      if (Number() <= kQuestionFileLines + kSpareLines && line_.head.size() < kQuotedBytes) {
        line_.head += static_cast<char>(byte);
      }
      if (++legend_bytes_ > kLegendLooked) Stop(file);
      return;
    }
    if (line_.head.size() < kQuotedBytes) line_.head += static_cast<char>(byte);
    if (line_.length > kLongestLine) {
      check_.long_line = Number();
      EndLine(LineEnd::kCut);
      Stop(file);
      return;
    }
    if (line_.end_of_text_column != 0) return;
    if (byte == kEndOfText) {
      line_.end_of_text_column = column;
    } else if ((byte < 0x20 || byte == 0x7F) && Number() % 2 == 1 &&
               column <= static_cast<std::size_t>(kStatementLength)) {
      if (line_.controls++ == 0) {
        line_.first_control_column = column;
        line_.first_control = byte;
      }
      line_.last_control_column = column;
    }
  }

  void EndLine(LineEnd end) {
    ++line_count_;
    if (line_count_ <= kQuestionFileLines + kSpareLines) {
      line_.end = end;
      check_.lines.push_back(std::move(line_));
    }
    if (line_count_ > kQuestionFileLines && (end == LineEnd::kCr || end == LineEnd::kLf)) {
      check_.legend_odd_line_end = line_count_;
      done_ = true;
    }
    line_ = Line{};
    started_ = false;
  }

  // Enough is known: the program's reading ends too, as after a failed read.
  void Stop(QuestionFile& file) {
    done_ = true;
    file.error = kReadingStopped;
  }

  Check& check_;
  Line line_;
  int line_count_ = 0;
  bool started_ = false;  // the line has a byte
  bool after_cr_ = false;
  bool done_ = false;
  std::size_t legend_bytes_ = 0;
};

// The checker's side of the program's reading: the statements as it loads them.
class StatementCopier final : public StatementSink {
 public:
  explicit StatementCopier(Statement* statements) : statements_(statements) {}
  void TakeText(int index, const char* chars, std::size_t length) override {
    statements_[index].text.assign(chars, length);
  }
  void TakeCategory(int index, std::uint8_t category) override {
    statements_[index].category = category;
  }
  void LinePassed(const QuestionFile&) override {}

 private:
  Statement* statements_;
};

// ---------------------------------------------------------------- wording

// File bytes and file names are never printed raw: anything but printable
// ASCII (and the quote and backslash) shows as \xNN.
std::string Escaped(std::string_view text) {
  std::string out;
  for (const unsigned char c : text) {
    if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
      out += static_cast<char>(c);
    } else {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\x%02X", c);
      out += escape;
    }
  }
  return out;
}

std::string Quoted(std::string_view text) {
  std::string quoted = "\"";
  quoted += Escaped(text);
  quoted += '"';
  return quoted;
}

// A line as kept: whole when short, its start and its length when not.
std::string QuotedLine(const Line& line) {
  if (line.length <= line.head.size()) return Quoted(line.head);
  return Quoted(line.head) + "... (" + std::to_string(line.length) + " characters)";
}

// 65536 as "65,536".
std::string Grouped(std::size_t number) {
  const std::string digits = std::to_string(number);
  std::string grouped;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) grouped += ',';
    grouped += digits[i];
  }
  return grouped;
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

// "1 statement", "2 statements".
std::string Counted(int count, const char* noun) {
  return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

// The line at place n, or nullptr where a line is missing.
const Line* LineAt(const Check& check, int place) {
  const int line = check.line_at[place];
  return line == 0 ? nullptr : &check.lines[line - 1];
}

// The line number a finding about place n names: its own line, or for a missing
// one the line after the gap.
int Where(const Check& check, int place) {
  for (int p = place; p <= check.places; ++p) {
    if (check.line_at[p] != 0) return check.line_at[p];
  }
  return std::max(static_cast<int>(check.lines.size()), 1);
}

// Where the program's reading parts from the lines, everything past that point
// is out of step; this marks the first such place.
void MarkOutOfStep(Check& check, int place) {
  check.in_step_lines = std::min(check.in_step_lines, place - 1);
}

// The same, from the line number an editor shows.
void MarkOutOfStepAtLine(Check& check, int line) {
  for (int place = 1; place <= check.places; ++place) {
    if (check.line_at[place] >= line) {
      MarkOutOfStep(check, place);
      return;
    }
  }
}

// ------------------------------------------------ a line missing or too many

// What a line looks like: a category line holds one character, a statement's
// text several words; anything between tells nothing.
enum class Kind { kText, kCategory, kEither };

Kind KindOf(const Line& line) {
  if (line.end == LineEnd::kCut) return Kind::kEither;
  if (line.length == 1) return Kind::kCategory;
  if (line.length >= 4) return Kind::kText;
  return Kind::kEither;
}

bool Fits(const Check& check, int line, int place) {
  const Kind kind = KindOf(check.lines[line - 1]);
  return kind == Kind::kEither || kind == (place % 2 == 1 ? Kind::kText : Kind::kCategory);
}

// Line `line` breaks the alternation at `place`; true when the lines from it on
// go on alternating as if the line stood one place further down.
bool StartsAShift(const Check& check, int line, int place) {
  const int count = static_cast<int>(check.lines.size());
  int telling = 0;
  for (int n = line; n < line + kShiftEvidence && n <= count; ++n) {
    if (!Fits(check, n, place + 1 + (n - line))) return false;
    telling += KindOf(check.lines[n - 1]) != Kind::kEither;
  }
  return telling >= 2;
}

bool SameLine(const Line& a, const Line& b) {
  return a.length == b.length && a.end == b.end && a.head == b.head;
}

// The category lines among the lines kept: 180 in a whole file whose legend
// has no line of one character.
int CategoryLines(const Check& check) {
  int count = 0;
  for (const Line& line : check.lines) count += KindOf(line) == Kind::kCategory;
  return count;
}

// Line `line` breaks the alternation at `place`: a line too many (this one or
// the one above it) when the count of category lines says so, else a line
// missing before it.
bool TooMany(const Check& check, int place) {
  const int categories = CategoryLines(check);
  return place % 2 == 1 ? categories > kStatementCount : categories >= kStatementCount;
}

void ReportShift(Check& check, int line, int place, bool too_many) {
  const std::string off = ", so the program reads every later line one place off (checked on ";
  const Line& found = check.lines[line - 1];
  if (too_many && SameLine(check.lines[line - 2], found)) {
    Error(check, line - 1,
          "line " + QuotedLine(found) + " is given twice, on lines " + std::to_string(line - 1) +
              " and " + std::to_string(line) + ": one is too many" + off + "without it)");
    return;
  }
  const bool text_wanted = place % 2 == 1;
  const std::string what =
      std::string(text_wanted ? "a category line " : "a statement's text ") + QuotedLine(found) +
      " where statement " + std::to_string((place + 1) / 2) + "'s " +
      (text_wanted ? "text" : "category") + " belongs: ";
  const std::string why =
      too_many ? std::string(text_wanted ? "one category line" : "one text") +
                     " too many, this or the one above it"
               : std::string(text_wanted ? "a statement's text" : "a category line") +
                     " is missing before it";
  Error(check, line, what + why + off + (too_many ? "without it)" : "as if the line were there)"));
}

// Sets each line at its place. A break in the alternation of texts and
// categories that the following lines confirm is a line missing, and the place
// stays empty, or a line too many, and the line is passed over.
void PlaceLines(Check& check) {
  const int count = static_cast<int>(check.lines.size());
  int line = 1, place = 1, shifts = 0;
  while (place <= kQuestionFileLines && line <= count) {
    if (shifts < kMostShifts && !Fits(check, line, place) && StartsAShift(check, line, place)) {
      ++shifts;
      if (check.first_shifted_place == 0) check.first_shifted_place = place;
      const bool too_many = line > 1 && TooMany(check, place);
      ReportShift(check, line, place, too_many);
      if (too_many) {
        ++line;
      } else {
        ++place;
      }
      continue;
    }
    check.line_at[place++] = line++;
  }
  check.places = std::min(place - 1, kQuestionFileLines);
}

// Past a shift the program's statements are not the author's: they are taken
// from the lines at their places, as the program would read them there.
void TakeStatementsFromPlaces(Check& check) {
  if (check.first_shifted_place == 0) return;
  for (int i = (check.first_shifted_place + 1) / 2; i <= kStatementCount; ++i) {
    Statement& statement = check.statements[i];
    statement = Statement{};
    if (const Line* text = LineAt(check, 2 * i - 1); text != nullptr && 2 * i - 1 <= check.places) {
      statement.text = text->head.substr(0, std::min<std::size_t>(text->length, kStatementLength));
    }
    if (const Line* category = LineAt(check, 2 * i); category != nullptr && 2 * i <= check.places) {
      statement.category = category->length == 0 ? '\r' : static_cast<std::uint8_t>(category->head[0]);
    }
  }
}

// ------------------------------------------------------------ line by line

// The program ends a line only at CR (with or without LF), so LF alone joins lines.
void CheckLineEnds(Check& check) {
  const int read_lines = ReadLines(check);
  bool any_cr_lf = false, any_cr = false, any_lf = false;
  for (int n = 1; n <= read_lines; ++n) {
    const LineEnd end = check.lines[n - 1].end;
    any_cr_lf |= end == LineEnd::kCrLf;
    any_cr |= end == LineEnd::kCr;
    any_lf |= end == LineEnd::kLf;
  }
  if (any_lf && !any_cr_lf && !any_cr) {
    Error(check, 1,
          "line ends are LF alone: the program reads the whole file as one line, so "
          "statement 1 gets its first 60 bytes and no answer counts; give every line CR LF "
          "with: sed 's/$/\\r/' OLD > NEW");
    MarkOutOfStep(check, 1);
    return;
  }
  const bool cr_alone = any_cr && !any_cr_lf && !any_lf;
  if (cr_alone) {
    Warning(check, 1,
            "line ends are CR alone: the program reads them like CR LF, editors may not; "
            "give every line CR LF with: sed 's/\\r/\\r\\n/g' OLD > NEW");
  }
  for (int n = 1; n <= read_lines; ++n) {
    const LineEnd end = check.lines[n - 1].end;
    if (end == LineEnd::kLf) {
      Error(check, n,
            "line ends in LF alone: the program reads it and the next line as one, so its "
            "lines no longer match the editor's from here (not checked further)");
      MarkOutOfStepAtLine(check, n);
    } else if (end == LineEnd::kCr && (any_cr_lf || any_lf)) {
      Warning(check, n, "line ends in CR alone: the program reads it like CR LF, editors may not");
    } else if (end == LineEnd::kNone) {
      Warning(check, n, "the file's last line has no line end");
    }
  }
  if (check.legend_odd_line_end != 0 && !cr_alone) {
    Warning(check, check.legend_odd_line_end,
            "line end other than CR LF past line 360: never read, but printed as is");
  }
}

// A line with no end in sight: the program would pass it to its CR.
void CheckLongLine(Check& check) {
  if (check.long_line == 0) return;
  Error(check, check.long_line,
        "line runs past " + Grouped(kLongestLine) +
            " bytes without a line end: the program would read on to the next CR, for ever "
            "if none comes (not read further)");
  MarkOutOfStepAtLine(check, check.long_line);
}

// Byte 26 ends the program's reading of a line; other control bytes in the text
// the program keeps reach the screen. Many in one line make one finding.
void CheckBytes(Check& check) {
  for (int n = 1; n <= ReadLines(check); ++n) {
    const Line& line = check.lines[n - 1];
    if (line.controls == 1) {
      Warning(check, n,
              "control byte " + Quoted(std::string(1, static_cast<char>(line.first_control))) +
                  " in column " + std::to_string(line.first_control_column) +
                  ": the screen shows it as a control character");
    } else if (line.controls > 1) {
      Warning(check, n,
              Grouped(line.controls) + " control bytes in columns " +
                  std::to_string(line.first_control_column) + " to " +
                  std::to_string(line.last_control_column) + ", the first " +
                  Quoted(std::string(1, static_cast<char>(line.first_control))) +
                  ": the screen shows them as control characters");
    }
    if (line.end_of_text_column != 0) {
      Error(check, n,
            "byte 26 in column " + std::to_string(line.end_of_text_column) +
                ": the program ends the line there and reads every later statement out of "
                "step (not checked further)");
      MarkOutOfStepAtLine(check, n);
    }
  }
}

void CheckFileLength(Check& check) {
  if (check.places >= kQuestionFileLines || check.long_line != 0) return;
  const int count = static_cast<int>(check.lines.size());
  const int first = check.places / 2 + 1;
  const std::string statements =
      first == kStatementCount ? "statement 180 gets no category and counts"
                               : "statements " + std::to_string(first) + " to 180 get no category and count";
  Error(check, std::max(count, 1),
        "the file ends at line " + std::to_string(count) + " of 360: " + statements + " nowhere");
}

void CheckTextLengths(Check& check) {
  for (int place = 1; place <= check.places; place += 2) {
    const Line* line = LineAt(check, place);
    if (line == nullptr || line->end == LineEnd::kCut) continue;  // told of already
    const std::size_t length = line->length;
    const int n = check.line_at[place];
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
    const Line* line = LineAt(check, 2 * i);
    if (line == nullptr) continue;  // a line missing, told of already
    const int n = check.line_at[2 * i];
    const std::uint8_t category = check.statements[i].category;
    if (category == '\r') {
      Error(check, n,
            "empty category line: the program takes CR as the category, which counts "
            "nowhere, and passes line " +
                std::to_string(n + 1) +
                " with it, so every later statement is read one line late (not checked further)");
      MarkOutOfStep(check, 2 * i + 1);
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
    if (line->length > 1) {
      Warning(check, n,
              "category line " + QuotedLine(*line) +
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
            std::string("category ") + *letter + " has " + Counted(count, "statement") +
                ", not 9: the report's ideal count and maxima assume 9");
    }
  }
}

void CheckQuestions(Check& check) {
  for (int q = 1; 4 * q <= check.in_step_lines; ++q) {
    const std::uint8_t one = check.statements[2 * q - 1].category;
    const std::uint8_t two = check.statements[2 * q].category;
    if (CategoryPosition(one) == 0 || CategoryPosition(two) == 0) continue;
    const std::string question = "question " + std::to_string(q);
    const int n = Where(check, 4 * q);
    if (one == two) {
      Error(check, n,
            question + ": both statements are in category " + CategoryName(one) +
                ", so the answer always counts there");
    } else if (const Trait* trait = TraitOf(one); trait != nullptr && trait == TraitOf(two)) {
      Warning(check, n,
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
    const int n = Where(check, 2 * i - 1);
    const auto [seen, is_new] = first_line.emplace(key, n);
    if (!is_new) {
      Error(check, n,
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

// One pass over the file: the program's reading, the lines seen as it passes
// them, then on to the end of line 360 and a little of the legend.
bool ReadFile(QuestionFile& file, Check& check) {
  LineSplitter lines(check);
  file.watcher = &lines;
  StatementCopier copier(check.statements);
  ReadStatements(file, copier);
  std::uint8_t byte;
  while (lines.WantsMore() && TakeByte(file, byte)) {
  }
  lines.Finish();
  file.watcher = nullptr;
  return file.error == 0 || file.error == kReadingStopped;
}

}  // namespace

int CheckQuestionFile(const char* path, bool strict) {
  static QuestionFile file;
  Check check;
  check.path = Escaped(path);
  if (!OpenQuestionFile(file, path)) {
    std::fprintf(stderr, "keldra-check: cannot open %s: %s\n", check.path.c_str(),
                 std::strerror(errno));
    return 2;
  }
  const bool read = ReadFile(file, check);
  close(file.fd);
  if (!read) {
    std::fprintf(stderr, "keldra-check: cannot read %s: %s\n", check.path.c_str(),
                 std::strerror(file.error));
    return 2;
  }

  PlaceLines(check);
  TakeStatementsFromPlaces(check);
  check.in_step_lines = check.places;
  CheckLineEnds(check);
  CheckLongLine(check);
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

}  // namespace keldra

