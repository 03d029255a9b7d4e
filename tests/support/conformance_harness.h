// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Keldra Project Team
// The screen model and the renderer side by side with a real terminal emulator
// (libvterm, or xterm.js): whatever is done to the model, rendered and fed to
// the emulator, must show there cell for cell, and nothing the program did not
// draw may change. Shared by the conformance test and the screen fuzzer.
#pragma once

#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "base/code_page_437.h"
#include "render/renderer.h"
#include "render/screen_model.h"
#include "terminal/escape_sequences.h"
#include "tests/support/bold_bright_screen.h"
#include "tests/support/terminal_screen.h"

namespace keldra::testing {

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

// The PC text screen's colour as 0xRRGGBB, as the true-colour mode sends it.
inline std::uint32_t PcRgb(Colour colour) {
  const Rgb& rgb = kPcRgb[colour & 15];
  return static_cast<std::uint32_t>((rgb.red << 16) | (rgb.green << 8) | rgb.blue);
}

inline std::string DescribeColour(const ScreenColour& colour) {
  std::ostringstream text;
  if (colour.kind == ScreenColour::Kind::Default) {
    text << "default";
  } else if (colour.kind == ScreenColour::Kind::Indexed) {
    text << "index " << colour.index;
  } else {
    text << "rgb " << std::hex << colour.rgb;
  }
  return text.str();
}

inline bool ColourMatches(const ScreenColour& shown, Colour colour, ColourMode mode) {
  const bool is_default = shown.kind == ScreenColour::Kind::Default;
  if (mode == ColourMode::None || colour == kDefaultColour) return is_default;
  if (is_default) return false;
  if (mode == ColourMode::Ansi16) {
    return shown.kind == ScreenColour::Kind::Indexed && shown.index == kAnsiOfPc[colour];
  }
  if (mode == ColourMode::Ansi256) {
    // One of the 256-colour set's own entries, never a palette colour, nearest
    // to the PC's.
    return shown.kind == ScreenColour::Kind::Indexed && shown.index >= 16 &&
           PcColourOf(shown) == (colour & 15);
  }
  return shown.kind == ScreenColour::Kind::Rgb && shown.rgb == PcRgb(colour);
}

// The ink a cell shows: on a terminal that makes bright from bold the dark
// eight turn bright where the cell is bold, and the terminal's own ink must not
// be bold (it would show as a bright white).
inline bool InkMatches(const ScreenCell& shown, Colour colour, const RenderOptions& options) {
  if (!options.bright_from_bold) return ColourMatches(shown.ink, colour, options.colour_mode);
  if (colour == kDefaultColour || shown.ink.kind != ScreenColour::Kind::Indexed) {
    return !shown.bold && ColourMatches(shown.ink, colour, options.colour_mode);
  }
  const int index =
      shown.bold && shown.ink.index < kBright ? shown.ink.index + kBright : shown.ink.index;
  return index == kAnsiOfPc[colour];
}

inline char32_t ExpectedGlyph(std::uint8_t code, bool utf8) {
  return utf8 ? Cp437ToUnicode(code) : static_cast<char32_t>(Cp437ToAscii(code));
}

// What the terminal shows in one cell against the model: a known cell with its
// glyph and colours, an unknown one still as the screen was before the program.
inline void CheckShownCell(const ScreenModel& model, const TerminalScreen& terminal,
                           const std::vector<std::u32string>& background,
                           const RenderOptions& options, int column, int row,
                           std::ostringstream& found) {
  const Cell cell = model.At(column, row);
  const ScreenCell shown = terminal.CellAt(column, row);
  const char32_t glyph = shown.glyph;
  if (!cell.known) {
    if (glyph != background[row - 1][column - 1]) {
      found << "(" << column << "," << row << ") not drawn by the program but changed to U+"
            << std::hex << static_cast<std::uint32_t>(glyph) << std::dec << "\n";
    }
    return;
  }
  const char32_t wanted = ExpectedGlyph(cell.glyph, options.utf8);
  const ColourMode mode = options.colour_mode;
  // A blank shows no ink, and terminals differ in the ink they keep for an
  // erased cell (libvterm the one in force, xterm.js its default).
  const bool ink_shows = wanted != U' ';
  // Bold is the bright inks' on a terminal that makes them from it, and shows
  // nothing on a blank there; anywhere else it is a fault.
  if (glyph != wanted || (ink_shows && !InkMatches(shown, cell.ink, options)) ||
      !ColourMatches(shown.paper, cell.paper, mode) || (shown.bold && !options.bright_from_bold)) {
    found << "(" << column << "," << row << ") shows U+" << std::hex
          << static_cast<std::uint32_t>(glyph) << " ink " << DescribeColour(shown.ink) << " paper "
          << DescribeColour(shown.paper) << (shown.bold ? " bold" : "") << "; model U+"
          << static_cast<std::uint32_t>(wanted) << std::dec << " ink " << int{cell.ink} << " paper "
          << int{cell.paper} << "\n";
  }
}

// ============================================================================
// The harness: model, shadow, renderer and terminal side by side
// ============================================================================

struct Mode {
  const char* name;
  ColourMode colours;
  bool utf8;
  bool bce = false;  // the renderer may erase in any paper; libvterm fills erased cells with it
  // The terminal makes bright inks from bold, as the Linux console does: the
  // bytes are played as it reads them (tests/support/bold_bright_screen.h).
  bool bright_from_bold = false;
};

class ConformanceHarness {
 public:
  ConformanceHarness(int columns, int rows, const Mode& mode,
                     Emulator emulator = Emulator::Libvterm)
      : columns_(columns),
        rows_(rows),
        terminal_(testing::MakeTerminalScreen(emulator, columns, rows, mode.utf8)) {
    options_.colour_mode = mode.colours;
    options_.utf8 = mode.utf8;
    options_.erase_in_paper = mode.bce;
    options_.bright_from_bold = mode.bright_from_bold;
  }

