// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Keldra Project Team
// The test flow end to end: the real program under a pseudo-terminal, its screen
// read back through libvterm. The question screen cell by cell, the keys it
// ignores, a full run for two test takers, the interrupt key, the missing question
// file and the floating-point check.
#include <signal.h>

#include <chrono>
#include <functional>
#include <ostream>
#include <regex>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "tests/support/keldra_steps.h"
#include "tests/support/pty_session.h"

namespace keldra::testing {
namespace {

// The colour scheme as the terminal shows it: paper 8 is black.
constexpr int kAccentInk = 2;
constexpr int kHighlightInk = 14;
constexpr int kMarkerInk = 13;
constexpr int kBodyInk = 3;
constexpr int kFramePaper = 6;
constexpr int kPlainPaper = 0;
constexpr int kStartPaper = 0;  // the start-up paper, PC black, in force until the first frame

SessionOptions ProgramWith(const std::string& program, const std::string& question_file) {
  SessionOptions options;
  options.program = program;
  options.question_file = question_file;
  return options;
}

std::string Statement(int n) {
  return "Statement " + std::to_string(n);
}

// Expects `text` at (column, row) onward, every cell in the given colours.
void ExpectText(const PtySession& session, int column, int row, const std::string& text,
                CellColours colours) {
  EXPECT_EQ(session.Text(column, column + static_cast<int>(text.size()) - 1, row), text)
      << "at column " << column << ", row " << row;
  // A blank shows no ink: only its paper counts.
  for (int i = 0; i < static_cast<int>(text.size()); ++i) {
    CellColours shown = session.Colours(column + i, row);
    if (text[i] == ' ') shown.ink = colours.ink;
    EXPECT_EQ(shown, colours) << "'" << text[i] << "' at column " << column + i << ", row " << row;
  }
}

void ExpectBlank(const PtySession& session, int first, int last, int row, int paper) {
  for (int column = first; column <= last; ++column) {
    EXPECT_EQ(session.Glyph(column, row), U' ') << "column " << column << ", row " << row;
    EXPECT_EQ(session.Colours(column, row).paper, paper) << "column " << column << ", row " << row;
  }
}

// A double frame in the frame colours; says nothing of its inside.
void ExpectFrame(const PtySession& session, int x1, int y1, int x2, int y2) {
  const CellColours frame{kAccentInk, kFramePaper};
  auto expect = [&](int column, int row, char32_t glyph) {
    EXPECT_EQ(session.Glyph(column, row), glyph) << "frame at column " << column << ", row " << row;
    EXPECT_EQ(session.Colours(column, row), frame)
        << "frame at column " << column << ", row " << row;
  };
  expect(x1, y1, U'╔');
  expect(x2, y1, U'╗');
  expect(x1, y2, U'╚');
  expect(x2, y2, U'╝');
  for (int row = y1 + 1; row < y2; ++row) {
    expect(x1, row, U'║');
    expect(x2, row, U'║');
  }
  for (int column = x1 + 1; column < x2; ++column) {
    expect(column, y1, U'═');
    expect(column, y2, U'═');
  }
}

struct QuestionPapers {
  int text = kPlainPaper;   // the paper of the texts and cleared line tails
  int clear = kStartPaper;  // the paper of the screen clear before question 1 or 46
};

// The whole question screen for question `q`, cell by cell.
void ExpectQuestionScreen(const PtySession& session, int q, const std::string& first,
                          const std::string& second, QuestionPapers papers) {
  SCOPED_TRACE("question " + std::to_string(q) + "\n" + session.Screen());
  const std::string number = std::to_string(q);
  const int number_column = q < 10 ? 8 : 7;
  ExpectText(session, number_column, 12, number + ") ", {kHighlightInk, papers.text});
  ExpectText(session, 11, 12, "----", {kMarkerInk, papers.text});
  ExpectText(session, 11, 14, "----", {kMarkerInk, papers.text});

  struct Choice {
    int row;
    const char* label;
    const std::string& text;
  };
  for (const Choice& choice : {Choice{12, " 1. ", first}, Choice{14, " 2. ", second}}) {
    ExpectText(session, 15, choice.row, choice.label, {kBodyInk, papers.text});
    // Up to column 70 inside the frame; the frame's right side takes column 71.
    const std::string inside = choice.text.substr(0, 52);
    ExpectText(session, 19, choice.row, inside, {kBodyInk, papers.text});
    int tail = 19 + static_cast<int>(inside.size());
    if (choice.text.size() > 53) {
      const std::string outside = choice.text.substr(53);
      ExpectText(session, 72, choice.row, outside, {kBodyInk, papers.text});
      ExpectBlank(session, tail, 70, choice.row, papers.text);
      tail = 72 + static_cast<int>(outside.size());
    } else {
      ExpectBlank(session, tail, 70, choice.row, papers.text);
      tail = 72;
    }
    ExpectBlank(session, tail, 80, choice.row, papers.text);
  }

  ExpectFrame(session, 6, 7, 71, 19);
  // The frame's inside is not painted: what the screen clear left stays.
  for (int row = 8; row <= 18; ++row) {
    if (row == 12 || row == 14) continue;
    ExpectBlank(session, 7, 70, row, papers.clear);
  }
  ExpectBlank(session, 7, number_column - 1, 12, papers.clear);
  ExpectBlank(session, 7, 10, 14, papers.clear);
  for (int row : {1, 6, 20, 25}) ExpectBlank(session, 1, 80, row, papers.clear);
  ExpectBlank(session, 1, 5, 12, papers.clear);

  // The key is awaited on the frame's bottom right corner.
  EXPECT_EQ(session.Cursor(), std::make_pair(71, 19));
  EXPECT_TRUE(session.CursorVisible());
}

// ---------------------------------------------------------------------------
// The question screen
// ---------------------------------------------------------------------------

class QuestionScreen : public ::testing::TestWithParam<const char*> {};

TEST_P(QuestionScreen, DrawsQuestionsOneToTenCellByCell) {
  PtySession session(ProgramWith(GetParam(), MakeQuestionFile()));
  ASSERT_TRUE(AnswerStartup(session)) << session.Screen();
  for (int q = 1; q <= 10; ++q) {
    ASSERT_TRUE(WaitForQuestion(session, q)) << session.Screen();
    // Until the first frame no paper has been set: question 1 writes on the start paper.
    const QuestionPapers papers{q == 1 ? kStartPaper : kPlainPaper, kStartPaper};
    ExpectQuestionScreen(session, q, Statement(2 * q - 1), Statement(2 * q), papers);
    session.Type(q % 2 ? "1" : "2");
  }
}

INSTANTIATE_TEST_SUITE_P(BothPrograms, QuestionScreen, ::testing::Values("keldra", "keldra-soft"),
                         [](const ::testing::TestParamInfo<const char*>& program) {
                           return program.param == std::string("keldra") ? "Fpu" : "Soft";
                         });

TEST(QuestionScreenText, LongStatementMeetsTheFrameAndLeavesNothingBehind) {
  QuestionList questions = MakeQuestions();
  const std::string sixty = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ01234567";
  ASSERT_EQ(sixty.size(), 60u);
  questions.texts[0] = sixty;
  questions.texts[1] = sixty.substr(0, 53);
  PtySession session(ProgramWith("keldra", QuestionFileText(questions)));
  ASSERT_TRUE(AnswerStartup(session)) << session.Screen();

  ExpectQuestionScreen(session, 1, questions.texts[0], questions.texts[1],
                       {kStartPaper, kStartPaper});
  // The 53rd character ('0') is under the frame's right side; 54 to 60 stand outside.
  EXPECT_EQ(session.Glyph(71, 12), U'║');
  EXPECT_EQ(session.Text(72, 78, 12), "1234567");
  EXPECT_EQ(session.Glyph(71, 14), U'║');
  EXPECT_EQ(session.Text(72, 78, 14), "       ");

  // Question 2 is drawn over question 1 without a clear: the tails are blanked.
  session.Type("1");
  ASSERT_TRUE(WaitForQuestion(session, 2));
  ExpectQuestionScreen(session, 2, Statement(3), Statement(4), {kPlainPaper, kStartPaper});
}

TEST(QuestionScreenKeys, KeysOtherThanOneAndTwoChangeNothing) {
  PtySession session(ProgramWith("keldra", MakeQuestionFile()));
  ASSERT_TRUE(AnswerStartup(session));
  ASSERT_TRUE(AnswerQuestions(session, 1, 4, [](int) { return '1'; }));
  ASSERT_TRUE(WaitForQuestion(session, 5));
  const std::string screen = session.Screen();
  const std::string output_before = session.Output();

  struct Key {
    const char* name;
    const char* bytes;
  };
  const Key keys[] = {{"0", "0"},
                      {"3", "3"},
                      {"9", "9"},
                      {"letter", "a"},
                      {"Y", "Y"},
                      {"Enter", "\r"},
                      {"space", " "},
                      {"Tab", "\t"},
                      {"Backspace", "\x7f"},
                      {"Ctrl-C", "\x03"},
                      {"Esc", "\x1b"},
                      {"cursor up", "\x1b[A"},
                      {"F1", "\x1bOP"},
                      {"F5", "\x1b[15~"},
                      {"Alt-1",
                       "\x1b"
                       "1"},
                      {"Ctrl-A", "\x01"},
                      {"Ctrl-D", "\x04"},
                      {"code page 437 byte", "\xc3\xa9"}};
  for (const Key& key : keys) {
    SCOPED_TRACE(key.name);
    session.TypeAndSettle(key.bytes, 120);
    EXPECT_FALSE(session.Exited());
    EXPECT_EQ(session.Screen(), screen);
    EXPECT_EQ(session.Cursor(), std::make_pair(71, 19));
    EXPECT_EQ(ShownQuestion(session), 5);
  }
  // Moving the cursor or re-sending colours would still be harmless; new text would not.
  EXPECT_EQ(session.Output().find("Statement", output_before.size()), std::string::npos);

  session.Type("2");
  ASSERT_TRUE(WaitForQuestion(session, 6)) << session.Screen();
  ExpectQuestionScreen(session, 6, Statement(11), Statement(12), {kPlainPaper, kStartPaper});
}

// A lone Esc is a key of its own once its moment has passed (and ignored
// here), so the 1 pressed a tenth of a second after it answers the question.
TEST(QuestionScreenKeys, TheKeyAfterALoneEscAnswers) {
  PtySession session(ProgramWith("keldra", MakeQuestionFile()));
  ASSERT_TRUE(AnswerStartup(session)) << session.Screen();
  session.Type("\x1b");
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  session.Type("1");
  ASSERT_TRUE(WaitForQuestion(session, 2)) << session.Screen();
  ExpectQuestionScreen(session, 2, Statement(3), Statement(4), {kPlainPaper, kStartPaper});
}

// A two-code key counts by its codes: Alt-N's scan code is 0x31, the code of 1,
// and Alt-M's 0x32, the code of 2, so each answers a question like that digit.
TEST(QuestionScreenKeys, AltNAndAltMAnswerAsTheirScanCodesSay) {
  PtySession session(ProgramWith("keldra", MakeQuestionFile()));
  ASSERT_TRUE(AnswerStartup(session));
  for (const char* alt : {"\x1bn", "\x1bM"}) {
    const int question = ShownQuestion(session);
    SCOPED_TRACE(question);
    session.Type(alt);
    ASSERT_TRUE(WaitForQuestion(session, question + 1)) << session.Screen();
  }
}

// ---------------------------------------------------------------------------
// Whole runs: two test takers and the closing dialog
// ---------------------------------------------------------------------------

void ExpectClosingDialog(const PtySession& session) {
  SCOPED_TRACE(session.Screen());
  ExpectFrame(session, 14, 10, 62, 14);
  ExpectText(session, 18, 12, kAnotherPersonPrompt, {kHighlightInk, kPlainPaper});
  EXPECT_EQ(session.Cursor(), std::make_pair(56, 12));
  // The rest of the screen was cleared on plain paper.
  for (int row : {1, 9, 15, 25}) ExpectBlank(session, 1, 80, row, kPlainPaper);
  ExpectBlank(session, 15, 17, 12, kPlainPaper);
}

// Each question answered from a script, checking that every one shows its own statements.
void AnswerAllNinety(PtySession& session, const std::function<char(int)>& answer) {
  for (int q = 1; q <= 90; ++q) {
    ASSERT_TRUE(WaitForQuestion(session, q)) << session.Screen();
    ASSERT_EQ(session.Text(19, 18 + static_cast<int>(Statement(2 * q - 1).size()), 12),
              Statement(2 * q - 1));
    ASSERT_EQ(session.Text(19, 18 + static_cast<int>(Statement(2 * q).size()), 14),
              Statement(2 * q));
    if (q == 46) {
      // The second half starts on a freshly cleared screen, not drawn over question 45.
      ExpectQuestionScreen(session, 46, Statement(91), Statement(92), {kPlainPaper, kPlainPaper});
    }
    session.Type(std::string(1, answer(q)));
  }
}

// The detail report's counts line for the tally that `answer` gives, with
// MakeQuestionFile's categories: statement n carries letter (n - 1) % 20 of the list.
std::string ExpectedCountsLine(const std::function<char(int)>& answer) {
  const std::string letters = "GLITVSRDCENAPXBOZKFW";
  int counts[128] = {};
  for (int q = 1; q <= 90; ++q) {
    const int statement = answer(q) == '2' ? 2 * q : 2 * q - 1;
    ++counts[static_cast<unsigned char>(letters[(statement - 1) % 20])];
  }
  const char* groups[] = {"LPI", "TV", "XSBO", "CDR", "KEZ", "FW", "NGA"};
  std::string line = " ";
  for (int g = 0; g < 7; ++g) {
    if (g > 0) line += g == 6 ? "    " : "     ";
    for (const char* letter = groups[g]; *letter; ++letter) {
      if (letter != groups[g]) line += "  ";
      line += std::to_string(counts[static_cast<unsigned char>(*letter)]);
    }
  }
  return line;
}

// The report after question 90 counts the chosen statements' categories.
void ExpectReportCounts(PtySession& session, const std::function<char(int)>& answer) {
  ASSERT_TRUE(WaitForReport(session)) << session.Screen();
  const std::string expected = ExpectedCountsLine(answer);
  EXPECT_EQ(session.Text(1, static_cast<int>(expected.size()), 19), expected) << session.Screen();
  EXPECT_EQ(session.Colours(2, 19).ink, kHighlightInk);
}

struct ClosingCase {
  const char* name;
  const char* yes;
  const char* no;
};

void PrintTo(const ClosingCase& closing, std::ostream* out) {
  *out << closing.name;
}

class FullRun : public ::testing::TestWithParam<ClosingCase> {};

TEST_P(FullRun, SecondTestTakerStartsAtQuestionOneAndNoEndsTheProgram) {
  PtySession session(ProgramWith("keldra", MakeQuestionFile()));
  ASSERT_TRUE(AnswerStartup(session)) << session.Screen();
  const auto answer = [](int q) { return q % 3 == 0 || q % 7 == 0 ? '2' : '1'; };
  AnswerAllNinety(session, answer);
  ExpectReportCounts(session, answer);
  ASSERT_TRUE(CloseReport(session)) << session.Screen();
  ExpectClosingDialog(session);

  // The closing dialog takes only Y, y, N, n and Enter.
  const std::string dialog = session.Screen();
  for (const char* key : {"x", "1", " ", "\x1b", "\x03"}) {
    session.TypeAndSettle(key, 120);
    EXPECT_EQ(session.Screen(), dialog) << "after " << int{key[0]};
  }

  session.Type(GetParam().yes);
  // Straight back to question 1: no start-up dialog, the screen cleared on plain paper.
  ASSERT_TRUE(WaitForQuestion(session, 1)) << session.Screen();
  EXPECT_EQ(session.Screen().find(kMonitorPrompt), std::string::npos);
  ExpectQuestionScreen(session, 1, Statement(1), Statement(2), {kPlainPaper, kPlainPaper});
  // The same answers give the same report: the tally started again from zero.
  AnswerAllNinety(session, answer);
  ExpectReportCounts(session, answer);
  ASSERT_TRUE(CloseReport(session)) << session.Screen();
  ExpectClosingDialog(session);

  session.Type(GetParam().no);
  ASSERT_EQ(session.WaitForExit(), 0) << session.Screen();
  // The last thing drawn is a clear screen, given back in the terminal's own
  // colours for whatever runs next.
  for (int row = 1; row <= 25; ++row) ExpectBlank(session, 1, 80, row, -1);
  EXPECT_EQ(session.Colours(40, 12).paper, -1);
  EXPECT_EQ(session.Cursor(), std::make_pair(1, 1));
  EXPECT_TRUE(session.TerminalModesRestored()) << session.TerminalModesDifference();
  EXPECT_TRUE(session.RestoreSentLast());
  EXPECT_TRUE(session.CursorVisible());
}

INSTANTIATE_TEST_SUITE_P(ClosingKeys, FullRun,
                         ::testing::Values(ClosingCase{"UpperCase", "Y", "N"},
                                           ClosingCase{"LowerCase", "y", "n"},
                                           ClosingCase{"Enter", "\r", "N"}),
                         [](const ::testing::TestParamInfo<ClosingCase>& closing) {
                           return closing.param.name;
                         });

// ---------------------------------------------------------------------------
// Ways out: the interrupt key, the failure report, the floating-point check
// ---------------------------------------------------------------------------

TEST(InterruptKey, CtrlBackslashAtAQuestionEndsWith255LeavingTheScreen) {
  PtySession session(ProgramWith("keldra", MakeQuestionFile()));
  ASSERT_TRUE(AnswerStartup(session));
  ASSERT_TRUE(AnswerQuestions(session, 1, 2, [](int) { return '2'; }));
  ASSERT_TRUE(WaitForQuestion(session, 3));

  session.Type("\x1c");
  EXPECT_EQ(session.WaitForExit(), 255);
  // "^C" at the cursor, over the frame's corner, then a line end.
  EXPECT_EQ(session.Text(71, 72, 19), "^C") << session.Screen();
  EXPECT_EQ(session.Cursor(), std::make_pair(1, 20));
  // The question screen stays; the end-of-run clear does not happen.
  EXPECT_EQ(ShownQuestion(session), 3);
  EXPECT_EQ(session.Text(19, 29, 12), Statement(5));
  EXPECT_EQ(session.Glyph(6, 7), U'╔');
  EXPECT_TRUE(session.TerminalModesRestored()) << session.TerminalModesDifference();
  EXPECT_TRUE(session.RestoreSentLast());
  EXPECT_TRUE(session.CursorVisible());
}

// An interrupt already waiting when a frame is drawn is acted on after its first
// piece, not after the whole frame. The interrupt key pressed in the program's
// first moment waits so for the first write, the monitor dialog's.
TEST(InterruptKey, PendingAsAFrameStartsStopsAfterItsFirstPiece) {
  SessionOptions options = ProgramWith("keldra", MakeQuestionFile());
  options.quit_key_before_start = true;
  PtySession session(options);
  EXPECT_EQ(session.WaitForExit(), 255);
  // The monitor dialog's screen is cleared; of its frame only the top-left corner
  // at (16, 6) is drawn, with "^C" after it.
  EXPECT_EQ(session.Row(6), std::string(15, ' ') + "╔^C" + std::string(62, ' '))
      << session.Screen();
  for (int row = 7; row <= 10; ++row) EXPECT_EQ(session.Row(row), std::string(80, ' '));
  EXPECT_TRUE(session.TerminalModesRestored()) << session.TerminalModesDifference();
}

const std::regex kFailureReport(R"(Runtime error 002 at [0-9A-F]{4}:[0-9A-F]{4}\.)");

class MissingQuestionFile : public ::testing::TestWithParam<const char*> {};

TEST_P(MissingQuestionFile, ReportsRuntimeError002BeforeDrawingAnything) {
  SessionOptions options = ProgramWith(GetParam(), "");
  options.write_question_file = false;
  PtySession session(options);
  EXPECT_EQ(session.WaitForExit(), 2);
  EXPECT_TRUE(std::regex_search(session.Row(1), kFailureReport)) << session.Screen();
  // Nothing else on the screen: no dialog, no frame, not even a colour.
  for (int row = 2; row <= 25; ++row) ExpectBlank(session, 1, 80, row, -1);
  EXPECT_TRUE(session.TerminalModesRestored()) << session.TerminalModesDifference();
  EXPECT_TRUE(session.CursorVisible());
}

// The report stands at the user's cursor, under what the shell showed before,
// also when the terminal never says where that cursor is.
struct ShellScreen {
  const char* name;
  bool terminal_replies;
};

void PrintTo(const ShellScreen& screen, std::ostream* out) {
  *out << screen.name;
}

class FailureReportAtTheUsersCursor : public ::testing::TestWithParam<ShellScreen> {};

TEST_P(FailureReportAtTheUsersCursor, UnderTheShellsLines) {
  SessionOptions options = ProgramWith("keldra", "");
  options.write_question_file = false;
  options.screen_before = "$ cd /nowhere\r\n$ keldra\r\n";
  options.terminal_replies = GetParam().terminal_replies;
  PtySession session(options);
  EXPECT_EQ(session.WaitForExit(), 2);
  EXPECT_EQ(Trimmed(session.Row(1)), "$ cd /nowhere") << session.Screen();
  EXPECT_EQ(Trimmed(session.Row(2)), "$ keldra");
  EXPECT_TRUE(std::regex_match(Trimmed(session.Row(3)), kFailureReport)) << session.Screen();
  EXPECT_EQ(session.Cursor(), std::make_pair(1, 4));
  EXPECT_TRUE(session.TerminalModesRestored()) << session.TerminalModesDifference();
}

INSTANTIATE_TEST_SUITE_P(Terminals, FailureReportAtTheUsersCursor,
                         ::testing::Values(ShellScreen{"AnswersTheCursorQuery", true},
                                           ShellScreen{"NeverAnswers", false}),
                         [](const ::testing::TestParamInfo<ShellScreen>& screen) {
                           return screen.param.name;
                         });

TEST_P(MissingQuestionFile, FailureReportFollowsRedirectedStandardOutput) {
  SessionOptions options = ProgramWith(GetParam(), "");
  options.write_question_file = false;
  options.stdout_file = "out.txt";
  PtySession session(options);
  EXPECT_EQ(session.WaitForExit(), 2);
  const std::string report = session.ReadFile("out.txt");
  EXPECT_TRUE(
      std::regex_match(report, std::regex(R"(Runtime error 002 at [0-9A-F]{4}:[0-9A-F]{4}\.\r\n)")))
      << report;
  EXPECT_EQ(session.Screen().find("Runtime error"), std::string::npos);
  EXPECT_TRUE(session.TerminalModesRestored()) << session.TerminalModesDifference();
}

TEST_P(MissingQuestionFile, KeepsItsCodeWhenStandardOutputIsAPipeNobodyReads) {
  SessionOptions options = ProgramWith(GetParam(), "");
  options.write_question_file = false;
  options.stdout_to_closed_pipe = true;
  PtySession session(options);
  EXPECT_EQ(session.WaitForExit(), 2);
  EXPECT_TRUE(session.TerminalModesRestored()) << session.TerminalModesDifference();
}

INSTANTIATE_TEST_SUITE_P(BothPrograms, MissingQuestionFile,
                         ::testing::Values("keldra", "keldra-soft"),
                         [](const ::testing::TestParamInfo<const char*>& program) {
                           return program.param == std::string("keldra") ? "Fpu" : "Soft";
                         });

struct FpuCase {
  const char* name;
  const char* program;
  const char* setting;  // the environment entry for "87"
  bool runs;
};

void PrintTo(const FpuCase& fpu, std::ostream* out) {
  *out << fpu.name;
}

class FloatingPointCheck : public ::testing::TestWithParam<FpuCase> {};

TEST_P(FloatingPointCheck, Variable87DecidesForKeldraOnly) {
  SessionOptions options = ProgramWith(GetParam().program, MakeQuestionFile());
  options.environment = {GetParam().setting};
  PtySession session(options);
  if (GetParam().runs) {
    ASSERT_TRUE(AnswerStartup(session)) << session.Screen();
    session.Type("\x1c");
    EXPECT_EQ(session.WaitForExit(), 255);
    return;
  }
  EXPECT_EQ(session.WaitForExit(), 255);
  // Before anything else: not even the terminal is asked anything. (The terminal's
  // output processing turns the program's LF into CR LF, hence CR CR LF.)
  EXPECT_EQ(session.Output(), "Numeric co-processor required\r\r\n");
  EXPECT_EQ(session.Row(1).substr(0, 29), "Numeric co-processor required");
  EXPECT_TRUE(session.TerminalModesRestored()) << session.TerminalModesDifference();
}

// Nobody reads the message: the write fails, and the status still says why.
TEST(FloatingPointCheckRefusal, KeepsItsStatusWhenStandardOutputIsAPipeNobodyReads) {
  SessionOptions options = ProgramWith("keldra", MakeQuestionFile());
  options.environment = {"87=N"};
  options.stdout_to_closed_pipe = true;
  PtySession session(options);
  EXPECT_EQ(session.WaitForExit(), 255);
}

INSTANTIATE_TEST_SUITE_P(Settings, FloatingPointCheck,
                         ::testing::Values(FpuCase{"KeldraN", "keldra", "87=N", false},
                                           FpuCase{"KeldraLowerN", "keldra", "87=n", false},
                                           FpuCase{"KeldraEmpty", "keldra", "87=", false},
                                           FpuCase{"KeldraOther", "keldra", "87=1", false},
                                           FpuCase{"KeldraY", "keldra", "87=Y", true},
                                           FpuCase{"KeldraYes", "keldra", "87=yes", true},
                                           FpuCase{"KeldraUnset", "keldra", "87", true},
                                           FpuCase{"SoftIgnoresN", "keldra-soft", "87=N", true}),
                         [](const ::testing::TestParamInfo<FpuCase>& fpu) {
                           return fpu.param.name;
                         });

}  // namespace
}  // namespace keldra::testing
