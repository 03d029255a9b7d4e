// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Keldra Project Team
// The title screen with its credit line, and the three help pages.
#pragma once

#include <cstdint>

#include "engine/program_state.h"

namespace keldra {

// The credit text, one word per character, each combined with CreditMask.
extern const std::uint16_t CreditWords[kCreditLength + 1];  // indexed 1 to 23
extern const std::uint8_t CreditMask;

// A table of credit words in the layout of CreditWords, slot 0 unused.
using CreditWordTable = std::uint16_t[kCreditLength + 1];

// Unscrambles CreditWords into State.credit_chars and appends them to
// State.credit_line, which keeps at most 23 characters.
void BuildCredit();

// BuildCredit on any table and mask: only the low byte of each word counts.
void BuildCreditFrom(const CreditWordTable& words, std::uint8_t mask);

// Clears the screen and draws the title block and the credit line; leaves the
// cursor at column 1 of row 9 in BodyInk.
void DrawTitle();

inline constexpr int kHelpPageCount = 3;

// Help page `page` (1 to 3) under a fresh title screen, without its Enter prompt.
void DrawHelpPage(int page);

// The three help pages, each closed with Enter.
void ShowHelpPages();

}  // namespace keldra
