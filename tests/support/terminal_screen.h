// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Keldra Project Team
// TerminalScreen: a real terminal emulator as the tests read it. Bytes go in as
// a program writes them; cells (character, ink, paper), the cursor and the
// emulator's replies to queries come out. Two emulators stand behind it:
// libvterm, linked in, and xterm.js's headless build, run by node as a child
// process (tests/support/xterm_screen.js).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace keldra::testing {

enum class Emulator : std::uint8_t { Libvterm, XtermJs };

const char* EmulatorName(Emulator emulator);

// A colour as the emulator holds it: its own default, an index into its
// palette, or an RGB value (0xRRGGBB).
struct ScreenColour {
  enum class Kind : std::uint8_t { Default, Indexed, Rgb };
  Kind kind = Kind::Default;
  int index = 0;
  std::uint32_t rgb = 0;
  bool operator==(const ScreenColour&) const = default;
};

// An 8-bit RGB colour as the emulator shows it.
struct Rgb {
  int red = 0;
  int green = 0;
  int blue = 0;
  bool operator==(const Rgb&) const = default;
};

// PC colour numbers as read back from the emulator; -1 is the terminal's default colour.
struct CellColours {
  int ink = -1;
  int paper = -1;
  bool operator==(const CellColours&) const = default;
};

// The PC text screen's own RGB values, colour numbers 0 to 15: what the
// true-colour mode sends.
extern const std::array<Rgb, 16> kPcRgb;

// xterm's default 16-colour palette, in ANSI order: what the sixteen colour
// names show as in the emulators the tests read.
extern const std::array<Rgb, 16> kXtermPalette;

// The PC colour number an emulator's colour stands for: an ANSI index in the
// PC's order, any other colour the nearest of kPcRgb; -1 for the default.
int PcColourOf(const ScreenColour& colour);

// The RGB value of a palette index from 16 to 255 in xterm's 256-colour set
// (the 6x6x6 cube, then 24 greys), the set both emulators use.
std::uint32_t Xterm256Rgb(int index);

struct ScreenCell {
  char32_t glyph = U' ';  // an erased cell reads as a blank
  ScreenColour ink;
  ScreenColour paper;
  bool bold = false;
  bool reverse = false;
};

class TerminalScreen {
 public:
  virtual ~TerminalScreen() = default;

  // What the terminal sends back to the program (the cursor position report).
  using ReplyHandler = std::function<void(std::string_view)>;
  void OnReply(ReplyHandler handler) { reply_ = std::move(handler); }

  // Bytes as a program writes them. Any reply they ask for has gone to the
  // handler when this returns.
  virtual void Feed(std::string_view bytes) = 0;
  virtual void Resize(int columns, int rows) = 0;
  // Columns and rows counted from 1.
  virtual ScreenCell CellAt(int column, int row) const = 0;
  virtual std::pair<int, int> Cursor() const = 0;
  virtual bool CursorVisible() const = 0;

 protected:
  void Reply(std::string_view bytes) const {
    if (reply_) reply_(bytes);
  }

 private:
  ReplyHandler reply_;
};

// A new emulated terminal of the given size. `utf8` false makes libvterm take
// bytes as 8-bit characters; xterm.js always decodes UTF-8. Aborts the test
// program when xterm.js was asked for and cannot run: check XtermJsMissing first.
std::unique_ptr<TerminalScreen> MakeTerminalScreen(Emulator emulator, int columns, int rows,
                                                   bool utf8 = true);

// Why xterm.js cannot run here (no node, or the npm package not installed by
// scripts/install-deps), or "" when it can. Found out once per process.
const std::string& XtermJsMissing();

// True under CI (CI=true), where a test whose emulator is missing fails
// instead of being skipped.
bool UnderCi();

}  // namespace keldra::testing

// Leaves the calling test (or its SetUp) when the emulator cannot run here,
// `why` saying what is missing: skipped, or failed under CI.
#define KELDRA_LEAVE_WITHOUT_EMULATOR(name, why)                          \
  if (const std::string keldra_missing_ = (why); !keldra_missing_.empty()) { \
    if (::keldra::testing::UnderCi()) {                                    \
      GTEST_FAIL() << name " is missing under CI: " << keldra_missing_;    \
    }                                                                      \
    GTEST_SKIP() << name ": " << keldra_missing_;                          \
  }

#define KELDRA_NEED_XTERM_JS() \
  KELDRA_LEAVE_WITHOUT_EMULATOR("xterm.js", ::keldra::testing::XtermJsMissing())

namespace keldra::testing {

}  // namespace keldra::testing
