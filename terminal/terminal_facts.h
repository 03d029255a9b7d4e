// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Keldra Project Team
// The terminal layer's pure decisions, each a function of the facts it is
// given: whether TERM names a terminal that can be drawn on, whether the
// locale's name says UTF-8, what a byte the cooked mode queued was typed as, and
// the wording of the line that asks for a larger window. Beside them in
// terminal_caps.h: every decision taken from what is known of the terminal.
#pragma once

#include <cstddef>
#include <cstdint>

#include "terminal/terminal.h"

namespace keldra {

// True for a TERM (null when unset) that names a terminal able to place its
// cursor: set, not empty, and not "dumb".
bool TerminalTypeUsable(const char* terminal_type);

// True when the user's locale names UTF-8 as its character set: the first of
// LC_ALL, LC_CTYPE and LANG that is set and not empty decides, as for
// setlocale, and a name whose codeset reads UTF-8 (in any case, with or without
// the hyphen) counts as UTF-8. Decided from the names alone: an installed
// locale is not needed, and none is loaded.
bool LocaleNamesUtf8(const char* lc_all, const char* lc_ctype, const char* lang);

// What the user typed, from a byte that the terminal's cooked mode (input
// flags `input_flags`) queued before the program took the terminal: under
// ICRNL an Enter was queued as LF and is CR again.
std::uint8_t UncookTypedByte(std::uint8_t byte, unsigned input_flags);

// The one line that says the window is too small: what is needed, what the
// window is, and how to leave. Shortened to stay narrower than the window, so
// that it never reaches the last column. Returns its length (no terminator).
std::size_t ComposeSmallWindowLine(WindowSize size, char* out, std::size_t capacity);

}  // namespace keldra
