// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Keldra Project Team
// The question bank: the question file read once into the ProgramState.
//
// The file is lines of text: statement text and category line alternating, 360
// lines for 180 statements. A line ends with CR LF or CR alone; an LF counts as
// part of a line end only directly after a CR. Byte 26 marks the end of the text.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>

#include "engine/program_state.h"

namespace keldra {

inline constexpr char kQuestionFileName[] = "quendar.txt";
inline constexpr int kQuestionFileLines = 360;
inline constexpr std::uint8_t kEndOfText = 26;

struct QuestionFile;

// Sees every byte the reading passes, in file order, once each: the checker
// judges the lines as an editor shows them from the same single pass.
class ByteWatcher {
 public:
  virtual void Passed(QuestionFile& file, std::uint8_t byte) = 0;

 protected:
  ~ByteWatcher() = default;
};

// What the reader does around a call that may block for as long as it likes (an
// open or read of a FIFO or a terminal): the program hears its signals there
// (EnterBlockingCall, LeaveBlockingCall); a reader without them just waits.
struct BlockingCallHooks {
  void (*enter)() = nullptr;
  void (*leave)() = nullptr;  // keeps errno
};

// An open question file read as a stream of bytes, through a fixed buffer.
struct QuestionFile {
  BlockingCallHooks blocking;  // none in the checker
  int fd = -1;
  std::uint8_t buffer[4096];
  std::size_t fill = 0;      // bytes in the buffer
  std::size_t position = 0;  // next byte to take
  // The first 26 in the buffer at or after the position, or `fill` when none is;
  // looked for again only once the position has passed it.
  std::size_t end_of_text = 0;
  bool at_end = false;
  int error = 0;  // errno of the first failed read; nothing more is read after it
  std::uint64_t bytes_read = 0;  // in all, for kMostBytesRead
  ByteWatcher* watcher = nullptr;  // none in the program
};

// The most bytes the reading takes from one question file. Its 360 lines are a
// few dozen kilobytes; a file whose lines have not ended after this many bytes
// never ends them (a device such as /dev/zero, or no text at all), and reads as
// a file that cannot be read: kEndlessLines is its error.
inline constexpr std::uint64_t kMostBytesRead = std::uint64_t{64} << 20;
inline constexpr int kEndlessLines = EIO;

// A watcher that has seen enough sets this as the file's error: the reading
// then ends as after a failed read, within the bytes already buffered.
inline constexpr int kReadingStopped = -1;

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

// The identity of the file OpenQuestionFile(name) would open at this moment (the
// exact name, else the first name differing from it only in letter case);
// unknown when there is none. The file there may have been replaced since the
// load, as an editor saving it does.
FileIdentity IdentityOfLookup(const char* name);

// The reading steps. The end of the file is no error for any of them.
// Takes up to `limit` bytes, stopping in front of CR or 26; returns how many.
std::size_t ReadText(QuestionFile& file, std::size_t limit, char* out);
// Takes the next byte whatever it is; 26 at the end of the file.
std::uint8_t ReadChar(QuestionFile& file);
// Passes the rest of the line and its line end; stops in front of 26.
void SkipLine(QuestionFile& file);
// Takes the next byte into `byte`; false at the end of the file or after a failed read.
bool TakeByte(QuestionFile& file, std::uint8_t& byte);

// What one reading of the question file does with what its steps find: the
// program stores the statements and ends on a failed read, the checker judges them.
class StatementSink {
 public:
  virtual void TakeText(int index, const char* chars, std::size_t length) = 0;
  virtual void TakeCategory(int index, std::uint8_t category) = 0;
  // After each line the reading has passed; a failed read shows in `file.error`.
  virtual void LinePassed(const QuestionFile& file) = 0;

 protected:
  ~StatementSink() = default;
};

// The reading of statements 1 to 180: each statement's text (up to 60
// characters, the rest of its line passed), then its category (the first byte of
// the next line, the rest passed).
void ReadStatements(QuestionFile& file, StatementSink& sink);

// A sink that stores every statement into `bank` as it is read. What a failed
// read does is the deriving sink's to say (LinePassed); here it does nothing.
class BankStore : public StatementSink {
 public:
  explicit BankStore(QuestionBank& bank) : bank_(bank) {}
  void TakeText(int index, const char* chars, std::size_t length) final;
  void TakeCategory(int index, std::uint8_t category) final;
  void LinePassed(const QuestionFile&) override {}

 protected:
  ~BankStore() = default;

 private:
  QuestionBank& bank_;
};

// Closes the file; false with errno set when the close failed.
bool CloseQuestionFile(QuestionFile& file);

}  // namespace keldra
