// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Keldra Project Team
// The line editor on any keys. Its echo, played on a plain line of cells (a
// character at the cursor, BS one back, CR to the start), must always show
// exactly the line the editor holds, with the cursor after it and nothing but
// blanks beyond; the line never outgrows its capacity.
#include <string>

#include "console/line_editor.h"
#include "fuzz/fuzz_support.h"
#include "terminal/key_decoder.h"

namespace {

using keldra::fuzz::Require;

struct ShownLine {
  std::string cells;
  std::size_t cursor = 0;

  void Play(const keldra::LineEcho& echo) {
    for (std::size_t i = 0; i < echo.length; ++i) {
      const char c = echo.bytes[i];
      if (c == '\b') {
        Require(cursor > 0, "no backspace at the line's start");
        --cursor;
      } else if (c == '\r') {
        cursor = 0;
      } else if (c != '\n') {
        if (cursor >= cells.size()) cells.resize(cursor + 1, ' ');
        cells[cursor++] = c;
      }
    }
  }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  keldra::LineEditor editor;
  ShownLine shown;
  for (std::size_t i = 0; i < size; ++i) {
    keldra::LineEcho echo;
    const bool done = keldra::EditLine(editor, data[i], echo);
    Require(echo.length <= keldra::kLineEchoCapacity, "echo within its buffer");
    Require(editor.length >= 0 && editor.length <= keldra::kLineCapacity, "length in range");
    Require(editor.longest >= editor.length, "the longest line is at least this one");
    if (done) {
      Require(data[i] == keldra::key::kEnter, "only Enter ends the line");
      return 0;
    }
    shown.Play(echo);
    const std::size_t length = static_cast<std::size_t>(editor.length);
    Require(shown.cursor == length, "the cursor stands after the line");
    Require(shown.cells.compare(0, length, reinterpret_cast<const char*>(editor.chars), length) ==
                0,
            "the screen shows the line");
    for (std::size_t c = length; c < shown.cells.size(); ++c) {
      Require(shown.cells[c] == ' ', "blanks after the line");
    }
  }
  return 0;
}
