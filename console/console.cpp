// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Keldra Project Team
#include "console/console.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>

#include "base/decimal.h"
#include "console/line_editor.h"
#include "render/renderer.h"
#include "terminal/key_decoder.h"

namespace keldra {

namespace {

constexpr int kNoTerminalStatus = 1;

// The console's state: one instance for the whole run, in static storage.
struct ConsoleState {
  bool started = false;
  bool stopped = false;
  // False from the start until the first operation that draws: nothing is sent
  // to the terminal before then (BeginOnFirstDraw).
  bool session_begun = false;
  // Set when the console draws into memory: every render goes to it, and no
  // terminal is touched.
  ConsoleSink sink;
  TerminalInfo info;
  ScreenModel model;
  TerminalShadow shadow;
  // The second code of a two-code key, handed out by the next WaitKey; 0 for none.
  std::uint8_t pending_second_code = 0;
  // Open ConsoleBatch scopes; while any is open, writes wait for the outermost to end.
  int batch_depth = 0;
  // False while the terminal's cursor stands where it did at start, which the
  // program does not know: it is not moved until the cursor is placed or the
  // screen cleared.
  bool cursor_known = true;
  // True while the terminal shows the line that asks for a larger window
  // instead of the model's screen.
  bool window_line_shown = false;
  char output[kRenderBufferSize];
};

ConsoleState console;

void BeginOnFirstDraw();

bool InMemory() {
  return console.sink.write != nullptr;
}

// One render's bytes to the console's output: the terminal, or the sink.
void Output(std::size_t length) {
  if (length == 0) return;
  if (InMemory()) {
    console.sink.write(console.sink.context, console.output, length);
  } else {
    WriteTerminal(console.output, length);
  }
}

// Sends what the model changed since the last time, in one write.
void Render(bool place_cursor) {
  BeginOnFirstDraw();
  Output(RenderChanges(console.model, console.shadow, console.info.render,
                       place_cursor && console.cursor_known, console.output,
                       sizeof console.output));
}

// After a write: its changes, unless a batch holds them back.
void PresentChanges() {
  if (console.batch_depth == 0) Render(false);
}

// Before the program waits or stops: everything, even what an open batch holds,
// and the terminal's cursor where the console's stands, for the person to see.
void PresentAll() {
  Render(true);
}

void Repaint() {
  BeginOnFirstDraw();
  Output(RenderRepaint(console.model, console.shadow, console.info.render, console.output,
                       sizeof console.output));
}

void WriteToModel(std::string_view text) {
  ModelWriteText(console.model, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

// The interrupt key ends the program: queued keys are dropped, "^C" and a line end
// are written at the cursor, and the program ends with status 255.
//
// While the window is too small the terminal shows the waiting line, not the
// model: the "^C" follows that line, and the model is not drawn.
//
// Before the first screen the terminal shows what it showed at the start: the
// "^C" goes there, at its own cursor, in its own colours.
[[noreturn]] void ActOnInterrupt() {
  // The terminal's answers among the queued keys are taken before the keys go:
  // the way out then waits only for those still to come.
  DiscardTerminalInput();
  console.pending_second_code = 0;
  if (!console.session_begun) {
    WriteTerminal(kInterruptEcho, sizeof kInterruptEcho - 1);
    console.stopped = true;
  } else if (console.window_line_shown) {
    // On the next row: the line may reach the window's last column but one.
    static constexpr auto kOnNextRow = [] {
      std::array<char, 2 + sizeof kInterruptEcho - 1> bytes{'\r', '\n'};
      std::copy_n(kInterruptEcho, sizeof kInterruptEcho - 1, bytes.begin() + 2);
      return bytes;
    }();
    WriteTerminal(kOnNextRow.data(), kOnNextRow.size());
    console.stopped = true;
  } else {
    WriteToModel({kInterruptEcho, sizeof kInterruptEcho - 1});
  }
  HoldInterruptSignal();
  StopConsole();
  RestoreTerminal();
  std::exit(kInterruptStatus);
}

// After the window changed size: while it is smaller than the screens, one line
// on row 1 says so and the program waits there; then the whole model is drawn
// again. The model keeps its size all along, so the screen comes back exact.
void RepaintAfterResize() {
  if (!WindowLargeEnough(MeasureTerminalWindow())) {
    console.window_line_shown = true;
    if (!WaitForLargeWindow(WindowLinePlace::TopRow)) ActOnInterrupt();
    console.window_line_shown = false;
  }
  Repaint();
}

// Inside a batch too: the pieces written so far go out with the "^C".
void CheckInterrupt() {
  if (TakeInterruptRequest()) ActOnInterrupt();
}

// An answer to the start-up questions, taken from the keys whenever it comes.
// The probe's é takes one cell where the terminal takes UTF-8; two where it
// does not (or draws such letters wide): from then on no UTF-8 goes out, the
// frames in the terminal's own line drawing or their stand-ins, and the screen
// is drawn again so. A terminal first taken for one that is not UTF-8 gets
// UTF-8 once its answer says one cell.
//
// An xterm that says its name shows the 256-colour set: the colours go out
// from it from the next cell on, each sent whole, since the terminal's were
// set by the sixteen names. (The start-up dialogs are in the start-up colours
// either way; the title screen's clear paints every cell again.)
void TakeAnswer(const TerminalAnswer& answer) {
  if (answer.kind == AnswerKind::TerminalVersion) {
    const TerminalCaps caps = WithTerminalVersion(console.info.caps, answer.xterm);
    if (caps.colour_mode == console.info.caps.colour_mode) return;
    console.info.caps = caps;
    console.info.render = RenderOptionsFor(caps);
    console.shadow.colours_known = false;
    return;
  }
  const int width = TakeStartupAnswer(answer);
  if (width < 0) return;
  const TerminalCaps caps = WithProbedWidth(console.info.caps, width);
  if (caps == console.info.caps) return;
  console.info.caps = caps;
  console.info.render = RenderOptionsFor(caps);
  Repaint();
}

// The next key's codes from the terminal, waiting as long as it takes; the
// answers among the keys are taken as they come.
DecodedKey NextKey() {
  for (;;) {
    if (TakeInterruptRequest()) ActOnInterrupt();
    const TerminalKey next = ReadTerminalKey();
    if (next.events & kTerminalInterrupt) ActOnInterrupt();
    if (next.events & kTerminalRepaint) RepaintAfterResize();
    if (next.key.answer.kind != AnswerKind::None) TakeAnswer(next.key.answer);
    if (next.key.status == DecodeStatus::Key) return next.key;
  }
}

// True when the screen is one clear and nothing since: every cell a blank in
// the colours of the first, the cursor home.
bool ScreenJustCleared() {
  const ScreenModel& model = console.model;
  if (model.cursor_column != 1 || model.cursor_row != 1) return false;
  const Cell first = model.At(1, 1);
  if (!first.known || first.glyph != ' ') return false;
  for (int row = 1; row <= model.rows; ++row) {
    for (int column = 1; column <= model.columns; ++column) {
      if (!(model.At(column, row) == first)) return false;
    }
  }
  return true;
}

// A run ends on a cleared screen, which whatever runs next continues on. That
// screen is left in the terminal's own colours, so that a shell's text on a light
// terminal does not stand on black; on a dark one it looks the same either way.
// A screen with anything on it (the "^C" of the interrupt key, a failure report)
// stays as it is.
void GiveBackClearedScreen() {
  if (!ScreenJustCleared()) return;
  const Cell first = console.model.At(1, 1);
  if (first.ink == kDefaultColour && first.paper == kDefaultColour) return;
  ModelUseColours(console.model, kDefaultColour, kDefaultColour);
  ModelClearScreen(console.model);
}

// The model and shadow of a fresh session on the window `console.info`
// describes, the cursor not known: the first screen clears or places it.
void BeginSession() {
  ResetModel(console.model, console.info.columns, console.info.rows, 1, 1);
  ModelUseColours(console.model, console.info.startup.ink, console.info.startup.paper);
  ResetShadow(console.shadow, console.model.columns, console.model.rows);
  console.cursor_known = InMemory();
  console.pending_second_code = 0;
  console.batch_depth = 0;
  console.window_line_shown = false;
  console.started = true;
  console.stopped = false;
  console.session_begun = true;
}

// The start-up path's second half, at the first operation that draws, writes or
// waits for a key (the first half, StartConsole, sends nothing): the modes for
// drawing; a window smaller than 80 by 25 waited out, the interrupt key heard
// meanwhile; the start-up questions, not waited for; and the session on the
// window's size, in the start-up colours.
void BeginOnFirstDraw() {
  if (console.session_begun) return;
  console.session_begun = true;
  EnterScreenModes();
  if (!WaitForLargeWindow(WindowLinePlace::CursorRow)) {
    console.window_line_shown = true;
    ActOnInterrupt();
  }
  const WindowSize size = MeasureTerminalWindow();
  console.info.columns = size.columns;
  console.info.rows = size.rows;
  AskStartupQuestions(console.info.caps);
  BeginSession();
}

}  // namespace

void StartConsole(const TerminalSetup& setup) {
  if (!OpenTerminal(setup, console.info)) std::exit(kNoTerminalStatus);
  std::atexit(StopConsole);
  console.sink = {};
  console.started = true;
  console.stopped = false;
  console.session_begun = false;
  // An interrupt during the start shows its "^C" at the first write.
  LeaveInterruptForNextWrite();
}

void StartConsoleInMemory(int columns, int rows, const RenderOptions& options, ConsoleSink sink) {
  console.info = {};
  console.info.columns = columns;
  console.info.rows = rows;
  console.info.render = options;
  console.sink = sink;
  BeginSession();
}

void StopConsole() {
  if (!console.started || console.stopped) return;
  console.stopped = true;
  if (!console.session_begun) {
    RestoreTerminal();  // nothing was drawn: nothing to send
    return;
  }
  GiveBackClearedScreen();
  PresentAll();
  if (!InMemory()) RestoreTerminal();
}

ConsoleBatch::ConsoleBatch() {
  ++console.batch_depth;
}

ConsoleBatch::~ConsoleBatch() {
  if (--console.batch_depth > 0) return;
  PresentChanges();
  CheckInterrupt();
}

void ClearScreen() {
  BeginOnFirstDraw();
  ModelClearScreen(console.model);
  console.cursor_known = true;
  PresentChanges();
}

void PlaceCursor(std::uint8_t column, std::uint8_t row) {
  BeginOnFirstDraw();
  ModelPlaceCursor(console.model, column, row);
  if (console.model.cursor_column == column && console.model.cursor_row == row) {
    console.cursor_known = true;
  }
}

void ClearLineTail() {
  BeginOnFirstDraw();
  ModelClearLineTail(console.model);
  PresentChanges();
}

void SetForeground(Colour colour) {
  BeginOnFirstDraw();
  ModelSetInk(console.model, colour);
}

void SetBackground(Colour colour) {
  BeginOnFirstDraw();
  ModelSetPaper(console.model, colour);
}

void WriteText(std::string_view text) {
  BeginOnFirstDraw();
  WriteToModel(text);
  PresentChanges();
  CheckInterrupt();
}

// One byte goes to the model as it would in a text of its own, without the
// text's scan for runs: the frame is drawn a character at a time.
void WriteChar(char c) {
  ModelWrite(console.model, static_cast<std::uint8_t>(c));
  PresentChanges();
  CheckInterrupt();
}

void WriteNumber(int value, unsigned width) {
  // A wider field than this only adds blanks in front.
  constexpr unsigned kWidestField = 64;
  char text[kWidestField + kDecimalDigitsCapacity];
  WriteText({text, FormatDecimal(value, width < kWidestField ? width : kWidestField, text)});
}

void EndLine() {
  WriteText("\r\n");
}

std::uint8_t WaitKey() {
  BeginOnFirstDraw();
  if (TakeInterruptRequest()) ActOnInterrupt();
  if (const std::uint8_t second = console.pending_second_code) {
    console.pending_second_code = 0;
    return second;
  }
  PresentAll();
  const DecodedKey key = NextKey();
  NoteKeyTyped(console.shadow);
  if (key.count == 2) console.pending_second_code = key.codes[1];
  // Ctrl-L repaints the screen; the prompts still see its code and ignore it.
  if (key.codes[0] == key::kCtrlL) Repaint();
  return key.codes[0];
}

std::uint8_t ReadLineInto(std::uint8_t max_length, char* chars) {
  LineEditor editor;
  for (;;) {
    // A two-code key is ignored whole: its second code is dropped here.
    console.pending_second_code = 0;
    LineEcho echo;
    const bool done = EditLine(editor, WaitKey(), echo);
    if (echo.length > 0) WriteText({echo.bytes, echo.length});
    if (done) break;
  }
  const int kept = editor.length < max_length ? editor.length : max_length;
  for (int i = 0; i < kept; ++i) chars[i] = static_cast<char>(editor.chars[i]);
  return static_cast<std::uint8_t>(kept);
}

void Pause(std::uint16_t milliseconds) {
  PresentAll();
  const std::int64_t end = MonotonicMilliseconds() + milliseconds;
  for (std::int64_t now = MonotonicMilliseconds(); now < end; now = MonotonicMilliseconds()) {
    // The interrupt request stays raised for the next key read or write to act on.
    if (SleepTerminal(static_cast<int>(end - now)) & kTerminalRepaint) RepaintAfterResize();
  }
}

void PresentConsole() {
  PresentAll();
}

void HearSignals() {
  ActOnPendingSignals();
  if (TakeUnheardInterrupt()) ActOnInterrupt();
}

void EnterBlockingCall() {
  for (;;) {
    MarkBlockingCall(true);
    // A signal from here on is acted on by its handler; one from before is here.
    if (!SignalsPending()) return;
    MarkBlockingCall(false);
    HearSignals();
  }
}

void LeaveBlockingCall() {
  MarkBlockingCall(false);
}

bool StandardOutputIsConsole() {
  return console.started && !InMemory() && StandardOutputIsTerminal();
}

const ScreenModel& ConsoleScreen() {
  return console.model;
}

}  // namespace keldra
