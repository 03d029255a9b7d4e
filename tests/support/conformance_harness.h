// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Keldra Project Team
// The screen model and the renderer side by side with libvterm, a real terminal
// emulator: whatever is done to the model, rendered and fed to the emulator, must
// show there cell for cell, and nothing the program did not draw may change.
// Shared by the conformance test and the screen fuzzer.
#pragma once

#include <vterm.h>

#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "console/escape_sequences.h"
#include "console/glyphs.h"
#include "console/renderer.h"
#include "console/screen_model.h"

namespace keldra::testing {

// ============================================================================
// The emulated terminal
// ============================================================================

class VirtualTerminal {
 public:
  VirtualTerminal(int columns, int rows, bool utf8) : vt_(vterm_new(rows, columns)) {
    vterm_set_utf8(vt_, utf8 ? 1 : 0);
    screen_ = vterm_obtain_screen(vt_);
    state_ = vterm_obtain_state(vt_);
    vterm_screen_reset(screen_, 1);
  }
  ~VirtualTerminal() { vterm_free(vt_); }
  VirtualTerminal(const VirtualTerminal&) = delete;
  VirtualTerminal& operator=(const VirtualTerminal&) = delete;

  void Feed(std::string_view bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }

  VTermScreenCell CellAt(int column, int row) const {
    VTermScreenCell cell;
    vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell);
    return cell;
  }
  // An erased cell holds no character; it shows as a blank.
  char32_t GlyphAt(int column, int row) const {
    const VTermScreenCell cell = CellAt(column, row);
    return cell.chars[0] == 0 ? U' ' : static_cast<char32_t>(cell.chars[0]);
  }
  int CursorColumn() const { return Cursor().col + 1; }
  int CursorRow() const { return Cursor().row + 1; }

 private:
  VTermPos Cursor() const {
    VTermPos position;
    vterm_state_get_cursorpos(state_, &position);
    return position;
  }

  VTerm* vt_;
  VTermScreen* screen_;
  VTermState* state_;
};

// ============================================================================
// What a model cell must look like on the terminal
// ============================================================================

// The ANSI colour of each PC colour, by name.
enum AnsiColour { kBlack, kRed, kGreen, kYellow, kBlue, kMagenta, kCyan, kWhite, kBright };
inline constexpr int kAnsiOfPc[16] = {
    kBlack,
    kBlue,
    kGreen,
    kCyan,
    kRed,
    kMagenta,
    kYellow,
    kWhite,
    kBright + kBlack,
    kBright + kBlue,
    kBright + kGreen,
    kBright + kCyan,
    kBright + kRed,
    kBright + kMagenta,
    kBright + kYellow,
    kBright + kWhite,
};

// The VGA text-mode colours as 0xRRGGBB.
inline constexpr std::uint32_t kVga[16] = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

inline std::string DescribeColour(const VTermColor& colour, bool foreground) {
  std::ostringstream text;
  if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&colour) : VTERM_COLOR_IS_DEFAULT_BG(&colour)) {
    text << "default";
  } else if (VTERM_COLOR_IS_INDEXED(&colour)) {
    text << "index " << int{colour.indexed.idx};
  } else {
    text << "rgb " << std::hex
         << ((colour.rgb.red << 16) | (colour.rgb.green << 8) | colour.rgb.blue);
  }
  return text.str();
}

inline bool ColourMatches(const VTermColor& shown, Colour colour, bool foreground, ColourMode mode) {
  const bool is_default =
      foreground ? VTERM_COLOR_IS_DEFAULT_FG(&shown) : VTERM_COLOR_IS_DEFAULT_BG(&shown);
  if (mode == ColourMode::None || colour == kDefaultColour) return is_default;
  if (is_default) return false;
  if (mode == ColourMode::Ansi16) {
    return VTERM_COLOR_IS_INDEXED(&shown) && shown.indexed.idx == kAnsiOfPc[colour];
  }
  const std::uint32_t rgb = (shown.rgb.red << 16) | (shown.rgb.green << 8) | shown.rgb.blue;
  return VTERM_COLOR_IS_RGB(&shown) && rgb == kVga[colour];
}

inline char32_t ExpectedGlyph(std::uint8_t code, bool utf8) {
  return utf8 ? Cp437ToUnicode(code) : static_cast<char32_t>(Cp437ToAscii(code));
}

// ============================================================================
// The harness: model, shadow, renderer and terminal side by side
// ============================================================================

struct Mode {
  const char* name;
  ColourMode colours;
  bool utf8;
};

class ConformanceHarness {
 public:
  ConformanceHarness(int columns, int rows, const Mode& mode)
      : columns_(columns), rows_(rows), terminal_(columns, rows, mode.utf8) {
    options_.colour_mode = mode.colours;
    options_.utf8 = mode.utf8;
  }

  // The screen the program takes over: a shell's output, then the program's
  // first byte, auto-wrap off. In colour modes the shell leaves bold red on,
  // which the renderer's first colour change must reset.
  void TakeOver() {
    terminal_.Feed("$ ls\r\n\x1b[1;34mdocs\x1b[0m  notes.txt  quendar.txt\r\n$ ./keldra\r\n");
    if (options_.colour_mode != ColourMode::None) terminal_.Feed("\x1b[1;31m");
    terminal_.Feed(sequence::kAutoWrapOff);
    for (int row = 1; row <= rows_; ++row) {
      std::u32string line;
      for (int column = 1; column <= columns_; ++column) line += terminal_.GlyphAt(column, row);
      background_.push_back(line);
    }
    ResetModel(*model_, columns_, rows_, terminal_.CursorColumn(), terminal_.CursorRow());
    ResetShadow(*shadow_, columns_, rows_);
  }

