// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Keldra Project Team
#include "console/frame.h"

#include "console/console.h"

namespace keldra {

namespace {

struct LineSet {
  char top_left, bottom_left, bottom_right, top_right, vertical, horizontal;
};

constexpr LineSet kSingleLines = {'\xDA', '\xC0', '\xD9', '\xBF', '\xB3', '\xC4'};
constexpr LineSet kDoubleLines = {'\xC9', '\xC8', '\xBC', '\xBB', '\xBA', '\xCD'};

// A coordinate the cursor cannot take becomes 0, which PlaceCursor ignores.
std::uint8_t Coordinate(int value) {
  return value >= 1 && value <= 255 ? static_cast<std::uint8_t>(value) : 0;
}

void PutAt(int column, int row, char piece) {
  PlaceCursor(Coordinate(column), Coordinate(row));
  WriteChar(piece);
}

}  // namespace

void DrawFrame(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2,
               FrameStyle style) {
  const LineSet* lines = style == 'S' ? &kSingleLines : style == 'D' ? &kDoubleLines : nullptr;
  if (lines == nullptr) return;
  const ConsoleBatch one_write;
  // Corners first and in this order, so a frame one column wide or one row high
  // still shows its ends the same way.
  PutAt(x1, y1, lines->top_left);
  PutAt(x1, y2, lines->bottom_left);
  PutAt(x2, y2, lines->bottom_right);
  PutAt(x2, y1, lines->top_right);
  for (int y = y1 + 1; y <= y2 - 1; ++y) {
    PutAt(x1, y, lines->vertical);
    PutAt(x2, y, lines->vertical);
  }
  for (int x = x1 + 1; x <= x2 - 1; ++x) {
    PutAt(x, y1, lines->horizontal);
    PutAt(x, y2, lines->horizontal);
  }
}

}  // namespace keldra
