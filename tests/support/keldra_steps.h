// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Keldra Project Team
// Steps through the keldra program for end-to-end tests: the start-up dialogs,
// the help pages, the questions and the closing dialog, each waited for on the
// screen as a person would see it.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "tests/support/pty_session.h"

namespace keldra::testing {

// Texts that tell the screens apart.
inline constexpr char kMonitorPrompt[] = "Is you monitor VGA/CGA (N = monochrome) [Y/n] ?";
inline constexpr char kReportFilePrompt[] = "Do you want to write your report to a file [Y/n] ?";
inline constexpr char kFileNamePrompt[] = "What is your desired filename (12 Characters Long) ?";
inline constexpr char kContinuePromptTail[] = "] to continue....";
inline constexpr char kAnotherPersonPrompt[] = "Another person wants to test it? [Y/n]";

struct StartupAnswers {
  bool colour_monitor = true;
  bool report_file = false;
  std::string report_file_name;  // typed, then Enter
  // Or the name typed in pieces, each `pause_between_pieces_ms` after the one
  // before (a lone Esc among them then stands alone), and Enter after the last.
  std::vector<std::string> report_file_name_pieces;
  int pause_between_pieces_ms = 100;
};

// Answers the start-up dialogs when the program shows them, waits through the
// countdown and closes the help pages, until question 1 waits for its answer.
// False when the program never gets there.
bool AnswerStartup(PtySession& session, const StartupAnswers& answers = {});

// The question number shown in columns 7 to 9 of row 12 ("1)" or "10)"), or 0.
int ShownQuestion(const PtySession& session);

// Waits until question `question` is drawn, frame included, and waits for its
// key with the cursor on the frame's bottom right corner. False on timeout.
bool WaitForQuestion(PtySession& session, int question, int timeout_ms = 10000);

// Answers questions `first` to `last`, each once its screen is up, with the key
// `answer(q)` gives ('1' or '2'). False when a question never shows.
bool AnswerQuestions(PtySession& session, int first, int last,
                     const std::function<char(int)>& answer);

// After question 90: waits for the report with its continue prompt. False on timeout.
bool WaitForReport(PtySession& session);

// After question 90: waits for the continue prompt under the report, presses
// Enter and waits for the closing dialog. False on timeout.
bool CloseReport(PtySession& session);

// Glyphs and colours of the 80x25 area the program draws in; a blank counts
// with its paper only.
struct Picture {
  std::vector<std::string> rows;
  std::vector<CellColours> colours;
  bool operator==(const Picture&) const = default;
};
Picture TakePicture(const PtySession& session);

// A screen row without the blanks at its end.
std::string Trimmed(std::string row);

}  // namespace keldra::testing
