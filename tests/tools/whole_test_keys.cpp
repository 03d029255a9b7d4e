// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Keldra Project Team
// Prints the steps of a whole test (WholeTestSteps) for the scripts that drive
// the program through another boundary than a pseudo-terminal: the package
// check types them with tmux, the Linux console test with a virtual machine's
// keyboard. So every walk of a whole test takes its keys, and the texts it
// waits for, from one place.
//
//   whole_test_keys [--mono] [--report-file NAME] [--answers every-third|alternate]
//
// One line a step, its fields apart by a tab:
//   screen  number  test-taker  name  shows  keys
// screen is monitor, report-file, file-name, help, question, report or
// closing; number the help page or question (0 otherwise); name the step as a
// message says it ("question 7"); shows a text on the screen once it waits;
// keys the keys that answer it, apart by a blank, each a character typed
// as it is or Enter.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/keldra_steps.h"

namespace {

using keldra::testing::Screen;

const char* ScreenWord(Screen screen) {
  switch (screen) {
    case Screen::MonitorDialog:
      return "monitor";
    case Screen::ReportFileDialog:
      return "report-file";
    case Screen::FileNameDialog:
      return "file-name";
    case Screen::HelpPage:
      return "help";
    case Screen::Question:
      return "question";
    case Screen::Report:
      return "report";
    case Screen::ClosingDialog:
      return "closing";
  }
  return "?";
}

// The keys as blank-separated words: Enter for a carriage return, every other
// character a word of its own. False for a key no word stands for.
bool KeyWords(const std::vector<std::string>& pieces, std::string& words) {
  for (const std::string& piece : pieces) {
    for (char c : piece) {
      if (!words.empty()) words += ' ';
      if (c == '\r') {
        words += "Enter";
      } else if (c > ' ' && c < 127) {
        words += c;
      } else {
        return false;
      }
    }
  }
  return true;
}

int Usage() {
  std::fputs(
      "usage: whole_test_keys [--mono] [--report-file NAME] [--answers every-third|alternate]\n",
      stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  keldra::testing::WholeTest plan;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (std::strcmp(arg, "--mono") == 0) {
      plan.startup.colour_monitor = false;
    } else if (std::strcmp(arg, "--report-file") == 0 && i + 1 < argc) {
      plan.startup.report_file = true;
      plan.startup.report_file_name = argv[++i];
    } else if (std::strcmp(arg, "--answers") == 0 && i + 1 < argc) {
      const char* rule = argv[++i];
      if (std::strcmp(rule, "every-third") == 0) {
        // 2 on every third question, 1 on the others: the tests' own rule.
        plan.answer = [](int q) { return q % 3 == 0 ? '2' : '1'; };
      } else if (std::strcmp(rule, "alternate") == 0) {
        // 1 on the odd questions, 2 on the even ones: the worked example's.
        plan.answer = [](int q) { return q % 2 == 1 ? '1' : '2'; };
      } else {
        return Usage();
      }
    } else {
      return Usage();
    }
  }
  for (const keldra::testing::Step& step : keldra::testing::WholeTestSteps(plan)) {
    std::string keys;
    if (!KeyWords(step.keys, keys)) {
      std::fprintf(stderr, "whole_test_keys: %s: a key no word stands for\n",
                   keldra::testing::StepName(step).c_str());
      return 1;
    }
    std::printf("%s\t%d\t%d\t%s\t%s\t%s\n", ScreenWord(step.screen), step.number, step.test_taker,
                keldra::testing::StepName(step).c_str(), step.shows.c_str(), keys.c_str());
  }
  return 0;
}
