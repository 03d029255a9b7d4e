// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Keldra Project Team
#include "screens/question.h"

#include "console/console.h"
#include "console/prompts.h"
#include "engine/program_state.h"
#include "engine/tally.h"
#include "screens/scheme.h"

namespace keldra {

namespace {

int FirstStatement(int question) {
  return 2 * question - 1;
}

int SecondStatement(int question) {
  return 2 * question;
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

}  // namespace

void DrawQuestion(int question) {
  // One write for the whole screen: the right side the line tails clear and the
  // frame brings back is then never sent at all. An interrupt pending meanwhile
  // still stops it after the first piece, as the batch has it.
  const ConsoleBatch one_write;
  // The closing parenthesis stands in column 9 for one and two digits alike.
  PlaceCursor(question < 10 ? 8 : 7, 12);
  Ink(Slot::HighlightInk);
  WriteNumber(question, 1);
  WriteText(") ");
  WriteChoice('1', FirstStatement(question));
  PlaceCursor(11, 14);
  WriteChoice('2', SecondStatement(question));
  // Drawn after the texts, so the right side that the line tails cleared comes back.
  DrawQuestionFrame();
}

void DrawQuestionFrame() {
  DrawAccentFrame(6, 7, 71, 19);
}

void AskQuestion(int question) {
  DrawQuestion(question);
  const bool chose_second = AskChoice();
  const int chosen = chose_second ? SecondStatement(question) : FirstStatement(question);
  CountChoice(State.question_bank.categories[chosen]);
}

void AskQuestions(std::int16_t first, std::int16_t last) {
  ClearScreen();
  for (int question = first; question <= last; ++question) AskQuestion(question);
}

}  // namespace keldra