  ScreenModel& model() { return *model_; }

  void Write(std::string_view text) {
    for (char c : text) ModelWrite(*model_, static_cast<std::uint8_t>(c));
  }

  // Renders what changed, feeds it to the terminal and returns the bytes.
  std::string Render(bool place_cursor, std::size_t capacity = kRenderBufferSize) {
    FollowScrolls();
    const std::size_t length =
        RenderChanges(*model_, *shadow_, options_, place_cursor, output_.data(), capacity);
    return Show(length);
  }
  std::string Repaint(std::size_t capacity = kRenderBufferSize) {
    for (std::u32string& line : background_) line.assign(columns_, U' ');
    const std::size_t length = RenderRepaint(*model_, *shadow_, options_, output_.data(), capacity);
    return Show(length);
  }

  // Every difference between the model and the terminal, as text; empty when none.
  std::string Differences(bool check_cursor) const {
    std::ostringstream found;
    for (int row = 1; row <= rows_; ++row) {
      for (int column = 1; column <= columns_; ++column) {
        CheckCell(column, row, found);
        if (found.tellp() > 2000) return found.str();
      }
    }
    if (check_cursor && (terminal_.CursorColumn() != model_->cursor_column ||
                         terminal_.CursorRow() != model_->cursor_row)) {
      found << "cursor at (" << terminal_.CursorColumn() << "," << terminal_.CursorRow()
            << "), model at (" << model_->cursor_column << "," << model_->cursor_row << ")\n";
    }
    return found.str();
  }

  std::string Screen() const {
    std::string text;
    for (int row = 1; row <= rows_; ++row) {
      for (int column = 1; column <= columns_; ++column) {
        const char32_t glyph = terminal_.GlyphAt(column, row);
        text += glyph < 0x80 ? static_cast<char>(glyph) : '*';
      }
      text += '\n';
    }
    return text;
  }

 private:
  // The renderer replays the model's scrolls on the terminal, so what the
  // program never drew moves up with them.
  void FollowScrolls() {
    const int scrolls = model_->pending_scrolls < rows_ ? model_->pending_scrolls : rows_;
    background_.erase(background_.begin(), background_.begin() + scrolls);
    while (static_cast<int>(background_.size()) < rows_) {
      background_.emplace_back(columns_, U' ');
    }
  }

  std::string Show(std::size_t length) {
    const std::string bytes(output_.data(), length);
    terminal_.Feed(bytes);
    return bytes;
  }

  void CheckCell(int column, int row, std::ostringstream& found) const {
    const Cell& cell = model_->At(column, row);
    const char32_t glyph = terminal_.GlyphAt(column, row);
    if (!cell.known) {
      if (glyph != background_[row - 1][column - 1]) {
        found << "(" << column << "," << row << ") not drawn by the program but changed to U+"
              << std::hex << static_cast<std::uint32_t>(glyph) << std::dec << "\n";
      }
      return;
    }
    const char32_t wanted = ExpectedGlyph(cell.glyph, options_.utf8);
    const VTermScreenCell shown = terminal_.CellAt(column, row);
    const ColourMode mode = options_.colour_mode;
    if (glyph != wanted || !ColourMatches(shown.fg, cell.ink, true, mode) ||
        !ColourMatches(shown.bg, cell.paper, false, mode) || shown.attrs.bold) {
      found << "(" << column << "," << row << ") shows U+" << std::hex
            << static_cast<std::uint32_t>(glyph) << " ink " << DescribeColour(shown.fg, true)
            << " paper " << DescribeColour(shown.bg, false) << (shown.attrs.bold ? " bold" : "")
            << "; model U+" << static_cast<std::uint32_t>(wanted) << std::dec << " ink "
            << int{cell.ink} << " paper " << int{cell.paper} << "\n";
    }
  }

  int columns_;
  int rows_;
  RenderOptions options_;
  VirtualTerminal terminal_;
  std::vector<std::u32string> background_;
  std::unique_ptr<ScreenModel> model_ = std::make_unique<ScreenModel>();
  std::unique_ptr<TerminalShadow> shadow_ = std::make_unique<TerminalShadow>();
  std::vector<char> output_ = std::vector<char>(kRenderBufferSize);
};

// No byte of the program's text reaches the terminal as a control: the only
// control bytes are ESC starting a CSI, BEL and the LF of a scroll.
inline std::string ControlByteProblem(std::string_view bytes, bool utf8) {
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto byte = static_cast<unsigned char>(bytes[i]);
    if (byte == 0x1B && (i + 1 == bytes.size() || bytes[i + 1] != '[')) {
      return "ESC not starting a CSI at " + std::to_string(i);
    }
    if (byte < 0x20 && byte != 0x1B && byte != '\a' && byte != '\n') {
      return "raw control byte " + std::to_string(byte) + " at " + std::to_string(i);
    }
    if (byte == 0x7F) return "DEL at " + std::to_string(i);
    if (!utf8 && byte >= 0x80) return "8-bit byte in ASCII output at " + std::to_string(i);
  }
  return {};
}

}  // namespace keldra::testing
