// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Keldra Project Team
#include "tests/support/keldra_steps.h"

#include <chrono>
#include <cstdio>
#include <thread>
#include <utility>

namespace keldra::testing {

namespace {

constexpr int kQuestions = 90;

bool Shows(const PtySession& session, std::string_view text) {
  return session.Screen().find(text) != std::string::npos;
}

bool IsStartUp(Screen screen) {
  return screen == Screen::MonitorDialog || screen == Screen::ReportFileDialog ||
         screen == Screen::FileNameDialog || screen == Screen::HelpPage;
}

// The question screen is up when its number, its frame and the cursor on the
// frame's bottom right corner all show: the frame is drawn last, piece by
// piece, and the cursor move is the last thing sent. Its right side is what
// the line clearing took from rows 12 and 14.
// The frame is drawn last, piece by piece, and the program then waits with the
// cursor on its bottom right corner; its right side is what the line clearing
// took from rows 12 and 14. The frame's lines are double, or single where they
// go in the terminal's own line drawing.
bool QuestionUp(const PtySession& session, int question) {
  const auto framed = [&](char32_t corner, char32_t side, char32_t line, char32_t end) {
    return session.Glyph(6, 7) == corner && session.Glyph(71, 12) == side &&
           session.Glyph(71, 14) == side && session.Glyph(70, 19) == line &&
           session.Glyph(71, 19) == end;
  };
  return ShownQuestion(session) == question &&
         (framed(U'╔', U'║', U'═', U'╝') || framed(U'┌', U'│', U'─', U'┘')) &&
         session.Cursor() == std::make_pair(71, 19);
}

std::string QuestionShows(int question) {
  char text[16];
  std::snprintf(text, sizeof text, "%2d) ----", question);
  return text;
}

}  // namespace

std::vector<Step> WholeTestSteps(const WholeTest& plan) {
  const StartupAnswers& startup = plan.startup;
  std::vector<Step> steps;
  steps.push_back(
      {Screen::MonitorDialog, 0, 1, kMonitorPrompt, {startup.colour_monitor ? "Y" : "N"}});
  steps.push_back(
      {Screen::ReportFileDialog, 0, 1, kReportFilePrompt, {startup.report_file ? "Y" : "N"}});
  if (startup.report_file) {
    std::vector<std::string> keys = startup.report_file_name_pieces;
    if (keys.empty()) {
      keys.push_back(startup.report_file_name + "\r");
    } else {
      keys.push_back("\r");
    }
    steps.push_back({Screen::FileNameDialog, 0, 1, kFileNamePrompt, keys});
  }
  for (int page = 1; page <= 3; ++page) {
    steps.push_back({Screen::HelpPage, page, 1, kContinuePromptTail, {"\r"}});
  }
  for (int taker = 1; taker <= plan.test_takers; ++taker) {
    for (int question = 1; question <= kQuestions; ++question) {
      steps.push_back({Screen::Question,
                       question,
                       taker,
                       QuestionShows(question),
                       {std::string(1, plan.answer(question))}});
    }
    steps.push_back({Screen::Report, 0, taker, kContinuePromptTail, {"\r"}});
    steps.push_back({Screen::ClosingDialog,
                     0,
                     taker,
                     kAnotherPersonPrompt,
                     {taker < plan.test_takers ? "Y" : "N"}});
  }
  return steps;
}

std::string StepName(const Step& step) {
  switch (step.screen) {
    case Screen::MonitorDialog:
      return "monitor dialog";
    case Screen::ReportFileDialog:
      return "report-file dialog";
    case Screen::FileNameDialog:
      return "file-name dialog";
    case Screen::HelpPage:
      return "help page " + std::to_string(step.number);
    case Screen::Question:
      return "question " + std::to_string(step.number);
    case Screen::Report:
      return "report";
    case Screen::ClosingDialog:
      return "closing dialog";
  }
  return "?";
}

WholeTestDriver::WholeTestDriver(PtySession& session, const WholeTest& plan, Observer* observer)
    : WholeTestDriver(session, plan, observer, Timeouts{}) {}

WholeTestDriver::WholeTestDriver(PtySession& session, const WholeTest& plan, Observer* observer,
                                 Timeouts timeouts)
    : session_(session),
      plan_(plan),
      observer_(observer),
      timeouts_(timeouts),
      steps_(WholeTestSteps(plan)) {}

bool WholeTestDriver::Fail(const std::string& why) {
  failure_ = why;
  return false;
}

std::size_t WholeTestDriver::Find(Screen screen, int number) const {
  for (std::size_t i = next_; i < steps_.size(); ++i) {
    if (steps_[i].screen == screen && steps_[i].number == number) return i;
  }
  return steps_.size();
}

// Waits until the step's screen is up and tells the observer. A start-up step
// that finds question 1 instead gives way to it: the walk goes on from there.
bool WholeTestDriver::Await(const Step& step) {
  const auto at_question_1 = [&] { return QuestionUp(session_, 1); };
  if (IsStartUp(step.screen)) {
    const bool up = session_.WaitUntil(
        [&] { return at_question_1() || Shows(session_, step.shows); }, timeouts_.startup_ms);
    if (!up) {
      return Fail(step.screen == Screen::HelpPage ? "the help pages never led to question 1"
                                                  : "the " + StepName(step) + " never showed");
    }
    if (!Shows(session_, step.shows) || (step.screen == Screen::HelpPage && at_question_1())) {
      next_ = Find(Screen::Question, 1);
      return Await(steps_[next_]);
    }
  } else if (step.screen == Screen::Question) {
    if (!session_.WaitUntil([&] { return QuestionUp(session_, step.number); },
                            timeouts_.screen_ms)) {
      return Fail(StepName(step) + " never showed");
    }
  } else if (!session_.WaitForText(step.shows, timeouts_.screen_ms)) {
    return Fail("the " + StepName(step) + " never showed");
  }
  if (observer_ != nullptr) observer_->Shown(step);
  if (!IsStartUp(step.screen)) session_.Settle(20);
  waiting_ = true;
  return true;
}

void WholeTestDriver::Answer(const Step& step) {
  if (observer_ != nullptr) observer_->Pressing(step);
  for (std::size_t i = 0; i < step.keys.size(); ++i) {
    if (i > 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(plan_.startup.pause_between_pieces_ms));
    }
    session_.Type(step.keys[i]);
  }
  waiting_ = false;
  ++next_;
  if (step.screen == Screen::HelpPage) {
    // The next page replaces this one's first line, or question 1 comes.
    const std::string first_line = session_.Row(9);
    session_.WaitUntil([&] { return session_.Row(9) != first_line || QuestionUp(session_, 1); },
                       timeouts_.startup_ms);
  }
}

