// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Keldra Project Team
// The terminal's input: one queue of the bytes read and not yet handed out,
// with the key decoder's state, and one decode loop that tells its keys from
// the terminal's answers. Every reader goes through them: the key reading, the
// interrupt key's discard of what is queued, a stop's and a way out's wait for
// the start-up answers, and the raw reads of ReadTerminal. The keys typed
// before the program took the terminal, or among the answers a stop waited
// for, stay in the queue in the order they came.
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "terminal/terminal_facts.h"
#include "terminal/terminal_session.h"

namespace keldra {
namespace terminal {

namespace {

// Room kept free of the keys a wait for the answers holds, so that the answers
// still on their way can always be read after them.
constexpr std::size_t kAnswerRoom = 64;

// What the decode loop does with what it tells apart.
enum class QueueUse : std::uint8_t {
  NextKey,   // stops at the first key or answer, from the front, and hands it out
  KeepKeys,  // takes every answer and leaves the keys where they are, in order
  DropKeys,  // takes every answer and drops every key
};

InputQueue& Queue() {
  return g_session.input;
}

std::size_t Room() {
  return kInputQueueCapacity - Queue().length;
}

// Removes bytes [from, to) of the queue, moving the rest up.
void Cut(std::size_t from, std::size_t to) {
  InputQueue& queue = Queue();
  std::memmove(queue.bytes + from, queue.bytes + to, queue.length - to);
  queue.length -= to - from;
}

// The one decode loop. The bytes the queue holds are told apart from the
// first not told yet, with `elapsed_ms` since they came: for NextKey from the
// front (the keys a wait kept are told again there, as they were), for the
// others from past those keys. With NextKey the first key, or answer, is cut
// out and returned (Incomplete: the bytes wait for more); with the others
// every answer is taken as a start-up answer and cut out, and the keys kept or
// dropped, as far as the bytes go: what is left is the start of something
// unfinished.
DecodedKey DecodeQueue(QueueUse use, int elapsed_ms) {
  InputQueue& queue = Queue();
  const bool next_key = use == QueueUse::NextKey;
  std::size_t at = next_key ? 0 : queue.told_length;
  std::size_t kept = use == QueueUse::KeepKeys ? queue.told_length : 0;
  DecoderState state = at > 0 ? queue.told_state : queue.state;
  DecodedKey key;
  while (at < queue.length) {
    key = DecodeKey(state, queue.bytes + at, queue.length - at, elapsed_ms);
    if (key.status == DecodeStatus::Incomplete) break;
    state = key.state;
    if (next_key) {
      at += key.consumed;
      if (key.status == DecodeStatus::Key || key.answer.kind != AnswerKind::None) break;
      continue;
    }
    if (key.answer.kind != AnswerKind::None) {
      TakeStartupAnswer(key.answer);
    } else if (use == QueueUse::KeepKeys &&
               kept + key.consumed <= kInputQueueCapacity - kAnswerRoom) {
      std::memmove(queue.bytes + kept, queue.bytes + at, key.consumed);
      kept += key.consumed;
    }
    if (key.consumed == 0) break;
    at += key.consumed;
  }
  Cut(kept, at);
  if (next_key) {
    queue.told_length = queue.told_length > at ? queue.told_length - at : 0;
  } else {
    queue.told_length = kept;
  }
  if (kept > 0) {
    queue.told_state = state;
  } else {
    queue.state = state;
  }
  return key;
}

// The queue's bytes, decoded for the answers among them as far as they go:
// the answers taken, the keys kept or dropped. A queue that is full cannot
// wait for the rest of a sequence: it is decided as far as it goes.
void TakeQueuedAnswers(bool keep_keys) {
  const int elapsed = Room() == 0 ? kEscapeWaitMs : 0;
  DecodeQueue(keep_keys ? QueueUse::KeepKeys : QueueUse::DropKeys, elapsed);
  // No answer is that long unfinished: the decoder swallows a long one as it comes.
  if (Room() == 0) Cut(Queue().told_length, Queue().length);
}

// Reads up to `most` bytes, and no more than there is room for, into the
// queue's end; the read's result.
ssize_t ReadIntoQueue(std::size_t most) {
  InputQueue& queue = Queue();
  const std::size_t room = Room();
  if (most > room) most = room;
  if (most == 0) return 0;
  const ssize_t got = read(g_session.input_fd, queue.bytes + queue.length, most);
  if (got > 0) queue.length += static_cast<std::size_t>(got);
  return got;
}

// Waits up to `timeout_ms` (-1: for ever) for input or an event, with the
// signals heard, and reads what input is waiting into the queue. Bytes a stop
// queued meanwhile count as input read. Returns the events (TerminalEvent).
unsigned FillQueue(int timeout_ms) {
  const std::size_t queued = Queue().length;
  ActOnSignals();
  if (Queue().length > queued) return kTerminalInput | TakeEvents();
  unsigned events = 0;
  const std::int64_t deadline = DeadlineAfter(timeout_ms);
  for (;;) {
    events |= TakeEvents();
    // With an event to report, only look whether input is already there.
    const int wait = events != 0 ? 0 : RemainingMs(deadline);
    pollfd ready[2] = {{g_session.input_fd, POLLIN, 0}, {g_session.wake_pipe[0], POLLIN, 0}};
    const int count = WaitReady(ready, 2, wait);
    if (count < 0 && errno != EINTR) break;
    if (count > 0 && ready[1].revents != 0) DrainWakePipe();
    ActOnSignals();
    events |= TakeEvents();
    if (count > 0 && ready[0].revents != 0) {
      const ssize_t got = ReadIntoQueue(kInputQueueCapacity);
      if (got > 0) break;
      if (got == 0 || (errno != EINTR && errno != EAGAIN)) EndOnHangup();
    }
    if (events != 0 || wait == 0) break;
  }
  if (Queue().length > queued) events |= kTerminalInput;
  return events;
}

}  // namespace

void ClearInputQueue() {
  g_session.input = InputQueue{};
}

// Keys typed before the program took the terminal were queued by its cooked
// mode, which has already translated them (Enter to LF under ICRNL). They are
// taken now, as what the user typed, ahead of everything read later.
void TakeCookedTypeahead() {
  pollfd ready = {g_session.input_fd, POLLIN, 0};
  if (WaitReady(&ready, 1, 0) <= 0 || (ready.revents & POLLIN) == 0) return;
  InputQueue& queue = Queue();
  const std::size_t start = queue.length;
  if (ReadIntoQueue(kInputQueueCapacity) <= 0) return;
  for (std::size_t i = start; i < queue.length; ++i) {
    queue.bytes[i] = UncookTypedByte(queue.bytes[i], g_session.saved.c_iflag);
  }
}

// For a way out (`up_to_last_answer`) a byte at a time, so that nothing typed
// after the last of them is read: it stays for the shell; for a stop as much
// as has come, the keys kept in the queue for after it. Signals only interrupt
// the wait: they stay raised for the caller. Runs on the main thread only,
// before the terminal is given back or left for a stop.
void AwaitStartupAnswers(bool up_to_last_answer) {
  while (AnswersOutstanding()) {
    pollfd ready = {g_session.input_fd, POLLIN, 0};
    const int count = WaitReady(&ready, 1, RemainingMs(g_session.questions.deadline));
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) break;
    // Keys the queue held before are told apart to make room, if need be.
    if (Room() == 0) TakeQueuedAnswers(true);
    const ssize_t got = ReadIntoQueue(up_to_last_answer ? 1 : kInputQueueCapacity);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (got <= 0) break;
    TakeQueuedAnswers(true);
  }
  g_session.questions.asked = false;
}

}  // namespace terminal

