// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Keldra Project Team
#include "tests/support/keldra_steps.h"

namespace keldra::testing {

namespace {

// The countdown alone takes four seconds; sanitizer builds start slowly.
constexpr int kStartupTimeoutMs = 20000;

bool Shows(const PtySession& session, std::string_view text) {
  return session.Screen().find(text) != std::string::npos;
}

bool AnswerYesNo(PtySession& session, const char* prompt, bool yes) {
  if (!session.WaitForText(prompt, kStartupTimeoutMs)) return false;
  session.Type(yes ? "Y" : "N");
  return true;
}

bool AnswerDialogs(PtySession& session, const StartupAnswers& answers) {
  if (!AnswerYesNo(session, kMonitorPrompt, answers.colour_monitor)) return false;
  if (!AnswerYesNo(session, kReportFilePrompt, answers.report_file)) return false;
  if (!answers.report_file) return true;
  if (!session.WaitForText(kFileNamePrompt, kStartupTimeoutMs)) return false;
  session.Type(answers.report_file_name + "\r");
  return true;
}

// A help page is up when its continue prompt is; row 9 holds its first line.
bool HelpPageShows(const PtySession& session) {
  return Shows(session, kContinuePromptTail);
}

}  // namespace

int ShownQuestion(const PtySession& session) {
  const std::string number = session.Text(7, 9, 12);
  if (number.size() != 3 || number[2] != ')') return 0;
  int question = 0;
  for (char c : number.substr(0, 2)) {
    if (c == ' ' && question == 0) continue;
    if (c < '0' || c > '9') return 0;
    question = question * 10 + (c - '0');
  }
  return question;
}

bool WaitForQuestion(PtySession& session, int question, int timeout_ms) {
  // The frame is drawn last, piece by piece, and the program then waits with the
  // cursor on its bottom right corner; its right side is what the line clearing
  // took from rows 12 and 14. The frame's lines are double, or single where
  // they go in the terminal's own line drawing.
  const auto framed = [&](char32_t corner, char32_t side, char32_t line) {
    return session.Glyph(6, 7) == corner && session.Glyph(71, 12) == side &&
           session.Glyph(71, 14) == side && session.Glyph(70, 19) == line;
  };
  const bool shown = session.WaitUntil(
      [&] {
        return ShownQuestion(session) == question &&
               (framed(U'╔', U'║', U'═') || framed(U'┌', U'│', U'─')) &&
               session.Cursor() == std::make_pair(71, 19);
      },
      timeout_ms);
  if (shown) session.Settle(20);
  return shown;
}

bool AnswerStartup(PtySession& session, const StartupAnswers& answers) {
  const bool started = session.WaitUntil(
      [&] { return Shows(session, kMonitorPrompt) || ShownQuestion(session) == 1; },
      kStartupTimeoutMs);
  if (!started) return false;
  if (ShownQuestion(session) != 1 && !AnswerDialogs(session, answers)) return false;
  // The countdown, then the title screen with its three help pages: a pass for
  // each page and one more that finds question 1.
  for (int page = 0; page <= 3; ++page) {
    const bool next = session.WaitUntil(
        [&] { return ShownQuestion(session) == 1 || HelpPageShows(session); }, kStartupTimeoutMs);
    if (!next) return false;
    if (ShownQuestion(session) == 1) return WaitForQuestion(session, 1);
    const std::string first_line = session.Row(9);
    session.Type("\r");
    session.WaitUntil([&] { return session.Row(9) != first_line || ShownQuestion(session) == 1; },
                      kStartupTimeoutMs);
  }
  return WaitForQuestion(session, 1);
}

bool AnswerQuestions(PtySession& session, int first, int last,
                     const std::function<char(int)>& answer) {
  for (int question = first; question <= last; ++question) {
    if (!WaitForQuestion(session, question)) return false;
    session.Type(std::string(1, answer(question)));
  }
  return true;
}

bool WaitForReport(PtySession& session) {
  if (!session.WaitForText(kContinuePromptTail)) return false;
  session.Settle(20);
  return true;
}

bool CloseReport(PtySession& session) {
  if (!WaitForReport(session)) return false;
  session.Type("\r");
  if (!session.WaitForText(kAnotherPersonPrompt)) return false;
  session.Settle(20);
  return true;
}

std::string Trimmed(std::string row) {
  row.erase(row.find_last_not_of(' ') + 1);
  return row;
}

Picture TakePicture(const PtySession& session) {
  Picture picture;
  for (int row = 1; row <= 25; ++row) {
    picture.rows.push_back(session.Text(1, 80, row));
    for (int column = 1; column <= 80; ++column) {
      CellColours colours = session.Colours(column, row);
      // A blank shows no ink: terminals differ in what ink they keep for an
      // erased cell (xterm.js its default, libvterm the one in force), and it
      // cannot be seen either way.
      if (session.Glyph(column, row) == U' ') colours.ink = -1;
      picture.colours.push_back(colours);
    }
  }
  return picture;
}

}  // namespace keldra::testing
