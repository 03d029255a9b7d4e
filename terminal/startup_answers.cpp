// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Keldra Project Team
// The start-up questions and their answers. The questions go out with the first
// screen and nothing waits for them: the answers come among the keys whenever
// they come, the key decoder knows their shapes (TerminalAnswer), and the
// console hands each to TakeStartupAnswer. Only a way out, or a stop, which
// gives the terminal to the shell, reads those still on their way first
// (AwaitStartupAnswers, with the rest of the input in terminal_input.cpp).
#include "terminal/escape_sequences.h"
#include "terminal/key_decoder.h"
#include "terminal/terminal_session.h"

namespace keldra {
namespace terminal {

namespace {

// How long a way out waits for the answers to the start-up questions, counted
// from when they were sent: a terminal answers within a round trip of its link,
// and the last question, the device attributes, is one every VT-class terminal
// answers. Nothing else waits for them: they are taken from the keys as they come.
constexpr int kAnswerWaitMs = 1500;

// The start-up questions, in one write: in UTF-8, how wide one é is (written in
// column 1 of the cursor's row, where the cursor then stands one column past
// it); where it can change the colours, the terminal's name and version; then
// the device attributes, which every VT-class terminal answers, last, so that
// its answer marks the end of the others. The probe is blanked and the cursor
// put back; the first screen clears it all anyway.
std::size_t ComposeStartupQuestions(bool probe_width, bool ask_version, char* out,
                                    std::size_t capacity) {
  std::size_t used = 0;
  if (probe_width) {
    used = Append(out, used, capacity, sequence::kSaveCursor);
    out[used++] = sequence::kCarriageReturn;
    used = Append(out, used, capacity, sequence::kWidthProbeGlyph);
    used = Append(out, used, capacity, sequence::kQueryCursor);
    out[used++] = sequence::kCarriageReturn;
    // As many cells as a glyph sent in UTF-8 to a terminal that does not take it covers.
    used = Append(out, used, capacity, "   ");
    used = Append(out, used, capacity, sequence::kRestoreCursor);
  }
  if (ask_version) used = Append(out, used, capacity, sequence::kQueryTerminalVersion);
  return Append(out, used, capacity, sequence::kQueryDeviceAttributes);
}

}  // namespace

bool AnswersOutstanding() {
  const StartupQuestions& questions = g_session.questions;
  if (!questions.asked) return false;
  if (questions.attributes_answered && (questions.width_answered || !questions.width_asked)) {
    return false;
  }
  return RemainingMs(questions.deadline) != 0;
}

}  // namespace terminal

using namespace terminal;

void AskStartupQuestions(const TerminalCaps& caps) {
  if (!g_session.open || !g_session.ask_questions || g_session.questions.asked) return;
  char questions[64];
  const std::size_t length = ComposeStartupQuestions(caps.locale_utf8, AsksTerminalVersion(caps),
                                                     questions, sizeof questions);
  // Outstanding from the first byte on: a way out taken while the write waits
  // reads what has come of the answers.
  g_session.questions =
      StartupQuestions{true, caps.locale_utf8, false, false, DeadlineAfter(kAnswerWaitMs)};
  WriteAll(g_session.output_fd, questions, length, -1, /*hear_signals=*/true);
  // The wait counts from the moment the terminal has the questions.
  g_session.questions.deadline = DeadlineAfter(kAnswerWaitMs);
}

int TakeStartupAnswer(const TerminalAnswer& answer) {
  StartupQuestions& questions = g_session.questions;
  if (answer.kind == AnswerKind::DeviceAttributes) questions.attributes_answered = true;
  if (answer.kind != AnswerKind::CursorPosition || !questions.width_asked ||
      questions.width_answered) {
    return -1;
  }
  questions.width_answered = true;
  // The glyph went into column 1.
  return answer.column - 1;
}

}  // namespace keldra
