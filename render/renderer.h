// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Keldra Project Team
// The renderer: turns what changed in the screen model into bytes for a
// VT/xterm-class terminal.
//
// It keeps a shadow of what the terminal shows (cells, cursor, colours) and sends
// what differs, in the order a screen reader should hear it: rows top to bottom,
// each left to right, a line of text that changed whole. It never relies on the terminal's last-column wrap (auto-wrap
// is off for the session). Erasing (ED, EL, ECH) makes blanks in the terminal's
// own colours, which every terminal erases to, and blanks in any other paper only
// where the terminal is known to fill erased cells with the current paper (bce);
// elsewhere such a blank is sent as a space in its colours.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/colour.h"
#include "render/screen_model.h"
#include "terminal/terminal_caps.h"

namespace keldra {

// What the terminal is known to show. A cell, the cursor position or a colour
// that is not known is sent in full the next time it matters.
struct TerminalShadow {
  int columns = 80;
  int rows = 25;
  int cursor_column = 0;  // 0: unknown
  int cursor_row = 0;     // 0: unknown
  Colour ink = kDefaultColour;
  Colour paper = kDefaultColour;
  bool colours_known = false;
  // The terminal draws from its line-drawing set now (only ever inside a
  // render: each ends with it off); and, for a set reached by SO, G1 has been
  // made that set.
  bool line_drawing_on = false;
  bool line_drawing_ready = false;
  // The last thing sent that a screen reader speaks was text (not a blank, a
  // frame's piece or a line feed): text sent after a cursor move would be
  // heard run on with it.
  bool text_heard_last = false;
  // A key was typed and nothing written since: a reader takes the next
  // character for the key's echo.
  bool key_echo_awaited = false;
  // Rows from this one down were forgotten and are compared in full by the next
  // render, whatever the model marked dirty; 0 for none.
  int rescan_from_row = 0;
  // Each row's uniform end, as in the model: an erase or a forgotten row costs one
  // entry, not a cell each.
  RowTail tails[kMaxRows];            // [row - 1]
  Cell cells[kMaxRows][kMaxColumns];  // known == false: the terminal's content is unknown
};

// The shadow of a terminal whose contents are all unknown. No cell is touched.
void ResetShadow(TerminalShadow& shadow, int columns, int rows);

// Forget everything about the terminal's screen (after a resize or a resume), so
// the next render repaints every cell the model knows.
void ForgetShadow(TerminalShadow& shadow);

// Largest number of bytes one render can produce: enough for a full screen of the
// largest size where every cell changes glyph and both colours.
inline constexpr std::size_t kRenderBufferSize = 4u * 1024u * 1024u;

// A smaller buffer still works: what does not fit waits for the next render. Below
// this size a render sends nothing at all.
inline constexpr std::size_t kMinRenderBufferSize = 512;

// Appends to `out` the bytes that turn the terminal shown by `shadow` into `model`:
// the model's pending scrolls and beeps first, then every known cell that differs.
// Only the model's dirty spans (and the rows the shadow forgot) are compared: every
// other known cell is taken to show already. The spans sent are marked clean.
// When `place_cursor` is set, the terminal's cursor is finally moved to the model's.
// Updates the shadow to match and clears the model's pending scrolls and beeps.
// Returns the number of bytes written (at most `capacity`); no escape sequence is
// ever cut short.
std::size_t RenderChanges(ScreenModel& model, TerminalShadow& shadow, const RenderOptions& options,
                          bool place_cursor, char* out, std::size_t capacity);

// A key was typed: a screen reader speaks the next character written on its own,
// as the key's echo, so the next line of text reached by a cursor move is sent
// from the blank before it.
void NoteKeyTyped(TerminalShadow& shadow);

// Bytes that repaint the whole screen from the model: erase in the default colours,
// forget the shadow, then render every known cell and the cursor.
std::size_t RenderRepaint(ScreenModel& model, TerminalShadow& shadow, const RenderOptions& options,
                          char* out, std::size_t capacity);

}  // namespace keldra
