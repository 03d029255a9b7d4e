// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Keldra Project Team
// The renderer's moves and erases: the cursor brought to a place by the
// shortest of CR, LF, CHA, CUF, VPA or a CUP from where it is known to stand, or
// by printing the unchanged cells before it again when that is shorter; and the
// erases (ED, EL, ECH), sent where they cost fewer bytes than the blanks they
// make, in the terminal's own colours or a plain ink.

#include <algorithm>
#include <cstdint>

#include "render/renderer_parts.h"

namespace keldra::renderer_parts {

namespace {

// CSI, a number and the final; the number left out when it is 1.
int CountedLength(int count) {
  return count == 1 ? 3 : 3 + DecimalLength(count);
}

// The length of the CUP MoveTo would send.
int PositionLength(int column, int row) {
  int length = 3;  // CSI and the final
  if (row != 1) length += DecimalLength(row);
  if (column != 1) length += 1 + DecimalLength(column);
  return length;
}

}  // namespace

// The shortest of the moves `Motion` names from (from_column, from_row) to (column,
// row); a place of 0 is not known, and only a CUP starts from anywhere.
Move CheapestMoveFrom(const Render& render, int from_column, int from_row, int column, int row) {
  Move best{Motion::Position, PositionLength(column, row)};
  auto consider = [&](Motion motion, int length) {
    if (length < best.length) best = {motion, length};
  };
  if (from_column == 0 || from_row == 0) return best;
  const int down = row - from_row;
  if (down == 0) {
    if (column == 1) consider(Motion::ReturnOnly, 1);
    consider(Motion::Column, CountedLength(column));
    if (column > from_column) consider(Motion::Forward, CountedLength(column - from_column));
  } else if (column == from_column) {
    consider(Motion::Row, CountedLength(row));
  }
  if (down > 0 && row <= render.model.rows) {
    if (column == 1) consider(Motion::ReturnDown, 1 + down);
    consider(Motion::DownThenColumn, down + CountedLength(column));
  }
  return best;
}

// The shortest move from where the shadow knows the cursor stands.
Move CheapestMove(const Render& render, int column, int row) {
  return CheapestMoveFrom(render, render.shadow.cursor_column, render.shadow.cursor_row, column,
                          row);
}

namespace {

int MoveLength(const Render& render, int column, int row) {
  return CheapestMove(render, column, row).length;
}

void PutCounted(Render& render, int count, char final) {
  render.out.Put(sequence::kCsi);
  if (count != 1) render.out.PutNumber(count);
  render.out.Put(final);
}

void PutLineFeeds(Render& render, int count) {
  for (int i = 0; i < count; ++i) render.out.Put(sequence::kLineFeed);
}

void SendMove(Render& render, const Move& move, int column, int row) {
  TerminalShadow& shadow = render.shadow;
  switch (move.motion) {
    case Motion::Position:
      render.out.Put(sequence::kCsi);
      if (row != 1) render.out.PutNumber(row);
      if (column != 1) {
        render.out.Put(sequence::kParameterSeparator);
        render.out.PutNumber(column);
      }
      render.out.Put(sequence::kCursorPositionFinal);
      break;
    case Motion::ReturnOnly:
      render.out.Put(sequence::kCarriageReturn);
      break;
    case Motion::Column:
      PutCounted(render, column, sequence::kCursorColumnFinal);
      break;
    case Motion::Forward:
      PutCounted(render, column - shadow.cursor_column, sequence::kCursorForwardFinal);
      break;
    case Motion::Row:
      PutCounted(render, row, sequence::kCursorRowFinal);
      break;
    case Motion::ReturnDown:
      render.out.Put(sequence::kCarriageReturn);
      PutLineFeeds(render, row - shadow.cursor_row);
      shadow.text_heard_last = false;
      break;
    case Motion::DownThenColumn:
      PutLineFeeds(render, row - shadow.cursor_row);
      PutCounted(render, column, sequence::kCursorColumnFinal);
      shadow.text_heard_last = false;
      break;
  }
  shadow.cursor_column = column;
  shadow.cursor_row = row;
}

// A cell the terminal shows as the model holds it, in the colours the terminal
// would write it in now: printing it again changes nothing on the screen.
bool Reprintable(const Render& render, int column, int row) {
  const Cell shown = ShadowCellAt(render.shadow, column, row);
  if (!shown.known || !LooksSame(Shown(render, render.model.At(column, row)), shown)) {
    return false;
  }
  const TerminalShadow& shadow = render.shadow;
  return render.options.colour_mode == ColourMode::None ||
         (shadow.colours_known && shadow.paper == shown.paper &&
          (shown.glyph == kBlank || shadow.ink == shown.ink));
}

// Moves right along the cursor's row by printing the cells in between again, when
// they are reprintable and their glyphs are shorter than the cursor move.
bool BridgeGap(Render& render, int column, int row) {
  TerminalShadow& shadow = render.shadow;
  if (shadow.cursor_row != row || shadow.cursor_column == 0 || shadow.cursor_column >= column) {
    return false;
  }
  const int move_length = MoveLength(render, column, row);
  // Every glyph takes at least a byte.
  if (column - shadow.cursor_column >= move_length) return false;
  int length = 0;
  for (int c = shadow.cursor_column; c < column; ++c) {
    if (!Reprintable(render, c, row)) return false;
    length += GlyphLength(render, ShadowCellAt(shadow, c, row).glyph);
    if (length >= move_length) return false;
  }
  for (int c = shadow.cursor_column; c < column; ++c) {
    PutGlyph(render, ShadowCellAt(shadow, c, row).glyph);
    shadow.text_heard_last = IsText(ShadowCellAt(shadow, c, row));
    shadow.key_echo_awaited = false;
  }
  shadow.cursor_column = column;
  return true;
}

}  // namespace

// The cheapest move to the place from where the cursor is known to stand (a
// CUP, with the parameters that are 1 left out, when it is not known); or the
// cells up to the place printed again, when that is shorter.
void MoveTo(Render& render, int column, int row) {
  if (CursorKnownAt(render.shadow, column, row)) return;
  if (BridgeGap(render, column, row)) return;
  SendMove(render, CheapestMove(render, column, row), column, row);
}

namespace {

// The erased cells show `blank`, in the ink in force.
void MarkErased(Render& render, int first_column, int last_column, int row, const Cell& blank) {
  const Cell erased = AsWritten(render, blank);
  TerminalShadow& shadow = render.shadow;
  if (last_column >= render.model.columns) {
    ShortenShadowTail(shadow, row, first_column);
    shadow.tails[row - 1] = {static_cast<std::int16_t>(first_column), erased};
    return;
  }
  for (int column = first_column; column <= last_column; ++column) {
    SetShadowCell(shadow, column, row, erased);
  }
}

}  // namespace

void EraseLineTail(Render& render, int column, int row, const Cell& blank) {
  MoveTo(render, column, row);
  SetColoursForErase(render, blank);
  render.out.Put(sequence::kEraseLineTail);
  MarkErased(render, column, render.model.columns, row, blank);
}

void EraseCharacters(Render& render, int column, int row, int count, const Cell& blank) {
  MoveTo(render, column, row);
  SetColoursForErase(render, blank);
  render.out.Put(sequence::kCsi);
  render.out.PutNumber(count);
  render.out.Put(sequence::kEraseCharactersFinal);
  MarkErased(render, column, column + count - 1, row, blank);
}

// A screen erased in the terminal's own colours is erased in both, ink included:
// the Linux console keeps the ink in force in every erased cell and draws its
// cursor in the ink of the cell under it, so the screen given back at the end
// is the console's own, cursor and all.
void EraseScreen(Render& render, const Cell& blank) {
  if (blank.ink == kDefaultColour && blank.paper == kDefaultColour) {
    SetColours(render, kDefaultColour, kDefaultColour);
  } else {
    SetColoursForErase(render, blank);
  }
  render.out.Put(sequence::kEraseScreen);
  for (int row = 1; row <= render.model.rows; ++row) {
    MarkErased(render, 1, render.model.columns, row, blank);
  }
}

namespace {

// Only a screen changed everywhere (a clear, or one the shadow forgot) can be
// erased whole; anywhere else some cell is known to show already.
bool WholeScreenChanged(const Render& render) {
  if (render.shadow.rescan_from_row == 1) return true;
  for (int row = 1; row <= render.model.rows; ++row) {
    const DirtySpan& dirty = render.model.DirtyIn(row);
    if (dirty.first_column != 1 || dirty.last_column != render.model.columns) return false;
  }
  return true;
}

}  // namespace

// Erasing the whole screen pays when every row ends in blanks of one erasable
// paper and enough cells are not shown yet; the rows' other cells are then sent
// over the erased screen. Sets `blank` to the cell the erase makes.
bool WholeScreenErasable(const Render& render, Cell& blank) {
  if (!WholeScreenChanged(render)) return false;
  const int columns = render.model.columns;
  blank = Shown(render, render.model.At(columns, 1));
  if (!IsErasable(blank, render.options)) return false;
  for (int row = 1; row <= render.model.rows; ++row) {
    if (!LooksSame(Shown(render, render.model.At(columns, row)), blank)) return false;
  }
  int blanks = 0;
  for (int row = 1; row <= render.model.rows; ++row) {
    blanks += CountToSend(render, row, 1, columns, kMinBlanksForEraseScreen);
    if (blanks >= kMinBlanksForEraseScreen) return true;
  }
  return false;
}

namespace {

// The cells from `first` to the last one up to `last` that needs sending; 0 for none.
int SpanToSend(const Render& render, int row, int first, int last) {
  const int uniform = UniformFrom(render, row);
  if (last >= uniform && NeedsSending(render, std::max(first, uniform), row)) {
    return last - first + 1;
  }
  for (int column = std::min(last, uniform - 1); column >= first; --column) {
    if (NeedsSending(render, column, row)) return column - first + 1;
  }
  return 0;
}

}  // namespace

BlankRun ErasableRun(const Render& render, int column, int row, const Cell& blank) {
  const int columns = render.model.columns;
  const int model_from = render.model.TailOf(row).from;
  int c = column;
  while (c <= columns && c < model_from &&
         LooksSame(Shown(render, render.model.At(c, row)), blank)) {
    ++c;
  }
  if (c >= model_from && c <= columns &&
      LooksSame(Shown(render, render.model.TailOf(row).cell), blank)) {
    c = columns + 1;
  }
  BlankRun run;
  run.length = c - column;
  run.to_print = SpanToSend(render, row, column, c - 1);
  return run;
}

// An ECH of the blanks up to the last one to send leaves the cursor where they
// start. It pays when it, and the move on to the row's next cell to send, cost
// less than printing them. With nothing more to send on the row no move is needed here: the
// next row's move costs the same from either place.
bool EraseCharactersPays(const Render& render, int column, int row, const BlankRun& run,
                         int last) {
  int cost = 3 + DecimalLength(run.to_print);  // CSI, the count and the final
  const int next = NextToSend(render, row, column + run.to_print, last);
  if (next <= last) cost += CheapestMoveFrom(render, column, row, next, row).length;
  return cost < run.to_print;
}

}  // namespace keldra::renderer_parts