using namespace terminal;

TerminalRead ReadTerminal(std::uint8_t* buffer, std::size_t capacity, int timeout_ms) {
  TerminalRead result;
  if (!g_session.open || capacity == 0) return result;
  InputQueue& queue = Queue();
  if (queue.length == 0) {
    result.events = FillQueue(timeout_ms);
    if (queue.length == 0) return result;
  } else {
    ActOnSignals();
    result.events = kTerminalInput | TakeEvents();
  }
  // Handed out undecoded: the caller decodes them.
  result.bytes = queue.length < capacity ? queue.length : capacity;
  std::memcpy(buffer, queue.bytes, result.bytes);
  Cut(0, result.bytes);
  queue.told_length = queue.told_length > result.bytes ? queue.told_length - result.bytes : 0;
  return result;
}

TerminalKey ReadTerminalKey() {
  TerminalKey result;
  if (!g_session.open) return result;
  InputQueue& queue = Queue();
  int timeout_ms = -1;
  if (queue.length > 0) {
    int elapsed = static_cast<int>(MonotonicMilliseconds() - queue.arrived_ms);
    // A full queue cannot wait for the rest of a sequence.
    if (Room() == 0) elapsed = kEscapeWaitMs;
    result.key = DecodeQueue(QueueUse::NextKey, elapsed);
    if (result.key.status != DecodeStatus::Incomplete) return result;
    timeout_ms = elapsed < kEscapeWaitMs ? kEscapeWaitMs - elapsed : 0;
  }
  const bool was_empty = queue.length == 0;
  result.events = FillQueue(timeout_ms);
  if ((result.events & kTerminalInput) != 0) {
    const std::int64_t now = MonotonicMilliseconds();
    // A reply that stopped half way before this pause is over: these are keys.
    if (was_empty) {
      queue.state = GiveUpAfterQuiet(queue.state, static_cast<int>(now - queue.arrived_ms));
    }
    queue.arrived_ms = now;
  }
  result.events &= ~static_cast<unsigned>(kTerminalInput);
  return result;
}

void DiscardTerminalInput() {
  if (!g_session.open) {
    ClearInputQueue();
    return;
  }
  // What is queued goes first, its answers taken: what is decoded from here on
  // is dropped.
  TakeQueuedAnswers(false);
  // What the terminal holds, read rather than flushed for the answers in it; a
  // terminal that sends without end (a key held down) is flushed after a while.
  constexpr std::size_t kMostRead = 64 * 1024;
  std::size_t read_so_far = 0;
  pollfd ready = {g_session.input_fd, POLLIN, 0};
  while (read_so_far < kMostRead && WaitReady(&ready, 1, 0) > 0 && (ready.revents & POLLIN) != 0) {
    const ssize_t got = ReadIntoQueue(kInputQueueCapacity);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return;
    read_so_far += static_cast<std::size_t>(got);
    TakeQueuedAnswers(false);
  }
  if (read_so_far >= kMostRead) tcflush(g_session.input_fd, TCIFLUSH);
}

}  // namespace keldra
