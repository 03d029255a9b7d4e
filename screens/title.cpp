// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Keldra Project Team
// The title screen, its scrambled credit line and the three help pages.
#include "screens/title.h"

#include <cstddef>
#include <string_view>

#include "console/console.h"
#include "console/prompts.h"
#include "screens/scheme.h"

namespace keldra {

// ============================================================================
// The credit line
// ============================================================================

// Each word's low byte, combined with the mask, is one character of the credit;
// the high bytes are filler so that the text never stands plainly in the binary.
const std::uint16_t CreditWords[kCreditLength + 1] = {
    0x0000,                                                          // slot 0, unused
    0x3CF3, 0x91CF, 0x06C2, 0xE287, 0x4DEC, 0x78C2, 0xB3CB, 0x1FC3,  //
    0xC5D5, 0x62C6, 0x0A87, 0xD9F7, 0x57D5, 0x8EC8, 0x24CD, 0xF0C2,  //
    0x6BC4, 0x93D3, 0x1587, 0xACF3, 0x48C2, 0xDEC6, 0x71CA,
};
const std::uint8_t CreditMask = 0xA7;

void BuildCreditFrom(const CreditWordTable& words, std::uint8_t mask) {
  for (int i = 1; i <= kCreditLength; ++i) {
    State.credit_chars[i] = static_cast<char>((words[i] ^ mask) & 0xFF);
  }
  // Appending cuts at the line's capacity, so a line that is already full stays
  // as it is.
  for (int i = 1; i <= kCreditLength; ++i) State.credit_line.Append(State.credit_chars[i]);
}

void BuildCredit() {
  BuildCreditFrom(CreditWords, CreditMask);
}

// ============================================================================
// The title screen
// ============================================================================

namespace {

// The rule under the title: as wide as the title, in code page 437 "─".
constexpr char kTitleRule[] =
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4";
static_assert(sizeof kTitleRule - 1 == sizeof "A KELDRA TEST PROGRAM" - 1);

}  // namespace

void DrawTitle() {
  // Cleared in whatever colours are in force, so the start-up paper stays.
  ClearScreen();
  Ink(Slot::HeadingInk);
  PlaceCursor(30, 3);
  WriteText("A KELDRA TEST PROGRAM");
  PlaceCursor(30, 4);
  WriteText(kTitleRule);
  PlaceCursor(30, 5);
  WriteText("    Version  1.10");
  Ink(Slot::AccentInk);
  PlaceCursor(23, 7);
  WriteText("Written By: ");
  WriteText(State.credit_line.View());
  EndLine();
  EndLine();
  Ink(Slot::BodyInk);
}

// ============================================================================
// The help pages
// ============================================================================

namespace {

struct HelpLine {
  std::string_view text;
  bool empty_line_after;
};

// The most lines any page has.
inline constexpr int kHelpPageLines = 9;
// A page starts under the title on row 9 and must leave row 24 to the prompt.
inline constexpr int kHelpFirstRow = 9;
inline constexpr int kHelpLastRow = 23;
// Column 80 is never written, so no line wraps and nothing scrolls.
inline constexpr std::size_t kHelpLineWidth = 78;

struct HelpPage {
  HelpLine lines[kHelpPageLines];
  int line_count;
};

constexpr HelpPage kHelpPages[] = {
    {{
         {"     This program comprises 90 questions, you must answer the questions", true},
         {"in a very quickly manner so as to keep the result to be reliable.", true},
         {"     Each question comprises 2 sentences describing yourself and you choose", true},
         {"the one more suitable by pressing 1 or 2. If NONE is suitable, choose the", true},
         {"better one.", true},
         {"     After answer answering the questions, there is a report of your character", true},
         {"which is based on the number of the type of answers you got, for example,", true},
         {"<I am handsome> this description is classified internally as a category", false},
     },
     8},
    {{
         {"and your answer to this will accumlate to that category, e.g. G, and this", true},
         {"category belongs to a part of your personaltiy, e.g. Leadership.", true},
         {"     Each category (complete listing at the end of the detail report), have", true},
         {"an ideal value of 9 if all sentences in that class are chosen. Therefore,", true},
         {"it is impossible to get 100% in all personalities since you MUST eliminate", true},
         {"1 sentence at each question.", true},
         {"     The ROUGH REPORT only shows you the coarse personality of you but the", true},
         {"DETAIL REPORT shows the distribution of your personality at each category.", false},
     },
     8},
    {{
         {"Since each category and descriptions are in QUENDAR.TXT which can be typed,", true},
         {"The author hopes you can have a HARD copy on that file to know more on your", true},
         {"character.", true},
         {"     Since this is a Bug-Fixed Version, I hope you can give some comments", false},
         {"and recommendations to me, if possible, via E-mail address:-", false},
         {"                            keldra@example.org", false},
         {"or by mail - you can get my mailing address in the registration form.", true},
         {"     That is all folks.... hope you can enjoy the test.", true},
         {"          The Keldra Project - The author.", false},
     },
     9},
};

constexpr bool FitsUnderTheTitle(const HelpPage& page) {
  int rows = 0;
  for (int i = 0; i < page.line_count; ++i) {
    if (page.lines[i].text.size() > kHelpLineWidth) return false;
    rows += page.lines[i].empty_line_after ? 2 : 1;
  }
  return rows <= kHelpLastRow - kHelpFirstRow + 1;
}

static_assert(FitsUnderTheTitle(kHelpPages[0]) && FitsUnderTheTitle(kHelpPages[1]) &&
              FitsUnderTheTitle(kHelpPages[2]));

static_assert(sizeof kHelpPages / sizeof kHelpPages[0] == kHelpPageCount);

}  // namespace

void DrawHelpPage(int page) {
  const HelpPage& help = kHelpPages[page - 1];
  DrawTitle();
  for (int i = 0; i < help.line_count; ++i) {
    WriteText(help.lines[i].text);
    EndLine();
    if (help.lines[i].empty_line_after) EndLine();
  }
}

void ShowHelpPages() {
  for (int page = 1; page <= kHelpPageCount; ++page) {
    DrawHelpPage(page);
    WaitForEnter(State.palette);
  }
}

}  // namespace keldra
