// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Keldra Project Team
#include "engine/test_flow.h"

#include "console/console.h"
#include "console/frame.h"
#include "console/prompts.h"
#include "engine/report.h"

namespace keldra {

namespace {

// The frame colours around a DrawFrame, then the plain colours for what follows.
void DrawAccentFrame(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2) {
  Ink(Slot::AccentInk);
  Paper(Slot::FramePaper);
  DrawFrame(x1, y1, x2, y2, 'D');
  Ink(Slot::PlainInk);
  Paper(Slot::PlainPaper);
}

// One choice of the question screen: "---- N. " and the statement, line tail cleared.
void WriteChoice(char number, int statement) {
  Ink(Slot::MarkerInk);
  WriteText("----");
  Ink(Slot::BodyInk);
  const char label[] = {' ', number, '.', ' '};
  WriteText({label, sizeof label});
  WriteText(State.question_bank.texts[statement].View());
  ClearLineTail();
}

void AskQuestion(int question) {
  const int first_statement = 2 * question - 1;
  const int second_statement = 2 * question;
  // The closing parenthesis stands in column 9 for one and two digits alike.
  PlaceCursor(question < 10 ? 8 : 7, 12);
  Ink(Slot::HighlightInk);
  WriteNumber(question, 1);
  WriteText(") ");
  WriteChoice('1', first_statement);
  PlaceCursor(11, 14);
  WriteChoice('2', second_statement);
  // Drawn after the texts, so the right side that the line tails cleared comes back.
  DrawAccentFrame(6, 7, 71, 19);
  const bool chose_second = AskChoice();
  CountChoice(State.question_bank.categories[chose_second ? second_statement : first_statement]);
}

}  // namespace

int CategoryPosition(Category category) {
  for (int position = 1; position <= kCategoryCount; ++position) {
    if (static_cast<std::uint8_t>(kCategoryLetters[position - 1]) == category) return position;
  }
  return 0;
}

void CountChoice(Category category) {
  if (const int position = CategoryPosition(category)) ++State.tally.counts[position];
}

void AskQuestions(std::int16_t first, std::int16_t last) {
  ClearScreen();
  for (int question = first; question <= last; ++question) AskQuestion(question);
}

bool AskAnotherPerson() {
  ClearScreen();
  DrawAccentFrame(14, 10, 62, 14);
  Ink(Slot::HighlightInk);
  PlaceCursor(18, 12);
  WriteText("Another person wants to test it? [Y/n]");
  Ink(Slot::PlainInk);
  return AskYesNo();
}

void RunTestLoop() {
  do {
    State.tally = {};
    AskQuestions(1, 45);
    AskQuestions(46, kQuestionCount);
    ShowReport();
    WaitForEnter(State.palette);
  } while (AskAnotherPerson());
}

}  // namespace keldra
