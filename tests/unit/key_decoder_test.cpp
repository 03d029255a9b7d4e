// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Keldra Project Team
#include "terminal/key_decoder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "base/code_page_437.h"
#include "tests/support/pty_session.h"

namespace keldra {
namespace {

using testing::Utf8;

constexpr int kLongAfter = 1000;  // well past the escape wait

// The defaults describe bytes that have just arrived at a decoder in its initial state. Taking a
// std::string keeps zero bytes, since its size is passed on.
DecodedKey Decode(const std::string& bytes, int elapsed_ms = 0, const DecoderState& state = {}) {
  return DecodeKey(state, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(),
                   elapsed_ms);
}

// The codes a key gives, as WaitKey would hand them out one by one.
using Codes = std::vector<int>;

// Empty for both Incomplete and Swallowed, so a test that must tell the two apart checks the
// status as well.
Codes CodesOf(const DecodedKey& key) {
  Codes codes;
  if (key.status != DecodeStatus::Key) return codes;
  for (int i = 0; i < key.count; ++i) codes.push_back(key.codes[i]);
  return codes;
}

// Decodes a whole buffer as the console would once no more bytes are coming:
// every key's codes in order; swallowed bytes give nothing.
Codes DecodeAll(const std::string& bytes, int elapsed_ms = kLongAfter, DecoderState state = {}) {
  Codes codes;
  std::size_t at = 0;
  while (at < bytes.size()) {
    const DecodedKey key = Decode(bytes.substr(at), elapsed_ms, state);
    // A step may use no bytes and still be progress when it changes the state. Only when neither
    // happens would the same call repeat for ever, and the test then fails instead of hanging.
    // Incomplete also counts as a failure, because with the default time nothing may still be
    // waiting.
    if (key.status == DecodeStatus::Incomplete || (key.consumed == 0 && key.state == state)) {
      ADD_FAILURE() << "no progress at byte " << at;
      break;
    }
    for (int code : CodesOf(key)) codes.push_back(code);
    at += key.consumed;
    // Without the state, the rest of a reply that was swallowed in pieces would be read as typed
    // keys.
    state = key.state;
  }
  return codes;
}

// The console's side of decoding: a buffer of `capacity` bytes that reads what
// fits of each chunk the terminal sent, decodes whatever it can, and, like the
// console, decides a sequence at once when its buffer is full. `gap_ms` is the
// time that passes before each next chunk arrives.
Codes DecodeChunks(const std::vector<std::string>& chunks, std::size_t capacity = 256,
                   int gap_ms = 0) {
  Codes codes;
  DecoderState state;
  // Bytes in the console's buffer that are not decided yet, at most `capacity` of them.
  std::string waiting;
  // Bytes the terminal has sent that did not fit in the buffer yet.
  std::string unread;
  auto decode_waiting = [&](int elapsed_ms) {
    while (!waiting.empty()) {
      // A full buffer cannot take the byte that would complete the sequence, so the decoder is
      // told the wait is over and must decide. Otherwise there would be no room left, and the loop
      // over `unread` would never end.
      const int elapsed = waiting.size() == capacity ? kEscapeWaitMs : elapsed_ms;
      const DecodedKey key = Decode(waiting, elapsed, state);
      state = key.state;
      // The undecided bytes stay in `waiting`, and the next chunk is appended to them.
      if (key.status == DecodeStatus::Incomplete) return;
      for (int code : CodesOf(key)) codes.push_back(code);
      waiting.erase(0, key.consumed);
    }
  };
  for (const std::string& chunk : chunks) {
    // The time between the chunks passes for what is still waiting.
    decode_waiting(gap_ms);
    unread += chunk;
    while (!unread.empty()) {
      // Never 0 here, because a full buffer has been forced to a decision before. With a capacity
      // of 8 and 3 bytes waiting, the next 5 are taken.
      const std::size_t room = capacity - waiting.size();
      waiting += unread.substr(0, room);
      unread.erase(0, room);
      // These bytes have only just come, so no time has passed for them.
      decode_waiting(0);
    }
  }
  // No more bytes are coming, so a lone Esc or an unfinished sequence is settled now.
  decode_waiting(kLongAfter);
  return codes;
}

// Every way the reads can cut a reply: whole, byte by byte, and in two at
// every position.
std::vector<std::vector<std::string>> Splits(const std::string& bytes) {
  // For n bytes there are n + 1 splits: "abc" gives abc, then a, b, c one by one, then a with bc,
  // and ab with c.
  std::vector<std::vector<std::string>> splits;
  splits.push_back({bytes});
  std::vector<std::string> single;
  for (char b : bytes) single.emplace_back(1, b);
  splits.push_back(single);
  for (std::size_t at = 1; at < bytes.size(); ++at) {
    splits.push_back({bytes.substr(0, at), bytes.substr(at)});
  }
  return splits;
}

// A key without a character code arrives as two codes, a 0 and then the scan code.
Codes Scan(std::uint8_t scan_code) {
  return {0, scan_code};
}

// =============================================================================
// Sequences of real terminals
// =============================================================================

struct TerminalKey {
  // Used only in failure messages, so several entries may share it.
  const char* terminal;
  const char* bytes;
  std::uint8_t scan;
};

// Several tests below run over this table, and an entry must suit them all: it begins with ESC,
// contains no zero byte, is decided as soon as its last byte is there, and is undecided at every
// shorter length.
constexpr TerminalKey kTerminalKeys[] = {
    // xterm in normal and application cursor-key mode.
    {"xterm", "\x1b[A", scan::kUp},
    {"xterm", "\x1b[B", scan::kDown},
    {"xterm", "\x1b[C", scan::kRight},
    {"xterm", "\x1b[D", scan::kLeft},
    {"xterm", "\x1bOA", scan::kUp},
    {"xterm", "\x1bOB", scan::kDown},
    {"xterm", "\x1bOC", scan::kRight},
    {"xterm", "\x1bOD", scan::kLeft},
    {"xterm", "\x1b[H", scan::kHome},
    {"xterm", "\x1b[F", scan::kEnd},
    {"xterm", "\x1bOH", scan::kHome},
    {"xterm", "\x1bOF", scan::kEnd},
    {"xterm", "\x1b[2~", scan::kInsert},
    {"xterm", "\x1b[3~", scan::kDelete},
    {"xterm", "\x1b[5~", scan::kPageUp},
    {"xterm", "\x1b[6~", scan::kPageDown},
    {"xterm", "\x1bOP", scan::kF1},
    {"xterm", "\x1bOQ", scan::kF2},
    {"xterm", "\x1bOR", scan::kF3},
    {"xterm", "\x1bOS", scan::kF4},
    {"xterm", "\x1b[15~", scan::kF5},
    {"xterm", "\x1b[17~", scan::kF6},
    {"xterm", "\x1b[18~", scan::kF7},
    {"xterm", "\x1b[19~", scan::kF8},
    {"xterm", "\x1b[20~", scan::kF9},
    {"xterm", "\x1b[21~", scan::kF10},
    {"xterm", "\x1b[23~", scan::kF11},
    {"xterm", "\x1b[24~", scan::kF12},
    // xterm's modifier forms fold to the plain key.
    {"xterm Ctrl-Up", "\x1b[1;5A", scan::kUp},
    {"xterm Shift-Left", "\x1b[1;2D", scan::kLeft},
    {"xterm Ctrl-Shift-End", "\x1b[1;6F", scan::kEnd},
    {"xterm Shift-F1", "\x1b[1;2P", scan::kF1},
    {"xterm Ctrl-F4", "\x1b[1;5S", scan::kF4},
    {"xterm Ctrl-Delete", "\x1b[3;5~", scan::kDelete},
    {"xterm Shift-F5", "\x1b[15;2~", scan::kF5},
    {"xterm Alt-F12", "\x1b[24;3~", scan::kF12},
    {"xterm Shift-Tab", "\x1b[Z", 15},
    // tmux (TERM=screen or tmux) sends Home and End the VT220 way.
    {"tmux", "\x1b[1~", scan::kHome},
    {"tmux", "\x1b[4~", scan::kEnd},
    {"tmux", "\x1bOA", scan::kUp},
    {"tmux", "\x1bOP", scan::kF1},
    {"tmux", "\x1b[1;5C", scan::kRight},
    // The Linux console.
    {"linux", "\x1b[[A", scan::kF1},
    {"linux", "\x1b[[B", scan::kF2},
    {"linux", "\x1b[[C", scan::kF3},
    {"linux", "\x1b[[D", scan::kF4},
    {"linux", "\x1b[[E", scan::kF5},
    {"linux", "\x1b[1~", scan::kHome},
    {"linux", "\x1b[4~", scan::kEnd},
    {"linux", "\x1b[17~", scan::kF6},
    // rxvt.
    {"rxvt", "\x1b[7~", scan::kHome},
    {"rxvt", "\x1b[8~", scan::kEnd},
    {"rxvt", "\x1b[11~", scan::kF1},
    {"rxvt", "\x1b[12~", scan::kF2},
    {"rxvt", "\x1b[13~", scan::kF3},
    {"rxvt", "\x1b[14~", scan::kF4},
    {"rxvt Shift-Up", "\x1b[a", scan::kUp},
    {"rxvt Ctrl-Left", "\x1bOd", scan::kLeft},
    {"rxvt Ctrl-Home", "\x1b[7^", scan::kHome},
    {"rxvt Shift-Delete", "\x1b[3$", scan::kDelete},
    {"rxvt Ctrl-Shift-F1", "\x1b[11@", scan::kF1},
};

TEST(KeyDecoderTerminals, EverySequenceGivesItsScanCode) {
  for (const TerminalKey& key : kTerminalKeys) {
    const std::string bytes = key.bytes;
    // No time has passed, so a complete sequence has to be recognised from its bytes alone.
    const DecodedKey decoded = Decode(bytes);
    EXPECT_EQ(decoded.status, DecodeStatus::Key) << key.terminal << " " << bytes.substr(1);
    EXPECT_EQ(decoded.consumed, bytes.size()) << key.terminal << " " << bytes.substr(1);
    EXPECT_EQ(CodesOf(decoded), Scan(key.scan)) << key.terminal << " " << bytes.substr(1);
  }
}

// For "\x1b[15~" this tries ESC alone, then ESC [, ESC [1 and ESC [15, each one millisecond before
// the wait ends. Deciding any of them early would turn the rest of the key into typed characters.
TEST(KeyDecoderTerminals, EveryPrefixOfASequenceWaitsForTheRest) {
  for (const TerminalKey& key : kTerminalKeys) {
    const std::string bytes = key.bytes;
    for (std::size_t length = 1; length < bytes.size(); ++length) {
      const DecodedKey decoded = Decode(bytes.substr(0, length), kEscapeWaitMs - 1);
      EXPECT_EQ(decoded.status, DecodeStatus::Incomplete)
          << key.terminal << " " << bytes.substr(1, length - 1);
      EXPECT_EQ(decoded.consumed, 0u);
    }
  }
}

TEST(KeyDecoderTerminals, ASequenceTakesOnlyItsOwnBytes) {
  for (const TerminalKey& key : kTerminalKeys) {
    // The letter and the arrow behind the key show that the decoder stops exactly at its end:
    // after "\x1b[A" come 0, Up, 'x', 0, Down. A byte too many would swallow the 'x', and one too
    // few would add a code.
    const std::string bytes = std::string(key.bytes) + "x\x1b[B";
    EXPECT_EQ(DecodeAll(bytes), (Codes{0, key.scan, 'x', 0, scan::kDown})) << key.terminal;
  }
}

// =============================================================================
// Character keys
// =============================================================================

TEST(KeyDecoderCharacters, GiveTheirCode) {
  struct Case {
    const char* name;
    std::string bytes;
    int code;
  };
  const Case cases[] = {
      {"Enter", "\r", 13},    {"Tab", "\t", 9},
      {"Ctrl-A", "\x01", 1},  {"Ctrl-C", "\x03", 3},
      {"Ctrl-S", "\x13", 19}, {"Ctrl-Z", "\x1a", 26},
      {"BS", "\b", 8},        {"DEL as Backspace", "\x7f", 8},
      {"digit", "1", '1'},    {"letter", "y", 'y'},
      {"capital", "N", 'N'},  {"blank", " ", ' '},
      {"tilde", "~", '~'},    {"bracket", "[", '['},
  };
  for (const Case& c : cases) {
    const DecodedKey key = Decode(c.bytes);
    // Decoded with no time passed: unlike ESC, these bytes start nothing longer and need no wait.
    EXPECT_EQ(key.status, DecodeStatus::Key) << c.name;
    EXPECT_EQ(key.consumed, 1u) << c.name;
    EXPECT_EQ(CodesOf(key), Codes{c.code}) << c.name;
  }
}

TEST(KeyDecoderCharacters, CtrlAtHasNoCharacterCode) {
  // The string is built by count, because the literal "\0" would be taken as empty.
  EXPECT_EQ(CodesOf(Decode(std::string(1, '\0'))), Scan(3));
}

TEST(KeyDecoderCharacters, ACharacterWithoutCodePage437CodeIsSwallowedWhole) {
  const DecodedKey euro = Decode("\xe2\x82\xac");  // U+20AC has no code page 437 code
  EXPECT_EQ(euro.status, DecodeStatus::Swallowed);
  EXPECT_EQ(euro.consumed, 3u);
  // The digit is a separate literal, because a hexadecimal escape takes every hexadecimal digit
  // that follows and would run on into the 1.
  EXPECT_EQ(DecodeAll(std::string("\xe2\x82\xac") + "1"), Codes{'1'});
}

// A typed character is its code page 437 code when it has one (é is 130, ─ is
// 196), and nothing at all when it has none; either way all its bytes are used.
TEST(KeyDecoderCharacters, TypedUnicodeBecomesItsCodePage437Code) {
  // The range covers characters of two UTF-8 bytes (up to U+07FF) and of three, both with and
  // without a code in the code page.
  for (char32_t c = 0xA0; c < 0x2600; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    const std::string bytes = Utf8(c);
    const DecodedKey key = Decode(bytes);
    // The expected code comes from the same table the console uses for its glyphs, so this test
    // checks the UTF-8 decoding and the swallowing, not the table.
    const int expected = UnicodeToCp437(c);
    ASSERT_EQ(key.consumed, bytes.size()) << std::hex << static_cast<unsigned>(c);
    if (expected < 0) {
      ASSERT_EQ(key.status, DecodeStatus::Swallowed) << std::hex << static_cast<unsigned>(c);
    } else {
      ASSERT_EQ(CodesOf(key), Codes{expected}) << std::hex << static_cast<unsigned>(c);
    }
  }
  // The four-byte form is above the loop's range and is tried once here.
  const DecodedKey emoji = Decode(Utf8(0x1F600));
  EXPECT_EQ(emoji.status, DecodeStatus::Swallowed);
  EXPECT_EQ(emoji.consumed, 4u);
}

// A byte that cannot continue the character shows that it is broken. The bytes before it are
// dropped, and that byte is decoded afresh, so in "\xc3" followed by 1 the digit is still a key.
TEST(KeyDecoderCharacters, BrokenUtf8IsDroppedWithoutEatingTheNextKey) {
  EXPECT_EQ(DecodeAll(std::string("\xff") + "1"), Codes{'1'});          // never a lead byte
  EXPECT_EQ(DecodeAll(std::string("\xc3") + "1"), Codes{'1'});          // lead byte cut short
  EXPECT_EQ(DecodeAll(std::string("\xe2\x82") + "\r"), Codes{13});      // three-byte form cut short
  EXPECT_EQ(DecodeAll(std::string("\x80\xbf") + "2"), Codes{'2'});      // stray continuations
  EXPECT_EQ(DecodeAll(std::string("\xc0\xb1") + "2"), Codes{'2'});      // overlong "1"
  EXPECT_EQ(DecodeAll(std::string("\xed\xa0\x80") + "2"), Codes{'2'});  // a surrogate
}

TEST(KeyDecoderCharacters, AnUnfinishedUtf8CharacterWaits) {
  EXPECT_EQ(Decode("\xc3", kEscapeWaitMs - 1).status, DecodeStatus::Incomplete);
  EXPECT_EQ(Decode("\xe2\x82", 0).status, DecodeStatus::Incomplete);
  // Once the wait is over, a lone lead byte is dropped instead of holding up the input for ever.
  const DecodedKey late = Decode("\xc3", kEscapeWaitMs);
  EXPECT_EQ(late.status, DecodeStatus::Swallowed);
  EXPECT_EQ(late.consumed, 1u);
}

// =============================================================================
// Esc, Alt and the escape wait
// =============================================================================

TEST(KeyDecoderEscape, FortyNineMillisecondsGiveNothingFiftyGiveEscape) {
  // The times are written as numbers and not as kEscapeWaitMs, so a change of that constant shows
  // up here.
  const DecodedKey early = Decode("\x1b", 49);
  EXPECT_EQ(early.status, DecodeStatus::Incomplete);
  EXPECT_EQ(early.consumed, 0u);
  const DecodedKey late = Decode("\x1b", 50);
  EXPECT_EQ(late.status, DecodeStatus::Key);
  EXPECT_EQ(late.consumed, 1u);
  EXPECT_EQ(CodesOf(late), Codes{27});
}

TEST(KeyDecoderEscape, EscapeBeforeAnotherEscapeIsEscape) {
  EXPECT_EQ(DecodeAll("\x1b\x1b"), (Codes{27, 27}));
  // No time passes in this call: the second ESC is enough to decide that the first was the Esc
  // key, and it then begins the arrow's own sequence.
  EXPECT_EQ(DecodeAll("\x1b\x1b[A", 0), (Codes{27, 0, scan::kUp}));
  EXPECT_EQ(DecodeAll("\x1b\r"), (Codes{27, 13}));
}

TEST(KeyDecoderEscape, AltWithALetterOrDigitGivesThePcScanCode) {
  // The letters stand in keyboard order, which makes the scan codes run on within a row: 16 to 25
  // for Q to P, 30 to 38 for A to L, and 44 to 50 for Z to M.
  const std::string letters = "QWERTYUIOPASDFGHJKLZXCVBNM";
  const int letter_scans[] = {16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 30, 31, 32,
                              33, 34, 35, 36, 37, 38, 44, 45, 46, 47, 48, 49, 50};
  for (std::size_t i = 0; i < letters.size(); ++i) {
    const char upper = letters[i];
    const char lower = static_cast<char>(upper - 'A' + 'a');
    // A lowercase letter after ESC begins no sequence, so it is decided without waiting.
    EXPECT_EQ(CodesOf(Decode(std::string("\x1b") + lower)), Scan(letter_scans[i])) << lower;
    // Capitals get the long time because ESC O, ESC P and ESC X may also begin a longer sequence
    // and are Alt keys only after the wait.
    EXPECT_EQ(CodesOf(Decode(std::string("\x1b") + upper, kLongAfter)), Scan(letter_scans[i]))
        << upper;
  }
  const std::string digits = "1234567890";
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // The digits run from 120 for 1 to 128 for 9, and 0 follows as 129.
    EXPECT_EQ(CodesOf(Decode(std::string("\x1b") + digits[i])), Scan(120 + i)) << digits[i];
  }
}

TEST(KeyDecoderEscape, AltOWaitsBecauseItStartsSs3) {
  EXPECT_EQ(Decode("\x1bO", kEscapeWaitMs - 1).status, DecodeStatus::Incomplete);
  // 24 is the scan code of O, so the pair becomes Alt-O once nothing has followed it in time.
  EXPECT_EQ(CodesOf(Decode("\x1bO", kEscapeWaitMs)), Scan(24));
}

// =============================================================================
// Sequences that are not keys
// =============================================================================

TEST(KeyDecoderSwallowed, CursorReportsAreNeverKeys) {
  // The last report, for row 1 and column 5, has the same form as a function key with a modifier,
  // such as Ctrl-F4's "\x1b[1;5S" in the table above. A final R is taken as a report all the same.
  for (const std::string report : {"\x1b[12;40R", "\x1b[1;1R", "\x1b[25;80R", "\x1b[1;5R"}) {
    const DecodedKey key = Decode(report);
    EXPECT_EQ(key.status, DecodeStatus::Swallowed) << report.substr(1);
    EXPECT_EQ(key.consumed, report.size()) << report.substr(1);
  }
}

TEST(KeyDecoderSwallowed, ALateCursorReportBetweenKeysLeavesTheKeys) {
  EXPECT_EQ(DecodeAll("1\x1b[12;40R2"), (Codes{'1', '2'}));
  EXPECT_EQ(DecodeAll("\x1b[A\x1b[3;7R\x1b[B"), (Codes{0, scan::kUp, 0, scan::kDown}));
  // The report's prefix waits like any other sequence.
  EXPECT_EQ(Decode("\x1b[12;4", 10).status, DecodeStatus::Incomplete);
}

// The terminal's answers to the start-up questions are swallowed like every
// reply, and say what they answered: the cursor report its place, the device
// attributes' answer (in any of the terminals' forms) only that it came. Keys
// and other replies answer nothing.
TEST(KeyDecoderAnswers, TheStartupAnswersAreToldApart) {
  struct Case {
    std::string bytes;
    AnswerKind kind;
    int row;
    int column;
  };
  const Case cases[] = {
      {"\x1b[5;2R", AnswerKind::CursorPosition, 5, 2},
      {"\x1b[25;80R", AnswerKind::CursorPosition, 25, 80},
      {"\x9b" "12;4R", AnswerKind::CursorPosition, 12, 4},
      {"\x1b[?1;2c", AnswerKind::DeviceAttributes, 0, 0},   // libvterm, rxvt-unicode, tmux
      {"\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c", AnswerKind::DeviceAttributes, 0, 0},  // xterm 379
      {"\x1b[?62;22c", AnswerKind::DeviceAttributes, 0, 0},  // a VT220-class terminal
      {"\x1b[?6c", AnswerKind::DeviceAttributes, 0, 0},      // the Linux console
      {"\x1b[>0;95;0c", AnswerKind::None, 0, 0},  // the secondary attributes: not asked
      {"\x1b[12R", AnswerKind::None, 0, 0},       // one number: no report
      {"\x1b[?12;4R", AnswerKind::None, 0, 0},
      {"\x1b[A", AnswerKind::None, 0, 0},
      {"\x1b]11;rgb:0000/0000/0000\x1b\\", AnswerKind::None, 0, 0},
  };
  for (const Case& c : cases) {
    const DecodedKey key = Decode(c.bytes);
    EXPECT_EQ(key.answer.kind, c.kind) << c.bytes.substr(1);
    if (c.kind == AnswerKind::None) continue;
    EXPECT_EQ(key.status, DecodeStatus::Swallowed) << c.bytes.substr(1);
    EXPECT_EQ(key.consumed, c.bytes.size()) << c.bytes.substr(1);
    EXPECT_EQ(key.answer.row, c.row) << c.bytes.substr(1);
    EXPECT_EQ(key.answer.column, c.column) << c.bytes.substr(1);
  }
}

// The answer to the name-and-version query, a DCS > | string, says whether the
// terminal is xterm; other strings answer nothing.
TEST(KeyDecoderAnswers, TheTerminalsNameIsToldFromItsVersionString) {
  struct Case {
    std::string bytes;
    AnswerKind kind;
    bool xterm;
  };
  const Case cases[] = {
      {"\x1bP>|XTerm(379)\x1b\\", AnswerKind::TerminalVersion, true},
      {"\x90>|XTerm(390)\x9c", AnswerKind::TerminalVersion, true},
      {"\x1bP>|tmux 3.3a\x1b\\", AnswerKind::TerminalVersion, false},
      {"\x1bP>|libvterm(0.3)\x1b\\", AnswerKind::TerminalVersion, false},
      {"\x1bP>|\x1b\\", AnswerKind::TerminalVersion, false},
      {"\x1bP1$r0m\x1b\\", AnswerKind::None, false},  // another DCS reply
      {"\x1b]>|XTerm(379)\x1b\\", AnswerKind::None, false},  // an OSC, not a DCS
  };
  for (const Case& c : cases) {
    const DecodedKey key = Decode(c.bytes);
    EXPECT_EQ(key.status, DecodeStatus::Swallowed) << c.bytes.substr(1);
    EXPECT_EQ(key.consumed, c.bytes.size()) << c.bytes.substr(1);
    EXPECT_EQ(key.answer.kind, c.kind) << c.bytes.substr(1);
    EXPECT_EQ(key.answer.xterm, c.xterm) << c.bytes.substr(1);
  }
}

// Decodes `half` as it trickles in past the escape wait: the state it leaves.
DecoderState StateAfter(const std::string& half) {
  DecoderState state;
  std::string rest = half;
  while (!rest.empty()) {
    const DecodedKey key = Decode(rest, kLongAfter, state);
    if (key.status == DecodeStatus::Incomplete) break;
    state = key.state;
    rest.erase(0, key.consumed);
  }
  return state;
}

// A reply that stops half way leaves the decoder inside it. A key typed after
// the input has been quiet for the escape wait counts as itself whenever it
// cannot continue the answer's shape (y and n never continue a cursor report
// or device attributes); only a byte that fits is taken as its rest within the
// quiet give-up, and after that everything starts afresh.
TEST(KeyDecoderAnswers, AHalfAnswerIsGivenUpAtTheFirstByteItsShapeCannotContinue) {
  struct Case {
    const char* name;
    std::string half;
  };
  const Case answers[] = {
      {"cursor report, row begun", "\x1b[1"},
      {"cursor report, column to come", "\x1b[12;"},
      {"device attributes", "\x1b[?6"},
      {"device attributes, 8-bit CSI", "\x9b?64;1"},
      {"xterm's device attributes past 32 bytes", "\x1b[?64;1;2;6;9;15;16;17;18;21;22;2"},
  };
  for (const Case& c : answers) {
    const DecoderState state = StateAfter(c.half);
    ASSERT_EQ(state.swallowing, Swallowing::SequenceTail) << c.name;
    for (int quiet : {kEscapeWaitMs, kQuietGiveUpMs - 1, kQuietGiveUpMs}) {
      const DecoderState after = GiveUpAfterQuiet(state, quiet);
      for (const char* key : {"y", "n", "N", "\r", "\x1c"}) {
        EXPECT_EQ(CodesOf(Decode(key, 0, after)), (Codes{key[0]}))
            << c.name << ", then " << ::testing::PrintToString(key) << " after " << quiet << " ms";
      }
    }
    // A digit fits: within the quiet give-up it is taken as the answer's rest,
    // the documented trade-off; after it, it is a key.
    EXPECT_EQ(CodesOf(Decode("1", 0, GiveUpAfterQuiet(state, kQuietGiveUpMs - 1))), Codes{})
        << c.name;
    EXPECT_EQ(CodesOf(Decode("1", 0, GiveUpAfterQuiet(state, kQuietGiveUpMs))), Codes{'1'})
        << c.name;
  }
  // The answer's own rest after the pause still completes it.
  const DecodedKey rest = Decode("4R", 0, GiveUpAfterQuiet(StateAfter("\x1b[12;"), 100));
  EXPECT_EQ(rest.answer.kind, AnswerKind::CursorPosition);
  EXPECT_EQ(rest.answer.row, 12);
  EXPECT_EQ(rest.answer.column, 4);
  // Other replies stopped half way are given up only after the quiet give-up.
  for (const std::string half : {"\x1b]11;rgb:0000/00", "\x1b[M!"}) {
    const DecoderState state = StateAfter(half);
    ASSERT_NE(state.swallowing, Swallowing::Nothing);
    EXPECT_EQ(GiveUpAfterQuiet(state, kQuietGiveUpMs - 1), state);
    EXPECT_EQ(CodesOf(Decode("y", 0, GiveUpAfterQuiet(state, kQuietGiveUpMs))), (Codes{'y'}));
  }
  EXPECT_EQ(GiveUpAfterQuiet({}, kLongAfter), DecoderState{});
}

// What real terminals answered to the program's start-up questions (the width
// probe's cursor report, then the device attributes) and to the version
// question, each captured on Debian 12 from the terminal running under Xvfb
// (GNU screen and tmux inside xterm; Konsole on Qt's xcb platform) or, for the
// Linux console, on tty1 of Debian's kernel under QEMU, with the package version.
struct CapturedAnswers {
  const char* terminal;
  std::string startup;  // the cursor report, then the device attributes
  std::string version;  // the answer to CSI > 0 q, "" where none came
};

const CapturedAnswers kCapturedAnswers[] = {
    {"xterm 379-1", "\x1b[1;2R\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c", "\x1bP>|XTerm(379)\x1b\\"},
    {"rxvt-unicode 9.30-2+b4", "\x1b[1;2R\x1b[?1;2c", ""},
    {"mlterm 3.9.0-1+b1", "\x1b[1;2R\x1b[?63;1;2;3;4;6;7;15;18;22;29c", ""},
    {"xfce4-terminal 1.0.4-1, VTE 0.70.6", "\x1b[1;2R\x1b[?65;1;9c", ""},
    {"kitty 0.26.5-5+deb12u1", "\x1b[1;2R\x1b[?62;c", "\x1bP>|kitty(0.26.5)\x1b\\"},
    {"alacritty 0.11.0-4", "\x1b[1;2R\x1b[?6c", ""},
    {"foot 1.13.1-2+deb12u1", "\x1b[1;2R\x1b[?62;4;22c", "\x1bP>|foot(1.13.1)\x1b\\"},
    {"tmux 3.3a-3", "\x1b[1;2R\x1b[?1;2c", "\x1bP>|tmux 3.3a\x1b\\"},
    {"GNU screen 4.9.0-4", "\x1b[1;2R\x1b[?1;2c", ""},
    {"Konsole 4:22.12.3-1+deb12u1", "\x1b[1;2R\x1b[?62;1;4c", "\x1bP>|Konsole 22.12.3\x1b\\"},
    {"the Linux console, linux-image-6.1.0-61-amd64 6.1.197-1", "\x1b[1;2R\x1b[?6c", ""},
};

// Each terminal's answers are told as answers however the reads cut them, and
// the keys typed around them come out as typed.
TEST(KeyDecoderAnswers, RealTerminalsAnswersAreToldWhateverTheirLength) {
  for (const CapturedAnswers& captured : kCapturedAnswers) {
    const std::string bytes = "y" + captured.version + captured.startup + "n";
    for (const std::vector<std::string>& split : Splits(bytes)) {
      std::vector<AnswerKind> kinds;
      bool xterm = false;
      int column = 0;
      Codes codes;
      DecoderState state;
      std::string waiting;
      for (const std::string& chunk : split) {
        waiting += chunk;
        while (!waiting.empty()) {
          const DecodedKey key = Decode(waiting, 0, state);
          state = key.state;
          if (key.status == DecodeStatus::Incomplete) break;
          if (key.answer.kind != AnswerKind::None) kinds.push_back(key.answer.kind);
          if (key.answer.kind == AnswerKind::CursorPosition) column = key.answer.column;
          if (key.answer.kind == AnswerKind::TerminalVersion) xterm = key.answer.xterm;
          for (int code : CodesOf(key)) codes.push_back(code);
          waiting.erase(0, key.consumed);
        }
      }
      const std::string where = std::string(captured.terminal) + ", first piece " +
                                ::testing::PrintToString(split[0]);
      std::vector<AnswerKind> expected_kinds;
      if (!captured.version.empty()) expected_kinds.push_back(AnswerKind::TerminalVersion);
      expected_kinds.push_back(AnswerKind::CursorPosition);
      expected_kinds.push_back(AnswerKind::DeviceAttributes);
      ASSERT_EQ(kinds, expected_kinds) << where;
      EXPECT_EQ(xterm, captured.version.rfind("\x1bP>|XTerm(", 0) == 0) << where;
      EXPECT_EQ(column, 2) << where;
      EXPECT_EQ(codes, (Codes{'y', 'n'})) << where;
    }
  }
}

// The bound on an answer's length is generous, and past it the sequence is
// some other one, swallowed whole.
TEST(KeyDecoderAnswers, AnswersUpToTheBoundAreToldAndLongerOnesSwallowed) {
  auto attributes = [](std::size_t length) {
    std::string bytes = "\x1b[?64";
    while (bytes.size() + 4 <= length) bytes += ";22";
    while (bytes.size() + 1 < length) bytes += "1";
    return bytes + "c";
  };
  for (std::size_t length : {std::size_t{33}, std::size_t{200}, kMaxAnswerLength}) {
    const std::string bytes = attributes(length);
    ASSERT_EQ(bytes.size(), length);
    EXPECT_EQ(Decode(bytes).answer.kind, AnswerKind::DeviceAttributes) << length;
    EXPECT_EQ(DecodeChunks({bytes.substr(0, 20), bytes.substr(20) + "2"}, 256, kLongAfter),
              Codes{'2'})
        << length;
  }
  const std::string too_long = attributes(kMaxAnswerLength + 1) + "2";
  for (std::size_t capacity : {std::size_t{32}, std::size_t{256}, std::size_t{1024}}) {
    EXPECT_EQ(DecodeChunks({too_long}, capacity), Codes{'2'}) << capacity;
  }
  DecoderState state;
  std::string rest = too_long;
  while (!rest.empty()) {
    const DecodedKey key = Decode(rest, 0, state);
    ASSERT_NE(key.status, DecodeStatus::Incomplete);
    EXPECT_EQ(key.answer.kind, AnswerKind::None);
    state = key.state;
    rest.erase(0, key.consumed);
  }
}

TEST(KeyDecoderSwallowed, UnknownSequencesAreSwallowedWhole) {
  const std::string unknown[] = {
      "\x1b[?1;2c",  // device attributes reply
      "\x1b[>0;95;0c",
      "\x1b[200~",  // paste start
      "\x1b[25~",   // rxvt Shift-F3
      "\x1b[I",     // focus in
      "\x1b[O",     // focus out
      "\x1b[5A",    // not a modifier form
      "\x1b[2;5A",
      "\x1b[ q",  // with an intermediate byte
      "\x1b[[Z",       "\x1b[~",
  };
  for (const std::string& bytes : unknown) {
    // Each sequence is complete, so one call with no time passed must take all of it; bytes left
    // behind would turn up as typed characters.
    const DecodedKey key = Decode(bytes);
    EXPECT_EQ(key.status, DecodeStatus::Swallowed) << bytes.substr(1);
    EXPECT_EQ(key.consumed, bytes.size()) << bytes.substr(1);
  }
}

TEST(KeyDecoderSwallowed, AMalformedSequenceKeepsTheByteThatBrokeIt) {
  // A control byte cannot belong to the sequence: the three bytes before it are dropped, and it
  // comes out as Ctrl-A.
  EXPECT_EQ(DecodeAll("\x1b[1\x01"), Codes{1});
  // An ESC in the middle starts a new sequence, so the arrow after the broken one is kept.
  EXPECT_EQ(DecodeAll("\x1b[12;\x1b[B"), (Codes{0, scan::kDown}));
  // ESC O followed by a byte that fits no SS3 key is dropped and does not become Alt-O, which
  // needs the bytes to stop there.
  EXPECT_EQ(DecodeAll("\x1bO\r"), Codes{13});
}

TEST(KeyDecoderSwallowed, AnUnfinishedSequenceIsDroppedAfterTheWait) {
  EXPECT_EQ(Decode("\x1b[", kEscapeWaitMs - 1).status, DecodeStatus::Incomplete);
  // All five bytes from the ESC to the 5 go at once, so none of them shows up as a digit or a
  // bracket.
  const DecodedKey late = Decode("\x1b[1;5", kEscapeWaitMs);
  EXPECT_EQ(late.status, DecodeStatus::Swallowed);
  EXPECT_EQ(late.consumed, 5u);
}

TEST(KeyDecoderSwallowed, AFloodOfParameterBytesDoesNotStallInput) {
  // These 202 bytes have no final byte. The decoder must still use some of them without waiting,
  // or a buffer filled this way would take no more input; how many it uses at a time is left open.
  const std::string flood = "\x1b[" + std::string(200, '1');
  const DecodedKey key = Decode(flood, 0);
  EXPECT_EQ(key.status, DecodeStatus::Swallowed);
  EXPECT_GT(key.consumed, 0u);
  EXPECT_LE(key.consumed, flood.size());
}

// =============================================================================
// Terminal replies and control strings
// =============================================================================

struct Reply {
  const char* name;
  // A std::string and not a pointer, because some entries are joined together at run time.
  std::string bytes;
};

// Two bytes of introducer and 200 groups of three make 602, and the ending makes 604, more than
// twice the largest buffer the tests use.
std::string LongCsi() {
  std::string csi = "\x1b[";
  while (csi.size() < 600) csi += "12;";
  return csi + "1R";
}

// Each entry must show what it is within its first three bytes, or two when it starts with an
// 8-bit introducer, because the test with pauses cuts it anywhere after that. Many contain digits,
// which would come out as keys if part of a reply leaked. Where a digit follows an escape such as
// "\x9b", the literal is split so that the escape does not take it in.
const Reply kReplies[] = {
    {"OSC 11 colour, BEL", "\x1b]11;rgb:1212/1212/1212\x07"},
    {"OSC 11 colour, ST", "\x1b]11;rgb:1212/1212/1212\x1b\\"},
    {"OSC 10 colour", "\x1b]10;rgb:ffff/ffff/ffff\x1b\\"},
    {"OSC 4 palette entry", "\x1b]4;1;rgb:cdcd/0000/0000\x07"},
    {"OSC title with a UTF-8 0x9C byte", "\x1b]l2 \xc3\x9c 1\x1b\\"},
    {"OSC 52 clipboard", "\x1b]52;c;" + std::string(1000, '1') + "\x07"},
    {"DCS version", "\x1bP>|xterm(379)\x1b\\"},
    {"DCS setting", "\x1bP1$r0;1;2m\x1b\\"},
    {"DCS capability", "\x1bP1+r544e=787465726d\x1b\\"},
    {"APC", "\x1b_Gi=12;OK\x1b\\"},
    {"PM", "\x1b^12\x1b\\"},
    {"SOS", "\x1bX 12\x1b\\"},
    {"600-byte CSI", LongCsi()},
    {"cursor position", "\x1b[12;40R"},
    {"primary attributes", "\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c"},
    {"secondary attributes", "\x1b[>41;379;0c"},
    {"ANSI mode report", "\x1b[4;2$y"},
    {"DEC mode report", "\x1b[?2004;1$y"},
    {"long rxvt-like number with $", "\x1b[" + std::string(40, '1') + "$y"},
    {"X10 mouse", "\x1b[M 12"},
    {"X10 mouse far right", "\x1b[M#\xff\xf0"},
    {"SGR mouse press", "\x1b[<0;12;21M"},
    {"SGR mouse release", "\x1b[<0;12;21m"},
    {"urxvt mouse", "\x1b[32;12;21M"},
    {"8-bit CSI", "\x9b" "12;40R"},
    {"8-bit OSC", "\x9d" "11;rgb:1212/1212/1212\x9c"},
    {"8-bit DCS", "\x90>|xterm(12)\x9c"},
    {"8-bit APC ended by ESC \\", "\x9f" "12\x1b\\"},
};

TEST(KeyDecoderReplies, AReplyGivesNoKeyAndTheKeyAfterItComesOutRight) {
  for (const Reply& reply : kReplies) {
    // The key in front shows that the reply does not disturb what came before it, and the one
    // behind shows that the swallowing ends in the right place.
    for (const std::vector<std::string>& split : Splits("2" + reply.bytes + "1")) {
      ASSERT_EQ(DecodeChunks(split), (Codes{'2', '1'}))
          << reply.name << ", first piece of " << split.size() << ": "
          << ::testing::PrintToString(split[0]);
    }
  }
}

TEST(KeyDecoderReplies, AReplyLongerThanTheConsoleBufferIsSwallowedWhole) {
  for (const Reply& reply : kReplies) {
    // At 8 bytes most replies have to be given up in pieces; the 604-byte CSI and the clipboard
    // reply do not fit even in 256. The state that DecodeChunks carries from piece to piece is
    // then all that marks the rest as part of a reply.
    for (std::size_t capacity : {8u, 32u, 256u}) {
      EXPECT_EQ(DecodeChunks({reply.bytes + "1"}, capacity), Codes{'1'})
          << reply.name << ", buffer of " << capacity;
    }
  }
}

// A terminal may pause inside a reply (a slow link): once the reply has shown
// what it is, its rest is swallowed whenever it comes.
TEST(KeyDecoderReplies, APauseInsideAReplyLeaksNothing) {
  for (const Reply& reply : kReplies) {
    const std::string bytes = reply.bytes + "1";
    // Cut earlier, the start still means keys: ESC ] followed by silence is Esc and a bracket. The
    // third byte settles it, or the second after an 8-bit introducer, which takes one byte instead
    // of two.
    const std::size_t shown = (static_cast<std::uint8_t>(bytes[0]) == 0x1b) ? 3 : 2;
    for (std::size_t at = shown; at < reply.bytes.size(); ++at) {
      // The pause is longer than the escape wait and falls on whatever is still undecided, so the
      // rest of the reply arrives when the decoder has already swallowed the first part.
      ASSERT_EQ(DecodeChunks({bytes.substr(0, at), bytes.substr(at)}, 256, kLongAfter),
                Codes{'1'})
          << reply.name << ", paused after " << at << " bytes";
    }
  }
}

TEST(KeyDecoderReplies, CancelAndANewSequenceEndAControlString) {
  const struct {
    const char* name;
    std::string bytes;
    Codes codes;
  } cases[] = {
      {"CAN", "\x1b]11;rgb:12\x18" "1", {'1'}},
      {"SUB", "\x1bP>|12\x1a" "2", {'2'}},
      {"ESC and a key", "\x1b]11;12\x1b[B2", {0, scan::kDown, '2'}},
      {"ESC and Esc", "\x1b_12\x1b\x1b", {27, 27}},
      {"CAN in a long CSI", LongCsi().substr(0, 300) + "\x18" "1", {'1'}},
      {"CAN in a short CSI", "\x1b[12;\x18" "1", {'1'}},
      {"SUB in an SS3", "\x1bO1\x1a" "2", {'2'}},
      {"CAN in a Linux function key", "\x1b[[\x18" "1", {'1'}},
      {"a control byte in a long CSI", LongCsi().substr(0, 300) + "\r", {key::kEnter}},
      // Past the parameters only intermediates and the final byte belong to a
      // sequence, however long it has grown: the parameter byte after them is a key.
      {"a parameter byte after intermediates", "\x1b[12;" + std::string(40, ')') + "4", {'4'}},
      {"the same after an 8-bit CSI", "\x9b" "12;" + std::string(40, ')') + "4", {'4'}},
      // BEL ends only an OSC; in a DCS it is part of the string.
      {"BEL in a DCS", "\x1bP1$r\x07" "12\x1b\\1", {'1'}},
  };
  for (const auto& c : cases) {
    // The ending byte must work wherever the reads fall, also when it arrives alone or when the
    // ESC is parted from what follows.
    for (const std::vector<std::string>& split : Splits(c.bytes)) {
      ASSERT_EQ(DecodeChunks(split), c.codes) << c.name;
    }
  }
}

TEST(KeyDecoderReplies, IntroducersAloneAreStillKeys) {
  // Alt-Shift-P and Alt-Shift-X share their bytes with DCS and SOS.
  EXPECT_EQ(DecodeAll("\x1bP"), Scan(25));
  // 45 is the scan code of X, just as 25 in the line above is that of P.
  EXPECT_EQ(DecodeAll("\x1bX"), Scan(45));
  // The letter that follows stays a key of its own and is not swallowed as the content of a
  // string.
  EXPECT_EQ(DecodeAll("\x1bPa"), (Codes{0, 25, 'a'}));
  EXPECT_EQ(DecodeAll("\x1bXz"), (Codes{0, 45, 'z'}));
  // ESC ] stands for no Alt key, so both bytes are given as the keys they are.
  EXPECT_EQ(DecodeAll("\x1b]"), (Codes{27, ']'}));
  // ESC [ is different: it is dropped as an unfinished sequence and gives no key.
  EXPECT_EQ(DecodeAll("\x1b["), Codes{});
  // Until the wait is over they may be the start of a string.
  EXPECT_EQ(Decode("\x1bP", kEscapeWaitMs - 1).status, DecodeStatus::Incomplete);
  EXPECT_EQ(Decode("\x1b]", kEscapeWaitMs - 1).status, DecodeStatus::Incomplete);
}

TEST(KeyDecoderReplies, TheStateIsFixedWhateverTheReplyLength) {
  static_assert(sizeof(DecoderState) <= 16);
  DecoderState state;
  const std::string body(4096, '1');
  const DecodedKey start = Decode("\x1b]52;c;", 0, state);
  ASSERT_EQ(start.status, DecodeStatus::Swallowed);
  state = start.state;
  for (int i = 0; i < 1000; ++i) {
    const DecodedKey key = Decode(body, 0, state);
    ASSERT_EQ(key.status, DecodeStatus::Swallowed);
    ASSERT_EQ(key.consumed, body.size());
    state = key.state;
  }
  EXPECT_EQ(DecodeAll("\x07" "2", kLongAfter, state), Codes{'2'});
}

// =============================================================================
// The keypad in application mode
// =============================================================================

TEST(KeyDecoderKeypad, KeysCountAsTheirCharacters) {
  const struct {
    const char* bytes;
    int code;
  } keys[] = {
      {"\x1bOp", '0'}, {"\x1bOq", '1'}, {"\x1bOr", '2'}, {"\x1bOs", '3'}, {"\x1bOt", '4'},
      {"\x1bOu", '5'}, {"\x1bOv", '6'}, {"\x1bOw", '7'}, {"\x1bOx", '8'}, {"\x1bOy", '9'},
      {"\x1bOj", '*'}, {"\x1bOk", '+'}, {"\x1bOl", ','}, {"\x1bOm", '-'}, {"\x1bOn", '.'},
      {"\x1bOo", '/'}, {"\x1bOX", '='}, {"\x1bOI", 9},   {"\x1bOM", 13},  {"\x8fq", '1'},
      {"\x1bO2q", '1'},  // with Shift, as some terminals send it
  };
  // The z behind each key shows that exactly the key's own bytes are used; with a byte left over,
  // or the z swallowed, the codes would differ.
  for (const auto& key : keys) {
    EXPECT_EQ(DecodeAll(std::string(key.bytes) + "z"), (Codes{key.code, 'z'}))
        << ::testing::PrintToString(std::string(key.bytes));
  }
}

// =============================================================================
// Fuzzing
// =============================================================================

// Random bytes drawn mostly from those that make up sequences, so that the
// decoder's branches are reached, not just its fallback.
std::string RandomBytes(std::mt19937& random, std::size_t length) {
  // A character listed more than once is drawn more often, which is how ESC, the bracket and O
  // come up enough to begin many sequences.
  static const std::string kAlphabet =
      "\x1b\x1b\x1b[[[OO0123456789;;~$^@ABCDFHPQRSZabMpqX]_\\\x07\x18\x9b\x9d\x9c?<> \r\x7f";
  std::string bytes;
  for (std::size_t i = 0; i < length; ++i) {
    // One byte in eight may have any value, including zero and bytes that are no valid UTF-8.
    if (random() % 8 == 0) {
      bytes += static_cast<char>(random() % 256);
    } else {
      bytes += kAlphabet[random() % kAlphabet.size()];
    }
  }
  return bytes;
}

TEST(KeyDecoderFuzz, AlwaysProgressesAndNeverOverreads) {
  // The seed is fixed and the standard defines this generator's output, so a failing round comes
  // up again on the next run.
  std::mt19937 random(20240601);
  for (int round = 0; round < 20000; ++round) {
    const std::string bytes = RandomBytes(random, 1 + random() % 24);
    // The rounds take turns with five starting states, so the random bytes also meet a decoder
    // that is already inside a mouse report, a control string or the tail of a sequence.
    DecoderState mouse{Swallowing::MouseReport};
    mouse.mouse_bytes = 2;
    DecoderState osc{Swallowing::ControlString};
    // Makes this control string one that BEL may end, as in an OSC.
    osc.bell_ends = true;
    const DecoderState state = std::vector<DecoderState>{
        {}, {Swallowing::SequenceTail}, mouse, osc, {Swallowing::StringTerminator}}[round % 5];
    // No time, the last millisecond of the wait, its first moment past the limit, and long after
    // it.
    for (int elapsed : {0, kEscapeWaitMs - 1, kEscapeWaitMs, kLongAfter}) {
      const DecodedKey key = Decode(bytes, elapsed, state);
      ASSERT_LE(key.consumed, bytes.size());
      if (key.status == DecodeStatus::Incomplete) {
        // Waiting is allowed only before the limit; an Incomplete after it would leave the console
        // stuck on the same bytes.
        ASSERT_LT(elapsed, kEscapeWaitMs) << "stalls after the wait";
        ASSERT_EQ(key.consumed, 0u);
      } else {
        // A caller repeats the call until its buffer is empty, so a step that changes neither the
        // buffer nor the state would repeat for ever.
        ASSERT_TRUE(key.consumed > 0 || key.state != state) << "no progress";
      }
      if (key.status == DecodeStatus::Key) {
        // A key is either one character code, or a 0 followed by its scan code.
        ASSERT_TRUE(key.count == 1 || (key.count == 2 && key.codes[0] == 0));
      }
    }
  }
}

// A key decided early must not change when more bytes or more time arrive, so
// how the reads happen to split the input never changes the keys.
TEST(KeyDecoderFuzz, ByteByByteGivesTheSameKeysAsAllAtOnce) {
  std::mt19937 random(7);
  for (int round = 0; round < 5000; ++round) {
    const std::string bytes = RandomBytes(random, 1 + random() % 32);
    Codes trickled;
    std::string waiting;
    DecoderState state;
    for (char b : bytes) {
      waiting += b;
      // One byte may settle several things, as when it breaks off a sequence and is then a key
      // itself, so decoding goes on until the decoder wants more or nothing is left.
      for (;;) {
        const DecodedKey key = Decode(waiting, 0, state);
        // Kept even when the result is Incomplete, before the loop is left, so that the next byte
        // continues from there.
        state = key.state;
        if (key.status == DecodeStatus::Incomplete) break;
        for (int code : CodesOf(key)) trickled.push_back(code);
        waiting.erase(0, key.consumed);
        if (waiting.empty()) break;
      }
    }
    // What is still undecided at the end is settled as if no more input came, in the same way for
    // both halves of the comparison.
    for (int code : DecodeAll(waiting, kLongAfter, state)) trickled.push_back(code);

    Codes at_once;
    std::string all = bytes;
    state = {};
    // The same bytes in one buffer, again with no time passed, so the only difference from the
    // first half is how many bytes the decoder sees at once.
    while (!all.empty()) {
      const DecodedKey key = Decode(all, 0, state);
      state = key.state;
      if (key.status == DecodeStatus::Incomplete) break;
      for (int code : CodesOf(key)) at_once.push_back(code);
      all.erase(0, key.consumed);
    }
    for (int code : DecodeAll(all, kLongAfter, state)) at_once.push_back(code);
    ASSERT_EQ(trickled, at_once) << "input of " << bytes.size() << " bytes, round " << round;
  }
}

TEST(KeyDecoderFuzz, CursorReportsAnywhereBetweenKeysChangeNothing) {
  std::vector<std::string> keys;
  for (const TerminalKey& key : kTerminalKeys) keys.push_back(key.bytes);
  for (char c = 1; c < 127; ++c) {
    // A lone ESC is left out because it would join with the next key: followed by a bracket it
    // begins a sequence, while a report in between would make it the Esc key, and the two inputs
    // would rightly differ.
    if (c != 0x1b) keys.push_back(std::string(1, c));
  }
  keys.push_back("\x1bq");
  // Joined from two parts because in "\x1b7" the 7 would become part of the hexadecimal escape.
  keys.push_back(std::string("\x1b") + "7");
  std::mt19937 random(99);
  for (int round = 0; round < 3000; ++round) {
    std::string plain;
    std::string with_reports;
    const int count = 1 + static_cast<int>(random() % 10);
    for (int i = 0; i < count; ++i) {
      // A report goes in front of about one key in three and never inside one. Its row runs from 1
      // to 25 and its column from 1 to 80, which includes the low numbers that look like a key's
      // modifiers.
      if (random() % 3 == 0) {
        with_reports += "\x1b[" + std::to_string(1 + random() % 25) + ";" +
                        std::to_string(1 + random() % 80) + "R";
      }
      // Drawn once and added to both strings, so that they differ in the reports alone.
      const std::string& key = keys[random() % keys.size()];
      plain += key;
      with_reports += key;
    }
    // The plain keys decoded by the same code serve as the expected result, so this test asks only
    // whether the reports change anything; the tests over the table above check the codes
    // themselves.
    ASSERT_EQ(DecodeAll(with_reports), DecodeAll(plain))
        << "round " << round << ": " << ::testing::PrintToString(with_reports);
  }
}

}  // namespace
}  // namespace keldra
