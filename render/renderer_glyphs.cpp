// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Keldra Project Team
// The renderer's glyphs: each code page 437 glyph in the form this terminal
// draws it: its UTF-8, its near glyph or ASCII stand-in where the console's font
// lacks it, a byte of the terminal's own line drawing (switched on and off
// around it), or ASCII where UTF-8 is not spoken or box pieces break frames.

#include <cstdint>

#include "base/code_page_437.h"
#include "render/renderer_parts.h"
#include "terminal/font_glyphs.h"
#include "terminal/line_drawing.h"

namespace keldra::renderer_parts {

namespace {

// Box pieces, blocks and shapes (U+2500 to U+25FF): the glyphs a terminal that
// draws ambiguous-width characters two cells wide breaks the frames with.
bool SentAsAscii(const RenderOptions& options, std::uint8_t code) {
  if (!options.utf8) return true;
  return options.box_glyphs_as_ascii && Utf8OfGlyph(code).box_piece;
}

// The byte the terminal's line drawing draws a box piece with, where the piece
// is not sent in UTF-8 and the terminal has one; 0 otherwise.
char LineDrawingByte(const RenderOptions& options, std::uint8_t code) {
  if (options.line_drawing.switch_by == LineDrawingSwitch::None) return 0;
  const char piece = DecLineDrawingOf(code);
  return piece == 0 ? 0 : options.line_drawing.byte_of[static_cast<unsigned char>(piece)];
}

// A glyph in the line-drawing set is never printed again to move the cursor
// (BridgeGap): the switch around it would cost more than the move.
constexpr int kLineDrawingGlyphLength = kMaxCellBytes;

// Where the console's font lacks the glyph: its near glyph, or its stand-in.
int FontGlyphLength(const RenderOptions& options, std::uint8_t code) {
  switch (options.font.by_code[code]) {
    case FontGlyph::AsItself:
      break;
    case FontGlyph::AsNearGlyph: {
      char near[4];
      return static_cast<int>(NearGlyphUtf8(code, near));
    }
    case FontGlyph::AsAsciiStandIn:
      return 1;
  }
  return Utf8OfGlyph(code).length;
}

}  // namespace

int GlyphLength(const Render& render, std::uint8_t code) {
  if (SentAsAscii(render.options, code)) {
    return LineDrawingByte(render.options, code) != 0 ? kLineDrawingGlyphLength : 1;
  }
  if (render.options.font.known) return FontGlyphLength(render.options, code);
  return Utf8OfGlyph(code).length;
}

namespace {

// A glyph the console's font lacks, sent as its near glyph or stand-in; false
// for one the font has.
bool PutFontStandIn(Render& render, std::uint8_t code) {
  switch (render.options.font.by_code[code]) {
    case FontGlyph::AsItself:
      return false;
    case FontGlyph::AsNearGlyph: {
      char near[4];
      render.out.Put({near, NearGlyphUtf8(code, near)});
      return true;
    }
    case FontGlyph::AsAsciiStandIn:
      render.out.Put(Cp437ToAscii(code));
      return true;
  }
  return false;
}

void EnterLineDrawing(Render& render) {
  TerminalShadow& shadow = render.shadow;
  if (shadow.line_drawing_on) return;
  if (render.options.line_drawing.switch_by == LineDrawingSwitch::DesignateG0) {
    render.out.Put(sequence::kLineDrawingG0On);
  } else {
    if (!shadow.line_drawing_ready) render.out.Put(sequence::kLineDrawingG1Set);
    shadow.line_drawing_ready = true;
    render.out.Put(sequence::kShiftOut);
  }
  shadow.line_drawing_on = true;
}

}  // namespace

void LeaveLineDrawing(Render& render) {
  if (!render.shadow.line_drawing_on) return;
  render.out.Put(render.options.line_drawing.switch_by == LineDrawingSwitch::DesignateG0
                     ? sequence::kLineDrawingG0Off
                     : sequence::kShiftIn);
  render.shadow.line_drawing_on = false;
}

void PutGlyph(Render& render, std::uint8_t code) {
  if (!SentAsAscii(render.options, code)) {
    LeaveLineDrawing(render);
    if (render.options.font.known && PutFontStandIn(render, code)) return;
    render.out.PutGlyph(Utf8OfGlyph(code));
    return;
  }
  if (const char drawn = LineDrawingByte(render.options, code); drawn != 0) {
    EnterLineDrawing(render);
    render.out.Put(drawn);
    return;
  }
  LeaveLineDrawing(render);
  render.out.Put(Cp437ToAscii(code));
}

}  // namespace keldra::renderer_parts