bool WholeTestDriver::Until(Screen screen, int number) {
  const std::size_t target = Find(screen, number);
  if (target == steps_.size()) return Fail("no such step");
  while (next_ < steps_.size()) {
    const Step& step = steps_[next_];
    if (!waiting_ && !Await(step)) return false;
    // Await may have skipped ahead to question 1.
    if (next_ >= target) return next_ == target || Fail("walked past " + StepName(steps_[target]));
    Answer(steps_[next_]);
  }
  return Fail("walked past the end");
}

bool WholeTestDriver::Through(Screen screen, int number) {
  if (!Until(screen, number)) return false;
  Answer(steps_[next_]);
  return true;
}

void WholeTestDriver::StartAt(Screen screen, int number) {
  next_ = Find(screen, number);
  waiting_ = false;
}

bool WholeTestDriver::Run() {
  while (next_ < steps_.size()) {
    if (!waiting_ && !Await(steps_[next_])) return false;
    Answer(steps_[next_]);
  }
  exit_status_ = session_.WaitForExit(timeouts_.screen_ms);
  if (exit_status_ != 0) return Fail("exit status " + std::to_string(exit_status_));
  return true;
}

// ============================================================================
// Parts of the walk
// ============================================================================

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
  const bool shown = session.WaitUntil([&] { return QuestionUp(session, question); }, timeout_ms);
  if (shown) session.Settle(20);
  return shown;
}

bool AnswerStartup(PtySession& session, const StartupAnswers& answers) {
  WholeTest plan;
  plan.startup = answers;
  return WholeTestDriver(session, plan).Until(Screen::Question, 1);
}

bool AnswerQuestions(PtySession& session, int first, int last,
                     const std::function<char(int)>& answer) {
  WholeTest plan;
  plan.answer = answer;
  WholeTestDriver driver(session, plan);
  driver.StartAt(Screen::Question, first);
  return driver.Through(Screen::Question, last);
}

bool WaitForReport(PtySession& session) {
  WholeTestDriver driver(session, WholeTest{});
  driver.StartAt(Screen::Report);
  return driver.Until(Screen::Report);
}

bool CloseReport(PtySession& session) {
  WholeTestDriver driver(session, WholeTest{});
  driver.StartAt(Screen::Report);
  return driver.Through(Screen::Report) && driver.Until(Screen::ClosingDialog);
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