  // The screen the program takes over: a shell's output, then the program's
  // first byte, auto-wrap off. In colour modes the shell leaves bold red on,
  // which the renderer's first colour change must reset.
  void TakeOver() {
    terminal_->Feed("$ ls\r\n\x1b[1;34mdocs\x1b[0m  notes.txt  quendar.txt\r\n$ ./keldra\r\n");
    if (options_.colour_mode != ColourMode::None) terminal_->Feed("\x1b[1;31m");
    terminal_->Feed(sequence::kAutoWrapOff);
    for (int row = 1; row <= rows_; ++row) {
      std::u32string line;
      for (int column = 1; column <= columns_; ++column) line += GlyphAt(column, row);
      background_.push_back(line);
    }
    const auto [cursor_column, cursor_row] = terminal_->Cursor();
    ResetModel(*model_, columns_, rows_, cursor_column, cursor_row);
    ResetShadow(*shadow_, columns_, rows_);
  }

  // The same harness for another run, as if new: the terminal aborts whatever
  // sequence it was in (CAN) and is reset in full (RIS), then taken over again.
  // The model, shadow and buffers are kept, which spares a fuzzer allocating
  // and clearing their megabyte for every input.
  void Restart() {
    terminal_->Feed(
        "\x18\x1b"
        "c");
    background_.clear();
    TakeOver();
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
    const auto [cursor_column, cursor_row] = terminal_->Cursor();
    if (check_cursor &&
        (cursor_column != model_->cursor_column || cursor_row != model_->cursor_row)) {
      found << "cursor at (" << cursor_column << "," << cursor_row << "), model at ("
            << model_->cursor_column << "," << model_->cursor_row << ")\n";
    }
    return found.str();
  }

  std::string Screen() const {
    std::string text;
    for (int row = 1; row <= rows_; ++row) {
      for (int column = 1; column <= columns_; ++column) {
        const char32_t glyph = GlyphAt(column, row);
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

  char32_t GlyphAt(int column, int row) const { return terminal_->CellAt(column, row).glyph; }

  std::string Show(std::size_t length) {
    const std::string bytes(output_.data(), length);
    // A render never cuts a sequence, so each is rewritten whole.
    terminal_->Feed(options_.bright_from_bold ? AsBoldBright(bytes) : bytes);
    return bytes;
  }

  void CheckCell(int column, int row, std::ostringstream& found) const {
    CheckShownCell(*model_, *terminal_, background_, options_, column, row, found);
  }

  int columns_;
  int rows_;
  RenderOptions options_;
  std::unique_ptr<testing::TerminalScreen> terminal_;
  std::vector<std::u32string> background_;
  std::unique_ptr<ScreenModel> model_ = std::make_unique<ScreenModel>();
  std::unique_ptr<TerminalShadow> shadow_ = std::make_unique<TerminalShadow>();
  std::vector<char> output_ = std::vector<char>(kRenderBufferSize);
};

// No byte of the program's text reaches the terminal as a control: the only
// control bytes are ESC starting a CSI, BEL, LF (a scroll, or a move down) and
// CR (a move to column 1). A CR or LF of the text would also move the cursor
// where the screen comparison sees it.
inline std::string ControlByteProblem(std::string_view bytes, bool utf8) {
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto byte = static_cast<unsigned char>(bytes[i]);
    if (byte == 0x1B && (i + 1 == bytes.size() || bytes[i + 1] != '[')) {
      return "ESC not starting a CSI at " + std::to_string(i);
    }
    if (byte < 0x20 && byte != 0x1B && byte != '\a' && byte != '\n' && byte != '\r') {
      return "raw control byte " + std::to_string(byte) + " at " + std::to_string(i);
    }
    if (byte == 0x7F) return "DEL at " + std::to_string(i);
    if (!utf8 && byte >= 0x80) return "8-bit byte in ASCII output at " + std::to_string(i);
  }
  return {};
}

// The number of SGR sequences in the bytes: CSI, parameters, final 'm'.
inline int CountGraphicRenditions(std::string_view bytes) {
  int count = 0;
  for (std::size_t at = bytes.find(sequence::kCsi); at != std::string_view::npos;
       at = bytes.find(sequence::kCsi, at + 1)) {
    std::size_t end = at + 2;
    while (end < bytes.size() && (bytes[end] == ';' || (bytes[end] >= '0' && bytes[end] <= '9'))) {
      ++end;
    }
    if (end < bytes.size() && bytes[end] == sequence::kGraphicRenditionFinal) ++count;
  }
  return count;
}

}  // namespace keldra::testing
