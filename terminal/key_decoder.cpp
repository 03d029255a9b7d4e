// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Keldra Project Team
// Key decoding: a table of the sequences terminals send, and one pure function
// that matches the waiting bytes against it.
//
// Terminals disagree on almost every key without a character code: xterm sends
// CSI A or SS3 A for Up depending on its cursor-key mode, rxvt numbers Home and
// End 7~ and 8~, the Linux console sends CSI [A for F1. All of them fold here into
// the one PC scan code of the key, and modifiers (CSI 1;5A is Ctrl-Up) fold into
// the plain key, since the program has no use for them.
//
// Anything that is well-formed but means nothing here (a cursor position report
// arriving late, a focus event, a mouse report, a key we have no code for, a
// terminal's reply in a control string) is swallowed whole so that none of its
// bytes ever reach a prompt as typed characters. A key sequence is short, so a
// sequence is held until its final byte only while it could still be one; past
// that, and for every control string, the bytes are swallowed as they come and
// the decoder's state says what their rest will look like.
#include "terminal/key_decoder.h"

#include <string_view>

#include "base/code_page_437.h"
#include "terminal/terminal_caps.h"

namespace keldra {

namespace {

// =============================================================================
// The tables
// =============================================================================

// Bytes of the input stream.
constexpr std::uint8_t kEsc = 0x1B;
constexpr std::uint8_t kDel = 0x7F;
constexpr std::uint8_t kBell = 0x07;
// CAN and SUB cancel a sequence or control string in the middle.
constexpr std::uint8_t kCancel = 0x18;
constexpr std::uint8_t kSubstitute = 0x1A;
// The 7-bit string terminator is ESC followed by a backslash.
constexpr std::uint8_t kStringTerminatorFinal = '\\';

static_assert(kKeyEncoding == TextEncoding::Utf8, "keys are decoded as UTF-8");

// The 8-bit forms of the introducers (C1 controls). Input is read as UTF-8,
// where these bytes can start no character, so a terminal set to send 8-bit
// controls is still understood.
constexpr std::uint8_t kC1Ss3 = 0x8F;
constexpr std::uint8_t kC1Dcs = 0x90;
constexpr std::uint8_t kC1Sos = 0x98;
constexpr std::uint8_t kC1Csi = 0x9B;
constexpr std::uint8_t kC1St = 0x9C;
constexpr std::uint8_t kC1Osc = 0x9D;
constexpr std::uint8_t kC1Pm = 0x9E;
constexpr std::uint8_t kC1Apc = 0x9F;

// The bytes that follow an X10 mouse report's CSI M: button, column, row.
constexpr std::uint8_t kMouseReportBytes = 3;
using key::kBackspace;

// The PC gives Ctrl-@ (NUL) as 0 followed by 3, and Shift-Tab as 0 followed by 15.
constexpr std::uint8_t kCtrlAtScan = 3;
constexpr std::uint8_t kBackTabScan = 15;

// A sequence longer than this is no key any terminal sends: it is swallowed
// without waiting for its end, so a flood of parameter bytes cannot stall input
// (its rest is swallowed as it comes).
constexpr std::size_t kMaxSequenceLength = 32;

// Alt with a letter gives the scan code of the letter's key on the PC keyboard.
constexpr std::uint8_t kAltLetterScan[26] = {
    30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,  // A-M
    49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44,  // N-Z
};

// Alt with a digit: Alt-1 gives 120 up to Alt-9 128, and Alt-0 comes last with 129,
// in the order of the keys on the top row.
constexpr std::uint8_t kAltOneScan = 120;
constexpr std::uint8_t kAltZeroScan = 129;

// The final byte of a CSI or SS3 sequence without a number (CSI A, SS3 P),
// and the key it stands for. xterm, tmux and the Linux console send the upper
// case forms; rxvt sends a-d for its Shift (CSI) and Ctrl (SS3) arrows.
struct FinalKey {
  std::uint8_t final_byte;
  std::uint8_t scan;
};

constexpr FinalKey kFinalKeys[] = {
    {'A', scan::kUp},   {'B', scan::kDown},  {'C', scan::kRight}, {'D', scan::kLeft},
    {'a', scan::kUp},   {'b', scan::kDown},  {'c', scan::kRight}, {'d', scan::kLeft},
    {'H', scan::kHome}, {'F', scan::kEnd},   {'P', scan::kF1},    {'Q', scan::kF2},
    {'S', scan::kF4},   {'Z', kBackTabScan},
};

// SS3 R is F3; CSI R is only ever a cursor position report (xterm's Ctrl-F3,
// CSI 1;5R, cannot be told from one and is swallowed with them).
constexpr FinalKey kSs3OnlyKeys[] = {{'R', scan::kF3}};

// The keypad in application mode (SS3 and a letter): its digits, operators and
// Enter count as the keys on the main keyboard.
struct KeypadKey {
  std::uint8_t final_byte;
  std::uint8_t code;
};

constexpr KeypadKey kKeypadKeys[] = {
    {'p', '0'}, {'q', '1'}, {'r', '2'}, {'s', '3'}, {'t', '4'}, {'u', '5'}, {'v', '6'},
    {'w', '7'}, {'x', '8'}, {'y', '9'}, {'j', '*'}, {'k', '+'}, {'l', ','}, {'m', '-'},
    {'n', '.'}, {'o', '/'}, {'X', '='}, {'I', key::kTab}, {'M', key::kEnter},
};

// The control strings: ESC and this byte, or the 8-bit introducer. Only an OSC
// may end with BEL. DCS and SOS begin with the bytes of Alt-Shift-P and
// Alt-Shift-X, so they count as strings only when a parameter or intermediate
// byte follows, as in every reply a terminal sends in one (ESC P > |, ESC P 1 $ r).
struct ControlStringIntroducer {
  std::uint8_t after_escape;
  std::uint8_t c1;
  bool bell_ends;
  bool needs_parameter;
};

constexpr ControlStringIntroducer kControlStrings[] = {
    {']', kC1Osc, true, false},  {'_', kC1Apc, false, false}, {'^', kC1Pm, false, false},
    {'P', kC1Dcs, false, true},  {'X', kC1Sos, false, true},
};

// The number of a "CSI number ~" sequence (VT220 style, used by every terminal for
// the editing keys and F5-F12, by rxvt and the Linux console for F1-F4 as well).
struct TildeKey {
  std::uint8_t number;
  std::uint8_t scan;
};

constexpr TildeKey kTildeKeys[] = {
    {1, scan::kHome},   {2, scan::kInsert},   {3, scan::kDelete}, {4, scan::kEnd},
    {5, scan::kPageUp}, {6, scan::kPageDown}, {7, scan::kHome},   {8, scan::kEnd},
    {11, scan::kF1},    {12, scan::kF2},      {13, scan::kF3},    {14, scan::kF4},
    {15, scan::kF5},    {17, scan::kF6},      {18, scan::kF7},    {19, scan::kF8},
    {20, scan::kF9},    {21, scan::kF10},     {23, scan::kF11},   {24, scan::kF12},
};

// The Linux console's F1-F5: CSI [ A to CSI [ E.
constexpr std::uint8_t kLinuxFunctionKeys[] = {scan::kF1, scan::kF2, scan::kF3, scan::kF4,
                                               scan::kF5};

// The terminal's answers to the program's questions, by their shape: the
// introducer, the marker bytes right after it, what the body holds and the
// byte that ends it. A sequence counts as an answer only while every byte so
// far fits one shape, so the first byte that cannot continue it gives it up
// and counts on its own. One more answer is one more row.
enum class AnswerIntroducer : std::uint8_t { Csi };
enum class AnswerBody : std::uint8_t {
  Numbers,  // digits and ';'
};

struct AnswerShape {
  AnswerKind kind;
  AnswerIntroducer introducer;
  const char* marker;       // the bytes right after the introducer
  AnswerBody body;
  std::uint8_t final_byte;  // the byte that ends it
  std::uint8_t numbers;     // the count of numbers it must hold exactly, 0 for any
};

constexpr AnswerShape kAnswerShapes[] = {
    // CSI row ; column R. No key is sent in this shape: xterm's Ctrl-F3,
    // CSI 1;5R, reads as row 1, column 5, and is swallowed with the reports.
    {AnswerKind::CursorPosition, AnswerIntroducer::Csi, "", AnswerBody::Numbers, 'R', 2},
    // CSI ? class ; feature ; ... c, as long as the terminal's list of features.
    {AnswerKind::DeviceAttributes, AnswerIntroducer::Csi, "?", AnswerBody::Numbers, 'c', 0},
};
constexpr std::size_t kAnswerShapeCount = sizeof kAnswerShapes / sizeof kAnswerShapes[0];
static_assert(kAnswerShapeCount < 255, "AnswerProgress::shape holds 1 + a row");

// =============================================================================
// Results
// =============================================================================

constexpr DecoderState StateOf(Swallowing swallowing) {
  DecoderState state;
  state.swallowing = swallowing;
  return state;
}

DecodedKey CharacterKey(std::uint8_t code, std::size_t consumed) {
  DecodedKey key;
  key.status = DecodeStatus::Key;
  key.consumed = consumed;
  key.count = 1;
  key.codes[0] = code;
  return key;
}

DecodedKey ScanKey(std::uint8_t scan_code, std::size_t consumed) {
  DecodedKey key;
  key.status = DecodeStatus::Key;
  key.consumed = consumed;
  key.count = 2;
  key.codes[0] = 0;
  key.codes[1] = scan_code;
  return key;
}

DecodedKey Swallow(std::size_t consumed, DecoderState after = {}) {
  DecodedKey key;
  key.status = DecodeStatus::Swallowed;
  key.consumed = consumed;
  key.state = after;
  return key;
}

DecodedKey Incomplete(DecoderState state = {}) {
  DecodedKey key;
  key.state = state;
  return key;
}

bool StillWaiting(int elapsed_ms) {
  return elapsed_ms < kEscapeWaitMs;
}

// =============================================================================
// Sequences
// =============================================================================

// The parts of a CSI or SS3 sequence: ECMA-48 parameter bytes (0x30-0x3F), then
// intermediate bytes (0x20-0x2F), then one final byte (0x40-0x7E).
struct ParsedSequence {
  bool complete = false;   // a final byte was found
  bool malformed = false;  // a byte that cannot belong to a sequence came first
  std::size_t length = 0;  // bytes of the sequence, introducer included
  std::uint8_t final_byte = 0;
  bool private_marker = false;  // parameters start with < = > ?: never a key
  std::uint8_t marker = 0;      // that first byte, when private_marker
  bool intermediates = false;
  int parameter_count = 0;
  int first = -1;  // the first number (the key); -1 where omitted. A second one
                   // is the modifier, which folds to the plain key.
};

bool IsParameterByte(std::uint8_t b) {
  return b >= 0x30 && b <= 0x3F;
}
bool IsIntermediateByte(std::uint8_t b) {
  return b >= 0x20 && b <= 0x2F;
}
bool IsFinalByte(std::uint8_t b) {
  return b >= 0x40 && b <= 0x7E;
}
bool CancelsSequence(std::uint8_t b) {
  return b == kCancel || b == kSubstitute;
}

void AddDigit(int& number, std::uint8_t digit) {
  if (number < 0) number = 0;
  if (number < 10000) number = number * 10 + (digit - '0');
}

ParsedSequence ParseSequence(const std::uint8_t* bytes, std::size_t length, std::size_t start) {
  ParsedSequence parsed;
  std::size_t i = start;
  int field = 0;
  if (i < length && bytes[i] >= '<' && bytes[i] <= '?') {
    parsed.private_marker = true;
    parsed.marker = bytes[i];
  }
  while (i < length && IsParameterByte(bytes[i])) {
    const std::uint8_t b = bytes[i];
    if (b >= '0' && b <= '9') {
      if (field == 0) AddDigit(parsed.first, b);
    } else if (b == ';' || b == ':') {
      ++field;
    }
    ++i;
  }
  parsed.parameter_count = (i > start) ? field + 1 : 0;
  // rxvt ends its Shift forms of the editing keys with $ (CSI 3$ is Shift-Delete),
  // a byte ECMA-48 counts as intermediate. Only one number comes before it there,
  // and a key is short: a reply such as the mode report CSI 4;2$y keeps its $ as
  // an intermediate and ends at its final byte, and so does a sequence long
  // enough that its tail may be swallowed apart from its start.
  if (i < length && bytes[i] == '$' && !parsed.private_marker && field == 0 &&
      i < kMaxSequenceLength) {
    parsed.complete = true;
    parsed.final_byte = '$';
    parsed.length = i + 1;
    return parsed;
  }
  while (i < length && IsIntermediateByte(bytes[i])) {
    parsed.intermediates = true;
    ++i;
  }
  parsed.length = i;
  if (i < length) {
    if (IsFinalByte(bytes[i])) {
      parsed.complete = true;
      parsed.final_byte = bytes[i];
      parsed.length = i + 1;
    } else {
      parsed.malformed = true;
      // CAN and SUB cancel the sequence and go with it; any other such byte
      // counts on its own.
      if (CancelsSequence(bytes[i])) parsed.length = i + 1;
    }
  }
  return parsed;
}

int FindFinalKey(const FinalKey* table, std::size_t size, std::uint8_t final_byte) {
  for (std::size_t i = 0; i < size; ++i) {
    if (table[i].final_byte == final_byte) return table[i].scan;
  }
  return -1;
}

int FindTildeKey(int number) {
  for (const TildeKey& key : kTildeKeys) {
    if (key.number == number) return key.scan;
  }
  return -1;
}

// A key without a number may carry modifiers as "1;m" (xterm: CSI 1;5A is Ctrl-Up),
// or as a lone modifier on old SS3 forms (SS3 5P); all of these fold to the key.
bool ParametersAreOnlyModifiers(const ParsedSequence& parsed) {
  if (parsed.parameter_count == 0) return true;
  if (parsed.parameter_count == 1) return true;
  return parsed.parameter_count == 2 && (parsed.first == -1 || parsed.first == 1);
}

// The scan code a complete CSI sequence stands for, or -1 when it is no key
// (a cursor position report among them).
int CsiScanCode(const ParsedSequence& parsed) {
  if (parsed.private_marker || parsed.intermediates) return -1;
  const std::uint8_t final_byte = parsed.final_byte;
  // rxvt marks modified editing and function keys with $ ^ @ instead of ~.
  if (final_byte == '~' || final_byte == '$' || final_byte == '^' || final_byte == '@') {
    return FindTildeKey(parsed.first);
  }
  if (!ParametersAreOnlyModifiers(parsed)) return -1;
  if (parsed.parameter_count == 1 && parsed.first != -1 && parsed.first != 1) return -1;
  return FindFinalKey(kFinalKeys, sizeof kFinalKeys / sizeof kFinalKeys[0], final_byte);
}

int Ss3ScanCode(const ParsedSequence& parsed) {
  if (parsed.private_marker || parsed.intermediates) return -1;
  if (!ParametersAreOnlyModifiers(parsed)) return -1;
  const int found =
      FindFinalKey(kFinalKeys, sizeof kFinalKeys / sizeof kFinalKeys[0], parsed.final_byte);
  if (found >= 0) return found;
  return FindFinalKey(kSs3OnlyKeys, sizeof kSs3OnlyKeys / sizeof kSs3OnlyKeys[0],
                      parsed.final_byte);
}

DecoderState SequenceTailState(bool past_parameters) {
  DecoderState tail = StateOf(Swallowing::SequenceTail);
  tail.past_parameters = past_parameters;
  return tail;
}

// An unfinished sequence of `length` bytes whose introducer takes `start`: wait
// while more may come, then drop what there is. Once a byte past the introducer
// has come, the rest of the sequence is on its way and is swallowed with it.
DecodedKey Unfinished(std::size_t length, std::size_t start, bool past_parameters,
                      int elapsed_ms) {
  if (length >= kMaxSequenceLength) return Swallow(length, SequenceTailState(past_parameters));
  if (StillWaiting(elapsed_ms)) return Incomplete();
  if (length > start) return Swallow(length, SequenceTailState(past_parameters));
  return Swallow(length);
}

// =============================================================================
// Answers
// =============================================================================

enum class AnswerStep : std::uint8_t {
  Continues,  // the byte fits: more is to come
  Ends,       // the byte was the final one
  Fails,      // the byte cannot continue the shape
  TooLong,    // past kMaxAnswerLength: no answer of ours
};

AnswerStep StepAnswer(AnswerProgress& progress, std::uint8_t b) {
  const AnswerShape& shape = kAnswerShapes[progress.shape - 1];
  if (progress.length >= kMaxAnswerLength) return AnswerStep::TooLong;
  ++progress.length;
  if (shape.marker[progress.marker_at] != '\0') {
    if (b != static_cast<std::uint8_t>(shape.marker[progress.marker_at])) return AnswerStep::Fails;
    ++progress.marker_at;
    return AnswerStep::Continues;
  }
  if (b >= '0' && b <= '9') {
    if (progress.field < 2) {
      std::uint16_t& number = progress.numbers[progress.field];
      if (number < 10000) number = static_cast<std::uint16_t>(number * 10 + (b - '0'));
    }
    return AnswerStep::Continues;
  }
  if (b == ';') {
    if (progress.field < 255) ++progress.field;
    return AnswerStep::Continues;
  }
  return b == shape.final_byte ? AnswerStep::Ends : AnswerStep::Fails;
}

// The answer an ended shape gives: none when it holds the wrong count of
// numbers (CSI 12 R) or a zero where a report has its row and column.
TerminalAnswer AnswerOf(const AnswerProgress& progress) {
  TerminalAnswer answer;
  const AnswerShape& shape = kAnswerShapes[progress.shape - 1];
  if (shape.numbers != 0) {
    if (progress.field + 1 != shape.numbers || progress.numbers[0] == 0 ||
        progress.numbers[1] == 0) {
      return answer;
    }
  }
  answer.kind = shape.kind;
  if (answer.kind == AnswerKind::CursorPosition) {
    answer.row = progress.numbers[0];
    answer.column = progress.numbers[1];
  }
  return answer;
}

// Where the bytes after an introducer stand against the answer shapes.
struct AnswerMatch {
  AnswerStep step = AnswerStep::Fails;
  std::size_t at = 0;  // the byte that ended, failed or was too many; the length
                       // when the bytes ran out (Continues)
  AnswerProgress progress;
};

// The shape whose first byte `b` is, with the progress after it.
AnswerProgress BeginAnswer(AnswerIntroducer introducer, std::size_t introducer_length,
                           std::uint8_t b, AnswerStep& step) {
  for (std::size_t row = 0; row < kAnswerShapeCount; ++row) {
    if (kAnswerShapes[row].introducer != introducer) continue;
    AnswerProgress progress;
    progress.shape = static_cast<std::uint8_t>(row + 1);
    progress.length = static_cast<std::uint16_t>(introducer_length);
    step = StepAnswer(progress, b);
    if (step != AnswerStep::Fails) return progress;
  }
  step = AnswerStep::Fails;
  return {};
}

// bytes[0..start) is the introducer.
AnswerMatch MatchAnswer(AnswerIntroducer introducer, const std::uint8_t* bytes,
                        std::size_t length, std::size_t start) {
  AnswerMatch match;
  match.at = start;
  if (start >= length) {
    match.step = AnswerStep::Continues;
    return match;
  }
  match.progress = BeginAnswer(introducer, start, bytes[start], match.step);
  while (match.step == AnswerStep::Continues && ++match.at < length) {
    match.step = StepAnswer(match.progress, bytes[match.at]);
  }
  return match;
}

DecoderState AnswerTailState(const AnswerProgress& progress) {
  DecoderState tail = StateOf(Swallowing::SequenceTail);
  tail.answer = progress;
  return tail;
}

DecodedKey SwallowAnswer(std::size_t consumed, const TerminalAnswer& answer) {
  DecodedKey key = Swallow(consumed);
  key.answer = answer;
  return key;
}

int FindKeypadKey(std::uint8_t final_byte) {
  for (const KeypadKey& key : kKeypadKeys) {
    if (key.final_byte == final_byte) return key.code;
  }
  return -1;
}

// The Linux console's function keys: ESC [ [ A to ESC [ [ E.
DecodedKey DecodeLinuxFunctionKey(const std::uint8_t* bytes, std::size_t length, int elapsed_ms) {
  if (length < 4) return Unfinished(length, 2, false, elapsed_ms);
  const std::uint8_t letter = bytes[3];
  if (letter >= 'A' && letter <= 'E') return ScanKey(kLinuxFunctionKeys[letter - 'A'], 4);
  if (IsFinalByte(letter) || CancelsSequence(letter)) return Swallow(4);
  return Swallow(3);
}

// An X10 mouse report, CSI M and three raw bytes (any values): swallowed whole,
// the bytes still missing when the wait is over as they come.
DecodedKey DecodeMouseReport(std::size_t sequence_length, std::size_t length, int elapsed_ms) {
  const std::size_t whole = sequence_length + kMouseReportBytes;
  if (length >= whole) return Swallow(whole);
  if (StillWaiting(elapsed_ms)) return Incomplete();
  DecoderState rest = StateOf(Swallowing::MouseReport);
  rest.mouse_bytes = static_cast<std::uint8_t>(whole - length);
  return Swallow(length, rest);
}

// bytes[0..start) is the introducer: ESC [ or the 8-bit CSI.
DecodedKey DecodeCsi(const std::uint8_t* bytes, std::size_t length, std::size_t start,
                     int elapsed_ms) {
  if (start == 2 && length > 2 && bytes[2] == '[') {
    return DecodeLinuxFunctionKey(bytes, length, elapsed_ms);
  }
  const AnswerMatch match = MatchAnswer(AnswerIntroducer::Csi, bytes, length, start);
  switch (match.step) {
    case AnswerStep::Ends: {
      const TerminalAnswer answer = AnswerOf(match.progress);
      if (answer.kind != AnswerKind::None) return SwallowAnswer(match.at + 1, answer);
      break;
    }
    case AnswerStep::Continues:
      // All the bytes so far fit an answer: the rest is waited for while it
      // may be a key, and then swallowed as it comes, still told as the answer.
      if (length < kMaxSequenceLength && StillWaiting(elapsed_ms)) return Incomplete();
      if (length == start) return Swallow(length);
      return Swallow(length, AnswerTailState(match.progress));
    case AnswerStep::Fails:
    case AnswerStep::TooLong:
      break;
  }
  const ParsedSequence parsed = ParseSequence(bytes, length, start);
  if (parsed.malformed) return Swallow(parsed.length);
  if (!parsed.complete) {
    return Unfinished(parsed.length, start, parsed.intermediates, elapsed_ms);
  }
  if (parsed.final_byte == 'M' && parsed.parameter_count == 0 && !parsed.intermediates) {
    return DecodeMouseReport(parsed.length, length, elapsed_ms);
  }
  if (parsed.length > kMaxSequenceLength) return Swallow(parsed.length);
  const int scan_code = CsiScanCode(parsed);
  if (scan_code < 0) return Swallow(parsed.length);
  return ScanKey(static_cast<std::uint8_t>(scan_code), parsed.length);
}

// bytes[0..start) is the introducer: ESC O, which alone, after the wait, is what
// Alt-O sends, or the 8-bit SS3.
DecodedKey DecodeSs3(const std::uint8_t* bytes, std::size_t length, std::size_t start,
                     int elapsed_ms) {
  if (length == start) {
    if (StillWaiting(elapsed_ms)) return Incomplete();
    if (start == 2) return ScanKey(kAltLetterScan['O' - 'A'], 2);
    return Swallow(start);
  }
  const ParsedSequence parsed = ParseSequence(bytes, length, start);
  if (parsed.malformed) return Swallow(parsed.length);
  if (!parsed.complete) {
    return Unfinished(parsed.length, start, parsed.intermediates, elapsed_ms);
  }
  if (parsed.length > kMaxSequenceLength) return Swallow(parsed.length);
  if (!parsed.private_marker && !parsed.intermediates && ParametersAreOnlyModifiers(parsed)) {
    const int keypad = FindKeypadKey(parsed.final_byte);
    if (keypad >= 0) return CharacterKey(static_cast<std::uint8_t>(keypad), parsed.length);
  }
  const int scan_code = Ss3ScanCode(parsed);
  if (scan_code < 0) return Swallow(parsed.length);
  return ScanKey(static_cast<std::uint8_t>(scan_code), parsed.length);
}

// =============================================================================
// Tails: what is swallowed as it comes
// =============================================================================

// How a run of bytes inside a tail ends.
struct Tail {
  Tail(std::size_t consumed_bytes, const DecoderState& state, TerminalAnswer completed = {})
      : consumed(consumed_bytes), after(state), answer(completed) {}
  std::size_t consumed = 0;  // bytes of the tail in this run
  DecoderState after;        // Nothing once the tail has ended
  TerminalAnswer answer;     // what the tail's end completed
};

constexpr DecoderState kGround{};
constexpr DecoderState kAfterStringEscape = StateOf(Swallowing::StringTerminator);

// The body of a control string: any bytes up to BEL (an OSC), ST, the 8-bit ST
// (a string begun by an 8-bit introducer; in UTF-8 text 0x9C is an ordinary
// continuation byte), or CAN and SUB, which cancel it. An ESC followed by
// anything but a backslash cancels it too, and begins a sequence of its own

// The answer to the terminal-version query is a DCS whose body begins ">|",
// then the name: "XTerm(" is xterm's own. How far a DCS body follows that
// prefix travels in the state's answer progress, so that the answer is told
// however the reads cut it.
constexpr std::string_view kVersionPrefix = ">|XTerm(";
constexpr std::size_t kVersionMarker = 2;  // ">|": the answer to the version query
constexpr std::uint8_t kVersionShape = 0xff;

void StepVersion(AnswerProgress& progress, std::uint8_t b) {
  if (progress.shape != kVersionShape || progress.field != 0 ||
      progress.marker_at >= kVersionPrefix.size()) {
    return;
  }
  if (b == static_cast<std::uint8_t>(kVersionPrefix[progress.marker_at])) {
    ++progress.marker_at;
  } else {
    progress.field = 1;  // no further: marker_at keeps how much matched
  }
}

TerminalAnswer VersionAnswerOf(const AnswerProgress& progress) {
  TerminalAnswer answer;
  if (progress.shape != kVersionShape || progress.marker_at < kVersionMarker) return answer;
  answer.kind = AnswerKind::TerminalVersion;
  answer.xterm = progress.marker_at == kVersionPrefix.size();
  return answer;
}

Tail ControlStringTail(const DecoderState& state, const std::uint8_t* bytes, std::size_t length) {
  AnswerProgress progress = state.answer;
  for (std::size_t i = 0; i < length; ++i) {
    const std::uint8_t b = bytes[i];
    if ((b == kBell && state.bell_ends) || (b == kC1St && state.c1_ends) || CancelsSequence(b)) {
      return {i + 1, kGround, VersionAnswerOf(progress)};
    }
    if (b != kEsc) {
      StepVersion(progress, b);
      continue;
    }
    if (i + 1 < length) {
      if (bytes[i + 1] == kStringTerminatorFinal) return {i + 2, kGround, VersionAnswerOf(progress)};
      return {i, kGround, VersionAnswerOf(progress)};
    }
    // The ESC is the last byte here: the string has ended, and a backslash
    // coming next is the rest of its ST.
    return {i + 1, kAfterStringEscape, VersionAnswerOf(progress)};
  }
  DecoderState inside = state;
  inside.answer = progress;
  return {length, inside};
}

// The rest of a CSI or SS3 sequence too long to be a key: parameter bytes, then
// intermediate bytes, up to the final byte. A byte that cannot stand there ends
// the sequence and counts on its own, as ParseSequence has it; CAN and SUB cancel it.
Tail PlainSequenceTail(const DecoderState& state, const std::uint8_t* bytes, std::size_t length) {
  bool past_parameters = state.past_parameters;
  for (std::size_t i = 0; i < length; ++i) {
    const std::uint8_t b = bytes[i];
    if (IsParameterByte(b) && !past_parameters) continue;
    if (IsIntermediateByte(b)) {
      past_parameters = true;
      continue;
    }
    if (IsFinalByte(b) || CancelsSequence(b)) return {i + 1, kGround};
    return {i, kGround};
  }
  return {length, SequenceTailState(past_parameters)};
}

// The rest of a sequence that has the shape of an answer so far. A byte that
// does not fit makes it some other sequence, whose rest goes as any sequence's,
// as it does past kMaxAnswerLength; but once the input has paused inside it, it
// was half an answer, given up at that byte, which counts on its own (a y typed
// after CSI 1 is a y). CAN and SUB cancel it.
Tail AnswerTail(const DecoderState& state, const std::uint8_t* bytes, std::size_t length) {
  AnswerProgress progress = state.answer;
  for (std::size_t i = 0; i < length; ++i) {
    if (CancelsSequence(bytes[i])) return {i + 1, kGround};
    switch (StepAnswer(progress, bytes[i])) {
      case AnswerStep::Continues:
        continue;
      case AnswerStep::Ends:
        return {i + 1, kGround, AnswerOf(progress)};
      case AnswerStep::Fails:
        if (progress.paused) return {i, kGround};
        [[fallthrough]];
      case AnswerStep::TooLong: {
        const Tail rest = PlainSequenceTail(SequenceTailState(false), bytes + i, length - i);
        return {i + rest.consumed, rest.after};
      }
    }
  }
  return {length, AnswerTailState(progress)};
}

Tail SequenceTail(const DecoderState& state, const std::uint8_t* bytes, std::size_t length) {
  if (state.answer.shape != 0) return AnswerTail(state, bytes, length);
  return PlainSequenceTail(state, bytes, length);
}

Tail MouseReportTail(const DecoderState& state, std::size_t length) {
  if (length >= state.mouse_bytes) return {state.mouse_bytes, kGround};
  DecoderState rest = state;
  rest.mouse_bytes = static_cast<std::uint8_t>(state.mouse_bytes - length);
  return {length, rest};
}

Tail SwallowTail(const DecoderState& state, const std::uint8_t* bytes, std::size_t length) {
  switch (state.swallowing) {
    case Swallowing::SequenceTail:
      return SequenceTail(state, bytes, length);
    case Swallowing::MouseReport:
      return MouseReportTail(state, length);
    case Swallowing::ControlString:
      return ControlStringTail(state, bytes, length);
    case Swallowing::Nothing:
    case Swallowing::StringTerminator:
      break;
  }
  return {0, kGround};
}

// A control string whose introducer takes bytes[0..start): the introducer and
// as much of the body as has come are swallowed now, the rest as it comes.
DecodedKey DecodeControlString(const ControlStringIntroducer& introducer, bool eight_bit,
                               const std::uint8_t* bytes, std::size_t length, std::size_t start) {
  DecoderState inside = StateOf(Swallowing::ControlString);
  inside.bell_ends = introducer.bell_ends;
  inside.c1_ends = eight_bit;
  if (introducer.c1 == kC1Dcs) inside.answer.shape = kVersionShape;
  const Tail body = ControlStringTail(inside, bytes + start, length - start);
  DecodedKey key = Swallow(start + body.consumed, body.after);
  key.answer = body.answer;
  return key;
}

const ControlStringIntroducer* FindControlString(std::uint8_t b, bool eight_bit) {
  for (const ControlStringIntroducer& introducer : kControlStrings) {
    if ((eight_bit ? introducer.c1 : introducer.after_escape) == b) return &introducer;
  }
  return nullptr;
}

// bytes[0..1] is ESC and a string's introducer. Alone, after the wait, it is Esc
// (or Alt-Shift-P, Alt-Shift-X); with a byte after it, a string, except that P and
// X followed by anything but a parameter or intermediate byte are still Alt keys.
DecodedKey DecodeEscapedString(const ControlStringIntroducer& introducer,
                               const std::uint8_t* bytes, std::size_t length, int elapsed_ms);

int AltScanCode(std::uint8_t b) {
  if (b >= 'a' && b <= 'z') return kAltLetterScan[b - 'a'];
  if (b >= 'A' && b <= 'Z') return kAltLetterScan[b - 'A'];
  if (b == '0') return kAltZeroScan;
  if (b >= '1' && b <= '9') return kAltOneScan + (b - '1');
  return -1;
}

DecodedKey DecodeEscape(const std::uint8_t* bytes, std::size_t length, int elapsed_ms) {
  // A lone ESC is the Esc key only once nothing has followed it for a while:
  // if this is the start of a sequence, its next byte is already on the way.
  if (length == 1) return StillWaiting(elapsed_ms) ? Incomplete() : CharacterKey(kEsc, 1);
  const std::uint8_t next = bytes[1];
  if (next == '[') return DecodeCsi(bytes, length, 2, elapsed_ms);
  if (next == 'O') return DecodeSs3(bytes, length, 2, elapsed_ms);
  if (const ControlStringIntroducer* introducer = FindControlString(next, false)) {
    return DecodeEscapedString(*introducer, bytes, length, elapsed_ms);
  }
  // Terminals send Alt with a key as ESC and the key.
  const int alt_scan = AltScanCode(next);
  if (alt_scan >= 0) return ScanKey(static_cast<std::uint8_t>(alt_scan), 2);
  // Anything else that follows an ESC is a key of its own: the ESC was Esc.
  return CharacterKey(kEsc, 1);
}

DecodedKey DecodeEscapedString(const ControlStringIntroducer& introducer,
                               const std::uint8_t* bytes, std::size_t length, int elapsed_ms) {
  const int alt_scan = AltScanCode(introducer.after_escape);
  if (length == 2) {
    if (StillWaiting(elapsed_ms)) return Incomplete();
    if (alt_scan >= 0) return ScanKey(static_cast<std::uint8_t>(alt_scan), 2);
    return CharacterKey(kEsc, 1);
  }
  const std::uint8_t first = bytes[2];
  if (introducer.needs_parameter && !IsParameterByte(first) && !IsIntermediateByte(first)) {
    return ScanKey(static_cast<std::uint8_t>(alt_scan), 2);
  }
  return DecodeControlString(introducer, false, bytes, length, 2);
}

// The 8-bit introducers, and the other C1 bytes, which mean nothing alone.
DecodedKey DecodeC1(const std::uint8_t* bytes, std::size_t length, int elapsed_ms) {
  const std::uint8_t first = bytes[0];
  if (first == kC1Csi) return DecodeCsi(bytes, length, 1, elapsed_ms);
  if (first == kC1Ss3) return DecodeSs3(bytes, length, 1, elapsed_ms);
  if (const ControlStringIntroducer* introducer = FindControlString(first, true)) {
    return DecodeControlString(*introducer, true, bytes, length, 1);
  }
  return Swallow(1);
}

// =============================================================================
// Typed characters
// =============================================================================

// The length of the UTF-8 sequence a lead byte starts, 0 for a byte that cannot
// start one.
std::size_t Utf8Length(std::uint8_t lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// The range the second byte must fall in, which excludes overlong forms,
// surrogates and code points past U+10FFFF.
bool SecondByteFits(std::uint8_t lead, std::uint8_t second) {
  std::uint8_t low = 0x80;
  std::uint8_t high = 0xBF;
  if (lead == 0xE0) low = 0xA0;
  if (lead == 0xED) high = 0x9F;
  if (lead == 0xF0) low = 0x90;
  if (lead == 0xF4) high = 0x8F;
  return second >= low && second <= high;
}

bool IsContinuation(std::uint8_t b) {
  return (b & 0xC0) == 0x80;
}

DecodedKey DecodeUtf8(const std::uint8_t* bytes, std::size_t length, int elapsed_ms) {
  const std::size_t needed = Utf8Length(bytes[0]);
  if (needed == 0) return Swallow(1);
  std::size_t have = 1;
  while (have < needed && have < length) {
    const bool fits =
        (have == 1) ? SecondByteFits(bytes[0], bytes[1]) : IsContinuation(bytes[have]);
    if (!fits) return Swallow(have);
    ++have;
  }
  if (have < needed) return StillWaiting(elapsed_ms) ? Incomplete() : Swallow(have);
  char32_t code_point = bytes[0] & (0x7F >> needed);
  for (std::size_t i = 1; i < needed; ++i) code_point = (code_point << 6) | (bytes[i] & 0x3F);
  const int code = UnicodeToCp437(code_point);
  if (code < 0 || code > 0xFF) return Swallow(needed);
  return CharacterKey(static_cast<std::uint8_t>(code), needed);
}

}  // namespace

// =============================================================================
// Decoding
// =============================================================================

namespace {

DecodedKey DecodeFresh(const std::uint8_t* bytes, std::size_t length, int elapsed_ms) {
  const std::uint8_t first = bytes[0];
  if (first == kEsc) return DecodeEscape(bytes, length, elapsed_ms);
  if (first == 0) return ScanKey(kCtrlAtScan, 1);
  // Most terminals send DEL for the Backspace key; the PC's Backspace is BS.
  if (first == kDel) return CharacterKey(kBackspace, 1);
  if (first < 0x80) return CharacterKey(first, 1);
  if (first < 0xA0) return DecodeC1(bytes, length, elapsed_ms);
  return DecodeUtf8(bytes, length, elapsed_ms);
}

// After the ESC that ended a control string as the last byte of a read: a
// backslash completes its ST; anything else is decoded as if that ESC stood
// before it, so how the reads split the input changes nothing. A key sequence
// is short and a longer one is decided at kMaxSequenceLength, so a copy of the
// first bytes is all the decoding can look at.
DecodedKey DecodeAfterStringEscape(const std::uint8_t* bytes, std::size_t length,
                                   int elapsed_ms) {
  if (bytes[0] == kStringTerminatorFinal) return Swallow(1);
  std::uint8_t escaped[kMaxSequenceLength + 1];
  escaped[0] = kEsc;
  const std::size_t copied = length < kMaxSequenceLength ? length : kMaxSequenceLength;
  for (std::size_t i = 0; i < copied; ++i) escaped[i + 1] = bytes[i];
  DecodedKey key = DecodeFresh(escaped, copied + 1, elapsed_ms);
  if (key.status == DecodeStatus::Incomplete) return Incomplete(kAfterStringEscape);
  key.consumed -= 1;
  return key;
}

}  // namespace

DecodedKey DecodeKey(const DecoderState& state, const std::uint8_t* bytes, std::size_t length,
                     int elapsed_ms) {
  if (length == 0) return Incomplete(state);
  if (state.swallowing == Swallowing::Nothing) return DecodeFresh(bytes, length, elapsed_ms);
  if (state.swallowing == Swallowing::StringTerminator) {
    return DecodeAfterStringEscape(bytes, length, elapsed_ms);
  }
  const Tail tail = SwallowTail(state, bytes, length);
  if (tail.consumed > 0) {
    DecodedKey key = Swallow(tail.consumed, tail.after);
    key.answer = tail.answer;
    return key;
  }
  // The tail ended before its first byte here, which starts something new.
  return DecodeFresh(bytes, length, elapsed_ms);
}

DecoderState GiveUpAfterQuiet(const DecoderState& state, int quiet_ms) {
  if (state.swallowing == Swallowing::Nothing) return state;
  if (quiet_ms >= kQuietGiveUpMs) return {};
  DecoderState after = state;
  if (after.answer.shape != 0 && quiet_ms >= kEscapeWaitMs) after.answer.paused = true;
  return after;
}

}  // namespace keldra
