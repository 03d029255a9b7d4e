// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Keldra Project Team
// The question bank: the question file read once into the ProgramState.
//
// The file is lines of text: statement text and category line alternating, 360
// lines for 180 statements. A line ends with CR LF or CR alone; an LF counts as
// part of a line end only directly after a CR. Byte 26 marks the end of the text.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/program_state.h"

namespace keldra {

inline constexpr char kQuestionFileName[] = "quendar.txt";
inline constexpr int kQuestionFileLines = 360;
inline constexpr std::uint8_t kEndOfText = 26;

// What the reader does around a call that may block for as long as it likes (an
// open or read of a FIFO or a terminal): the program hears its signals there
// (EnterBlockingCall, LeaveBlockingCall); a reader without them just waits.
struct BlockingCallHooks {
  void (*enter)() = nullptr;
  void (*leave)() = nullptr;  // keeps errno
};

// An open question file read as a stream of bytes, through a fixed buffer.
struct QuestionFile {
  BlockingCallHooks blocking;
  int fd = -1;
  std::uint8_t buffer[4096];
  std::size_t fill = 0;      // bytes in the buffer
  std::size_t position = 0;  // next byte to take
  bool at_end = false;
  int error = 0;  // errno of the first failed read; nothing more is read after it
};

// Opens `name` for reading; when it does not exist, a name in the same folder
// that differs only in letter case (QUENDAR.TXT) is opened instead. Returns false
// with errno set when neither can be opened.
bool OpenQuestionFile(QuestionFile& file, const char* name);

// True when an entry named `candidate` (a bare name), were it in the folder of
// `name`, would be opened by OpenQuestionFile(name) instead of what it opens now:
// the exact name always comes first, and among names differing from it only in
// letter case the first in byte order.
bool LookupWouldPrefer(const char* name, const char* candidate);

// The identity of an open file, or of the file at `path` (links followed);
// unknown when it cannot be had.
FileIdentity IdentityOf(int fd);
FileIdentity IdentityOfPath(const char* path);

// The reading steps. The end of the file is no error for any of them.
// Takes up to `limit` bytes, stopping in front of CR or 26; returns how many.
std::size_t ReadText(QuestionFile& file, std::size_t limit, char* out);
// Takes the next byte whatever it is; 26 at the end of the file.
std::uint8_t ReadChar(QuestionFile& file);
// Passes the rest of the line and its line end; stops in front of 26.
void SkipLine(QuestionFile& file);

// Statement `index` (1 to 180): its text line and its category line, read into
// `bank` as a test reads them. False when a read failed (file.error says why);
// the category is not read after a failed text line.
bool ReadStatement(QuestionFile& file, QuestionBank& bank, int index);

// The 180 statements in order; stops at the first failed read and returns false.
// Whoever calls it decides what a failed read does: the program ends with the
// failure report, the checker says so and exits.
bool ReadQuestionBank(QuestionFile& file, QuestionBank& bank);

// Closes the file; false with errno set when the close failed.
bool CloseQuestionFile(QuestionFile& file);

// Reads the question file into State.question_bank, notes which file and folder it
// was (State.question_file), zeroes the tally, empties the credit line and clears
// the report-file flag. Ends the program with the failure
// report when the file cannot be opened, read or closed.
void LoadQuestionBank();

}  // namespace keldra
