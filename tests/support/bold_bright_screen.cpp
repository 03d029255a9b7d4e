// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Keldra Project Team
#include "tests/support/bold_bright_screen.h"

#include <vector>

namespace keldra::testing {

namespace {

// Rewrites the SGR sequences in a byte stream so that a bright ink arrives as bold plus a dark
// ink, then reads back the colours such a terminal would show. Feed passes its bytes through
// AsBoldBright to a libvterm screen, and ShownInk turns the bold flag of a cell into brightness
// again.
bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// One SGR's parameters, rewritten: "94;40" becomes "1;34;40".
std::string RewriteParameters(std::string_view parameters) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  // Running one step past the end closes the last field, so an empty parameter list gives one
  // empty field and "ESC[m" comes out unchanged.
  for (std::size_t at = 0; at <= parameters.size(); ++at) {
    if (at == parameters.size() || parameters[at] == ';') {
      fields.emplace_back(parameters.substr(start, at - start));
      start = at + 1;
    }
  }
  std::string out;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    std::string field = fields[i];
    if (field == "38" || field == "48") {
      // 38;5;n and 38;2;r;g;b: the colour's own numbers are not SGRs.
      const std::size_t skip = i + 1 < fields.size() && fields[i + 1] == "2" ? 4 : 2;
      for (std::size_t k = 0; k <= skip && i < fields.size(); ++k, ++i) {
        if (!out.empty()) out += ';';
        out += fields[i];
      }
      // The copying loop has already moved past the colour, and the outer loop's own increment
      // would skip a field.
      --i;
      continue;
    }
    if (field.size() == 2 && field[0] == '9' && field[1] >= '0' && field[1] <= '7') {
      field = "1;3" + field.substr(1);
    }
    // Testing i as well keeps an empty first field: ";94" becomes ";1;34".
    if (!out.empty() || i > 0) out += ';';
    out += field;
  }
  return out;
}

}  // namespace

std::string AsBoldBright(std::string_view bytes) {
  std::string out;
  std::size_t at = 0;
  while (at < bytes.size()) {
    if (bytes[at] == '\x1b' && at + 1 < bytes.size() && bytes[at + 1] == '[') {
      std::size_t end = at + 2;
      while (end < bytes.size() && (IsDigit(bytes[end]) || bytes[end] == ';')) ++end;
      if (end < bytes.size() && bytes[end] == 'm') {
        out += "\x1b[";
        out += RewriteParameters(bytes.substr(at + 2, end - at - 2));
        out += 'm';
        at = end + 1;
        continue;
      }
    }
    // Sequences with another final byte, and unfinished ones, pass through here byte by byte.
    out += bytes[at++];
  }
  return out;
}

BoldBrightScreen::BoldBrightScreen(int columns, int rows)
    : screen_(MakeTerminalScreen(Emulator::Libvterm, columns, rows)) {}

void BoldBrightScreen::Feed(std::string_view bytes) {
  screen_->Feed(AsBoldBright(bytes));
}

int BoldBrightScreen::ShownInk(int column, int row) const {
  const ScreenCell cell = screen_->CellAt(column, row);
  const int ink = PcColourOf(cell.ink);
  if (!cell.bold) return ink;
  // Bold makes the dark eight bright; the terminal's own ink too, as white.
  return ink < 0 ? 15 : (ink | 8);
}

int BoldBrightScreen::ShownPaper(int column, int row) const {
  // Bold brightens the ink alone, so the paper ignores it.
  return PcColourOf(screen_->CellAt(column, row).paper);
}

}  // namespace keldra::testing
