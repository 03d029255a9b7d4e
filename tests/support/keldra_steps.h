// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Keldra Project Team
// Steps through the keldra program for end-to-end tests and the benchmarks:
// the start-up dialogs, the help pages, the questions, the report and the
// closing dialog, each waited for on the screen as a person would see it.
//
// A whole test is one list of steps (WholeTestSteps: each screen, the text it
// shows once it waits, and the keys that answer it), walked by one driver
// (WholeTestDriver); the functions below walk a part of it.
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

// ============================================================================
// A whole test: its steps, and the driver that walks them
// ============================================================================

// The screens a whole test waits on, in the order they come.
enum class Screen {
  MonitorDialog,
  ReportFileDialog,
  FileNameDialog,
  HelpPage,
  Question,
  Report,
  ClosingDialog
};

// How a whole test is answered.
struct WholeTest {
  StartupAnswers startup;
  // Test takers in one run: the closing dialog answers Y until the last, then N.
  int test_takers = 1;
  // The key that answers question q ('1' or '2').
  std::function<char(int)> answer = [](int q) { return q % 3 == 0 ? '2' : '1'; };
};

// One screen the program waits on, and what answers it.
struct Step {
  Screen screen;
  int number = 0;      // the help page (1 to 3) or the question (1 to 90); 0 otherwise
  int test_taker = 1;  // whose questions, report and closing dialog
  // A text on the screen once it waits (a question: its number, as " 7) ----").
  std::string shows;
  // Typed once the screen waits, one piece after another, the start-up
  // answers' pause apart.
  std::vector<std::string> keys;
};

// Every step of a whole test, in order: the monitor dialog, the report-file
// dialog (and the file name), three help pages, then for each test taker 90
// questions, the report and the closing dialog. A script that drives the
// program another way (a shell with tmux, a virtual machine's keyboard) can
// take the same keys from here.
std::vector<Step> WholeTestSteps(const WholeTest& plan);

// A name for the step, as in a message: "monitor dialog", "help page 2",
// "question 7".
std::string StepName(const Step& step);

// Walks the steps on a session: waits for each screen, tells the observer, and
// types its keys. The start-up steps (the dialogs and the help pages) give way
// to question 1 when it shows instead: the program may have been started past
// them. Questions are waited for frame and cursor included (WaitForQuestion).
class WholeTestDriver {
 public:
  // What a benchmark or a test does at each screen; the driver itself only
  // waits and types.
  class Observer {
   public:
    virtual ~Observer() = default;
    // The screen is up, seen the moment it is (nothing settled yet).
    virtual void Shown(const Step&) {}
    // Its keys are about to be typed.
    virtual void Pressing(const Step&) {}
  };

  struct Timeouts {
    int screen_ms = 10000;
    // The dialogs and help pages: the countdown alone takes four seconds, and
    // sanitizer builds start slowly.
    int startup_ms = 20000;
  };

  WholeTestDriver(PtySession& session, const WholeTest& plan, Observer* observer = nullptr);
  WholeTestDriver(PtySession& session, const WholeTest& plan, Observer* observer,
                  Timeouts timeouts);

  // Walks on until the next step of this screen (and number) waits, without
  // answering it. False when a screen never shows (failure() says which).
  bool Until(Screen screen, int number = 0);
  // The same, and answers it.
  bool Through(Screen screen, int number = 0);
  // Takes the walk up from the next step of this screen, for a session already
  // there (the steps before it are not walked).
  void StartAt(Screen screen, int number = 0);
  // Every step left, then the program's end: true when it ends with status 0.
  bool Run();

  int exit_status() const { return exit_status_; }
  const std::string& failure() const { return failure_; }

 private:
  bool Await(const Step& step);
  void Answer(const Step& step);
  std::size_t Find(Screen screen, int number) const;
  bool Fail(const std::string& why);

  PtySession& session_;
  WholeTest plan_;
  Observer* observer_;
  Timeouts timeouts_;
  std::vector<Step> steps_;
  std::size_t next_ = 0;  // the next step to walk
  bool waiting_ = false;  // steps_[next_] is up and told, its keys not typed
  int exit_status_ = -1;
  std::string failure_;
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
