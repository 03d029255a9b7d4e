// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Keldra Project Team
// Key decoding: the bytes a terminal sends, turned into the console's key codes.
//
// A pure function of the bytes waiting and of the time since the first of them
// arrived, so every terminal's sequences can be tested without a terminal.
// Keys with a character code give that code; keys without one (cursor keys,
// Home, End, PgUp, PgDn, Ins, Del, F1-F12, Alt with a letter or digit) give 0 and
// then the PC keyboard's scan code.
//
// What terminals send that is no key at all (replies to queries, mouse reports,
// control strings) is swallowed whole, however long it is and however the reads
// split it. Sequences short enough to be keys are matched with all their bytes
// waiting; anything longer, and every control string, is swallowed as it
// arrives, and the little that must be remembered between calls (which kind of
// tail is still to come) is a `DecoderState` of a few bytes, never a buffer.
#pragma once

#include <cstddef>
#include <cstdint>

namespace keldra {

// How long a lone ESC waits for the rest of a sequence before it counts as Esc.
inline constexpr int kEscapeWaitMs = 50;

// How long the input may stay quiet inside a begun reply or control string
// before it counts as given up: a terminal sends each of its answers in one go,
// so the next bytes after such a pause are keys again (see GiveUpAfterQuiet).
inline constexpr int kQuietGiveUpMs = 250;

enum class DecodeStatus : std::uint8_t {
  Key,         // `codes` holds one or two codes; `consumed` bytes are used
  Incomplete,  // the bytes may be the start of a sequence: wait for more
  Swallowed,   // `consumed` bytes meant nothing for the program (a cursor report,
               // a typed character with no code page 437 code, an unknown sequence)
};

// The tail of something already begun that the next bytes belong to.
enum class Swallowing : std::uint8_t {
  Nothing,         // the next byte starts a key or a sequence
  SequenceTail,    // the rest of a CSI or SS3 sequence, up to its final byte
  MouseReport,     // the raw bytes of an X10 mouse report (CSI M and three bytes)
  ControlString,   // an OSC, DCS, APC, PM or SOS string, up to its terminator
  StringTerminator,  // an ESC has ended a control string: a backslash next is its
                     // ST, anything else follows that ESC
};

// How far the bytes so far fit the shape of one of the terminal's answers (a
// row of the decoder's table of answer shapes), for an answer that the reads
// split or that came in part before a pause.
struct AnswerProgress {
  std::uint16_t length = 0;           // bytes so far, the introducer included
  std::uint16_t numbers[2] = {0, 0};  // the first two numbers
  std::uint8_t shape = 0;             // 1 + the row of the shape; 0: no answer
  std::uint8_t marker_at = 0;         // bytes of the shape's marker matched so far
  std::uint8_t field = 0;             // the number the next digits belong to
  bool paused = false;  // the input has been quiet since its last byte: the next
                        // byte belongs to it only when it fits the shape
  bool operator==(const AnswerProgress&) const = default;
};

// Where the decoder stands between two calls.
struct DecoderState {
  Swallowing swallowing = Swallowing::Nothing;
  std::uint8_t mouse_bytes = 0;  // MouseReport: raw bytes still to come
  bool bell_ends = false;        // ControlString: an OSC, which BEL ends as well as ST
  bool c1_ends = false;          // ControlString: begun by an 8-bit introducer, so the
                                 // 8-bit ST (0x9C) ends it too
  bool past_parameters = false;  // SequenceTail: an intermediate byte has come, so only
                                 // more of them or the final byte may follow
  AnswerProgress answer = {};    // SequenceTail: the answer the tail may still complete
  bool operator==(const DecoderState&) const = default;
};

// A reply of the terminal to one of the program's queries, recognised among
// what is swallowed, at any length up to kMaxAnswerLength: the cursor position
// report (CSI row ; column R), the answer to the device-attributes query
// (CSI ? ... c), and the terminal's name and version (DCS > | name(version) ST).
enum class AnswerKind : std::uint8_t { None, CursorPosition, DeviceAttributes, TerminalVersion };

// The longest answer told as one, introducer included; a longer sequence of the
// same shape is swallowed as an unknown one.
inline constexpr std::size_t kMaxAnswerLength = 256;

struct TerminalAnswer {
  AnswerKind kind = AnswerKind::None;
  int row = 0;     // CursorPosition
  int column = 0;
  bool xterm = false;  // TerminalVersion: the name is xterm's own, "XTerm("
};

struct DecodedKey {
  DecodeStatus status = DecodeStatus::Incomplete;
  // Swallowed: what the swallowed bytes answered, if they were an answer.
  TerminalAnswer answer;
  std::size_t consumed = 0;    // 0 with a key only for an Esc that ended a string
  std::uint8_t count = 0;      // 1 or 2 codes when status is Key
  std::uint8_t codes[2] = {};  // {character code} or {0, scan code}
  DecoderState state;          // the state to decode the next bytes with: the one
                               // after the `consumed` bytes (when Incomplete, for
                               // the same bytes again)
};

// Decodes the first key of `bytes`, which follow what `state` says. `elapsed_ms`
// is the time since the first of these bytes arrived; with kEscapeWaitMs or
// more, an unfinished sequence is decided as far as it goes (a lone ESC becomes
// Esc 27, the begun tail of a longer sequence is swallowed as it comes).
DecodedKey DecodeKey(const DecoderState& state, const std::uint8_t* bytes, std::size_t length,
                     int elapsed_ms);

// The state to decode bytes with that come after `quiet_ms` of silence: a reply
// or control string that stopped half way for kQuietGiveUpMs or more is given
// up, so that the keys typed after it count. After kEscapeWaitMs, a half answer
// is given up at the first byte its shape cannot continue (a y after CSI 1),
// which counts as the key it is; only a byte that fits (a digit) is its rest.
DecoderState GiveUpAfterQuiet(const DecoderState& state, int quiet_ms);

// Character codes of the keys the prompts and the line editor tell apart.
namespace key {
inline constexpr std::uint8_t kCtrlA = 1, kCtrlD = 4, kCtrlF = 6, kBackspace = 8, kTab = 9,
                              kCtrlL = 12, kEnter = 13, kCtrlS = 19, kEscape = 27;
}  // namespace key

// Scan codes of the PC keyboard that the decoder produces as second codes.
namespace scan {
inline constexpr std::uint8_t kF1 = 59, kF2 = 60, kF3 = 61, kF4 = 62, kF5 = 63, kF6 = 64, kF7 = 65,
                              kF8 = 66, kF9 = 67, kF10 = 68, kF11 = 133, kF12 = 134;
inline constexpr std::uint8_t kHome = 71, kUp = 72, kPageUp = 73, kLeft = 75, kRight = 77,
                              kEnd = 79, kDown = 80, kPageDown = 81, kInsert = 82, kDelete = 83;
}  // namespace scan

}  // namespace keldra
