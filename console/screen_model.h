// The screen model: what the program has drawn, cell by cell, with no I/O at all.
//
// It applies the console's writing rules (wrap at the last column, scroll at the
// last row, CR, LF, BS, BEL, every other byte shown as its code page 437 glyph).
// The renderer turns the difference between this model and what the terminal
// shows into bytes; the model itself knows nothing of escape sequences.
#pragma once

#include <cstdint>

#include "console/colour.h"

namespace keldra {

inline constexpr int kMaxColumns = 255;
inline constexpr int kMaxRows = 255;

struct Cell {
  std::uint8_t glyph = ' ';         // code page 437 code
  Colour ink = kDefaultColour;      // 0-15 or kDefaultColour
  Colour paper = kDefaultColour;    // 0-7 or kDefaultColour
  bool known = false;               // false until the program draws the cell

  bool operator==(const Cell&) const = default;
};

struct ScreenModel {
  int columns = 80;
  int rows = 25;
  int cursor_column = 1;  // 1-based
  int cursor_row = 1;     // 1-based
  Colour ink = kDefaultColour;
  Colour paper = kDefaultColour;
  // Scrolls made since the renderer last looked; it replays them on the terminal.
  int pending_scrolls = 0;
  // Beeps asked for since the renderer last looked.
  int pending_bells = 0;
  Cell cells[kMaxRows][kMaxColumns];  // [row - 1][column - 1]

  const Cell& At(int column, int row) const { return cells[row - 1][column - 1]; }
};

// A fresh model of the given size (clamped to the maximum), every cell unknown,
// the cursor where the terminal reported it, the terminal's default colours.
void ResetModel(ScreenModel& model, int columns, int rows, int cursor_column, int cursor_row);

// The console operations on the model. Positions are 1-based (column, row).
void ModelClearScreen(ScreenModel& model);
void ModelPlaceCursor(ScreenModel& model, int column, int row);
void ModelClearLineTail(ScreenModel& model);
void ModelSetInk(ScreenModel& model, Colour colour);
void ModelSetPaper(ScreenModel& model, Colour colour);
// One byte by the writing rules.
void ModelWrite(ScreenModel& model, std::uint8_t byte);

}  // namespace keldra
