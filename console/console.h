// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Keldra Project Team
// The console: the screen and keyboard operations every screen is drawn with.
//
// One current ink, one current paper and one cursor hold until changed; every
// write and every blanking uses them. Each operation that changes the screen
// sends what it changed to the terminal in one write before it returns, and the
// terminal's cursor stands where the console's does whenever the program waits.
// Positions are (column, row), counted from 1 at the top left.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/fixed_text.h"
#include "render/screen_model.h"
#include "terminal/terminal.h"

namespace keldra {

// Takes over the terminal unchanged: neither cleared nor moved, in the terminal's
// own colours. When there is no usable terminal it writes a one-line message to
// standard error and ends the program with status 1, before anything is drawn.
// A window smaller than 80 by 25 is waited out here first, and again whenever
// the window shrinks during a wait for a key or a pause; the screen is then
// drawn again whole from the model.
void StartConsole(const TerminalSetup& setup = {});

// Where a console that draws into memory sends its bytes: `write` is called with
// each render's bytes in order, as the terminal would receive them.
struct ConsoleSink {
  void (*write)(void* context, const char* bytes, std::size_t length) = nullptr;
  void* context = nullptr;
};

// Draws into `sink` instead of a terminal, for tests and benchmarks: the same
// model and renderer, a window of `columns` by `rows` (at most kMaxColumns by
// kMaxRows) whose contents the sink has not been told, the cursor at the top
// left, in the terminal's own colours, rendered with `options`. No terminal is
// opened and no signal handler armed; the drawing operations work as on a
// terminal, the waits for keys are not for this console.
void StartConsoleInMemory(int columns, int rows, const RenderOptions& options, ConsoleSink sink);

// Leaves the terminal as the user had it, with the cursor where the console's stands.
// Safe to call twice.
void StopConsole();

void ClearScreen();
// A column or row of 0 or past the edge leaves the cursor where it was.
void PlaceCursor(std::uint8_t column, std::uint8_t row);
void ClearLineTail();
void SetForeground(Colour colour);
void SetBackground(Colour colour);  // keeps the low three bits
void WriteText(std::string_view text);
void WriteChar(char c);
void WriteNumber(int value, unsigned width);
void EndLine();
std::uint8_t WaitKey();
// Reads one edited line with echo; keeps at most `max_length` characters of it.
template <std::size_t N>
void ReadLine(std::uint8_t max_length, FixedText<N>& line);
void Pause(std::uint16_t milliseconds);
// What every wait does first: sends everything, even what an open batch holds,
// and puts the terminal's cursor where the console's stands.
void PresentConsole();

// Holds back what the operations inside it change and sends it to the terminal in
// one write when the outermost batch ends. DrawFrame is one such routine: its
// pieces alternate between two sides, and sent one by one each would need a
// cursor move of its own. The interrupt key is still acted on after any write
// inside: what was written until then goes out, then the "^C".
class ConsoleBatch {
 public:
  ConsoleBatch();
  ~ConsoleBatch();
  ConsoleBatch(const ConsoleBatch&) = delete;
  ConsoleBatch& operator=(const ConsoleBatch&) = delete;
};

// For work outside the console (loading the question file, writing the report
// file): acts on what arrived meanwhile, as a key wait would. The interrupt key
// pressed meanwhile ends the program with its "^C" and status 255 (one from
// before, left for the next write by the writing rules, still waits for it), an ending signal restores the
// terminal and dies by that signal, a stop stops. Busy loops call it now and then.
void HearSignals();

// Around a call that may block for as long as it likes (open, read or write of a
// file that may be a FIFO or a terminal): EnterBlockingCall first hears what is
// pending, then lets the signal handlers end the program while the call blocks;
// a call interrupted by any other signal returns EINTR and is tried again.
// LeaveBlockingCall keeps errno.
void EnterBlockingCall();
void LeaveBlockingCall();

// True when the process's standard output is this same terminal. Text meant for
// standard output then goes through WriteText, so it shows at the cursor by the
// writing rules and the screen model and the scroll stay right.
bool StandardOutputIsConsole();

// What the console has drawn, for tests and benchmarks that look at the screen model.
const ScreenModel& ConsoleScreen();

// Reads one edited line into `chars` (room for `max_length`); returns its length.
std::uint8_t ReadLineInto(std::uint8_t max_length, char* chars);

template <std::size_t N>
void ReadLine(std::uint8_t max_length, FixedText<N>& line) {
  if (max_length > N) max_length = static_cast<std::uint8_t>(N);
  line.length = ReadLineInto(max_length, line.chars);
}

}  // namespace keldra
