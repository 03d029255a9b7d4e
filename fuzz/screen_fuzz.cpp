// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Keldra Project Team
// The screen model and the renderer under any console operations the input
// spells, their bytes fed into libvterm: after every render the emulated terminal
// must show what the model holds, cell for cell and colour for colour, leave
// what the program never drew alone, and receive no raw control byte.
#include <memory>
#include <string>

#include "fuzz/fuzz_support.h"
#include "render/screen_model.h"
#include "tests/support/conformance_harness.h"

namespace {

using keldra::ColourMode;
using keldra::fuzz::Require;
using keldra::testing::ConformanceHarness;
using keldra::testing::Mode;

// Twelve, so that the seeds written for the first six keep their modes (the
// first byte's remainder) and sizes (its bits 0x10 and 0x20).
constexpr Mode kModes[] = {
    {"Ansi16", ColourMode::Ansi16, true},
    {"TrueColour", ColourMode::TrueColour, true},
    {"NoColour", ColourMode::None, true},
    {"AsciiAnsi16", ColourMode::Ansi16, false},
    {"Ansi16Bce", ColourMode::Ansi16, true, true},
    {"TrueColourBce", ColourMode::TrueColour, true, true},
    // The 256-colour set: xterm-256color (with bce) and its kin.
    {"Ansi256", ColourMode::Ansi256, true},
    {"Ansi256Bce", ColourMode::Ansi256, true, true},
    {"AsciiAnsi256Bce", ColourMode::Ansi256, false, true},
    // Bright inks from bold: the Linux console (with bce), also not in UTF-8
    // mode, and a terminal with no entry.
    {"BrightFromBoldBce", ColourMode::Ansi16, true, true, true},
    {"AsciiBrightFromBoldBce", ColourMode::Ansi16, false, true, true},
    {"BrightFromBold", ColourMode::Ansi16, true, false, true},
};

// The input read as a stream of small numbers.
class Spelling {
 public:
  Spelling(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool More() const { return at_ < size_; }
  int Next() { return at_ < size_ ? data_[at_++] : 0; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

constexpr std::size_t kModeCount = sizeof kModes / sizeof kModes[0];
static_assert(kModeCount == 12);

// One harness per mode and size, made once and restarted for every input: a
// new one per input spent most of the time allocating and clearing.
ConformanceHarness& HarnessFor(std::size_t mode, bool wide, bool tall, int columns, int rows) {
  static std::unique_ptr<ConformanceHarness> harnesses[kModeCount][2][2];
  std::unique_ptr<ConformanceHarness>& harness = harnesses[mode][wide][tall];
  if (harness == nullptr) {
    harness = std::make_unique<ConformanceHarness>(columns, rows, kModes[mode]);
    harness->TakeOver();
  } else {
    harness->Restart();
  }
  return *harness;
}

void Check(ConformanceHarness& harness, const std::string& bytes, bool utf8, bool placed) {
  const std::string control = keldra::testing::ControlByteProblem(bytes, utf8);
  Require(control.empty(), "no raw control byte", control.c_str());
  const std::string differences = harness.Differences(placed);
  Require(differences.empty(), "the terminal shows the model", differences.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Spelling spelling(data, size);
  const int setting = spelling.Next();
  const std::size_t mode_index = static_cast<std::size_t>(setting) % kModeCount;
  const Mode& mode = kModes[mode_index];
  const bool wide = (setting & 0x10) != 0;
  const bool tall = (setting & 0x20) != 0;
  const int columns = wide ? 100 : 80;
  const int rows = tall ? 30 : 25;
  ConformanceHarness& harness = HarnessFor(mode_index, wide, tall, columns, rows);
  keldra::ScreenModel& model = harness.model();
  int operations = 0;
  while (spelling.More() && operations++ < 400) {
    const int pick = spelling.Next();
    switch (pick % 10) {
      case 0:
      case 1: {
        std::string text;
        for (int n = spelling.Next() % 48; n > 0 && spelling.More(); --n) {
          text += static_cast<char>(spelling.Next());
        }
        harness.Write(text);
        break;
      }
      case 2:
        keldra::ModelPlaceCursor(model, spelling.Next() % (columns + 3),
                                 spelling.Next() % (rows + 3));
        break;
      case 3:
        keldra::ModelSetInk(model, static_cast<keldra::Colour>(spelling.Next() % 16));
        break;
      case 4:
        keldra::ModelSetPaper(model, static_cast<keldra::Colour>(spelling.Next()));
        break;
      case 5:
        keldra::ModelClearScreen(model);
        break;
      case 6:
        keldra::ModelClearLineTail(model);
        break;
      case 7:
        harness.Write(std::string(1 + spelling.Next() % 4, '\n'));
        break;
      case 8:
        Check(harness, harness.Repaint(), mode.utf8, true);
        break;
      default: {
        const bool placed = (pick & 0x10) == 0;
        Check(harness, harness.Render(placed), mode.utf8, placed);
        break;
      }
    }
  }
  Check(harness, harness.Render(true), mode.utf8, true);
  return 0;
}
