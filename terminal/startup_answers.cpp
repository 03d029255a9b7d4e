// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Keldra Project Team
// The start-up questions and their answers. The questions go out with the first
// screen and nothing waits for them: the answers come among the keys whenever
// they come, the key decoder knows their shapes (TerminalAnswer), and the
// console hands each to TakeStartupAnswer. Only a way out, or a stop, which
// gives the terminal to the shell, reads those still on their way first.
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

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

bool AnswersOutstanding() {
  const StartupQuestions& questions = g_session.questions;
  if (!questions.asked) return false;
  if (questions.attributes_answered && (questions.width_answered || !questions.width_asked)) {
    return false;
  }
  return RemainingMs(questions.deadline) != 0;
}

// Decodes the bytes held, `g_session.answer_held`, as far as they go: the
// answers are noted and cut out, and the keys go to the typeahead, in order,
// when `keep_keys`, or are dropped. What is left is the start of something
// still unfinished.
void TakeHeldAnswers(bool keep_keys) {
  std::uint8_t* bytes = g_session.answer_held;
  const std::size_t length = g_session.answer_held_length;
  DecoderState& state = g_session.answer_state;
  std::size_t at = 0;
  while (at < length) {
    const DecodedKey key = DecodeKey(state, bytes + at, length - at, 0);
    if (key.status == DecodeStatus::Incomplete) break;
    state = key.state;
    if (key.answer.kind != AnswerKind::None) {
      TakeStartupAnswer(key.answer);
    } else if (keep_keys && key.consumed > 0 &&
               g_session.typeahead_end + key.consumed <= kTypeaheadCapacity) {
      std::memcpy(g_session.typeahead + g_session.typeahead_end, bytes + at, key.consumed);
      g_session.typeahead_end += key.consumed;
    }
    if (key.consumed == 0) break;
    at += key.consumed;
  }
  std::memmove(bytes, bytes + at, length - at);
  g_session.answer_held_length = length - at;
  // No answer is that long unfinished: the decoder swallows a long one as it comes.
  if (g_session.answer_held_length == sizeof g_session.answer_held) {
    g_session.answer_held_length = 0;
  }
}

}  // namespace

void TakeAnswersDroppingKeys(const std::uint8_t* bytes, std::size_t length) {
  std::size_t at = 0;
  while (at < length) {
    std::size_t room = sizeof g_session.answer_held - g_session.answer_held_length;
    const std::size_t taken = length - at < room ? length - at : room;
    std::memcpy(g_session.answer_held + g_session.answer_held_length, bytes + at, taken);
    g_session.answer_held_length += taken;
    at += taken;
    TakeHeldAnswers(false);
  }
}

// Reads the answers still on their way until all are in or their wait is over.
// For a way out (`up_to_last_answer`) a byte at a time, so that nothing typed
// after the last of them is read: it stays for the shell; for a stop as much
// as has come, the keys kept for after it. Signals only interrupt the wait:
// they stay raised for the caller. Runs on the main thread only, before the
// terminal is given back or left for a stop.
void AwaitStartupAnswers(bool up_to_last_answer) {
  while (AnswersOutstanding()) {
    pollfd ready = {g_session.input_fd, POLLIN, 0};
    const int count = WaitReady(&ready, 1, RemainingMs(g_session.questions.deadline));
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) break;
    std::uint8_t* end = g_session.answer_held + g_session.answer_held_length;
    const std::size_t room = sizeof g_session.answer_held - g_session.answer_held_length;
    const ssize_t got = read(g_session.input_fd, end, up_to_last_answer ? 1 : room);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (got <= 0) break;
    g_session.answer_held_length += static_cast<std::size_t>(got);
    TakeHeldAnswers(true);
  }
  g_session.questions.asked = false;
  g_session.answer_state = {};
  g_session.answer_held_length = 0;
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
