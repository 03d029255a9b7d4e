// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Keldra Project Team
// A terminal's own line drawing (the DEC graphics set of the VT100), as its
// terminfo entry describes it: how it is switched on and off, and the byte it
// draws each piece with.
#pragma once

#include <cstdint>
#include <cstring>

namespace keldra {

// The two ways VT-class terminals switch to their line-drawing set, told from
// the entry's smacs and rmacs. The program sends its own sequences for the way
// (terminal/escape_sequences.h), never the entry's bytes.
enum class LineDrawingSwitch : std::uint8_t {
  None,         // no line drawing, or one switched in a way not known here
  DesignateG0,  // ESC ( 0 on, ESC ( B off: xterm, vt220
  ShiftToG1,    // SO on, SI off, once G1 is made the line-drawing set (ESC ) 0):
                // vt100, the Linux console, screen
};

struct LineDrawing {
  LineDrawingSwitch switch_by = LineDrawingSwitch::None;
  // The byte the terminal draws each DEC piece with, by the piece's letter in
  // terminfo's acsc ('q' the horizontal line ...); 0 where the entry lacks it.
  // Printable ASCII only.
  char byte_of[128] = {};

  // The table as one block, as FontGlyphs compares its own.
  bool operator==(const LineDrawing& other) const {
    return switch_by == other.switch_by &&
           std::memcmp(byte_of, other.byte_of, sizeof byte_of) == 0;
  }
};

}  // namespace keldra
