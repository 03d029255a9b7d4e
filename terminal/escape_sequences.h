// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Keldra Project Team
// Every escape sequence the program sends, named once, with what it does.
//
// A fixed ECMA-48 / DEC VT subset that xterm, tmux, the Linux console, rxvt and
// libvterm all understand. Terminfo is asked only whether the terminal has 256
// colours and fills erased cells with the current paper (terminal/terminfo.h).
#pragma once

namespace keldra::sequence {

inline constexpr char kCsi[] = "\x1b[";  // Control Sequence Introducer
// Cursor Position: CSI row ; column H (both parameters omitted for 1;1).
inline constexpr char kCursorPositionFinal = 'H';
// Select Graphic Rendition: CSI parameters m.
inline constexpr char kGraphicRenditionFinal = 'm';
inline constexpr char kResetAttributes[] = "\x1b[0m";  // SGR 0: default colours, no attributes
inline constexpr int kResetParameter = 0;              // SGR 0 among other parameters
inline constexpr int kNormalIntensityParameter = 22;   // SGR 22: neither bold nor faint
inline constexpr char kParameterSeparator = ';';
inline constexpr int kInkBase = 30;                  // SGR 30-37: ink
inline constexpr int kBrightInkBase = 90;            // SGR 90-97: bright ink
inline constexpr int kPaperBase = 40;                // SGR 40-47: paper
inline constexpr int kDefaultInk = 39;               // SGR 39: terminal's own ink
inline constexpr int kDefaultPaper = 49;             // SGR 49: terminal's own paper
inline constexpr char kTrueColourInk[] = "38;2;";    // SGR 38;2;r;g;b
inline constexpr char kTrueColourPaper[] = "48;2;";  // SGR 48;2;r;g;b
inline constexpr char kIndexedInk[] = "38;5;";       // SGR 38;5;n: ink n of the 256-colour set
inline constexpr char kIndexedPaper[] = "48;5;";     // SGR 48;5;n: paper n of the 256-colour set
inline constexpr char kEraseScreen[] = "\x1b[2J";    // ED 2: erase the whole screen
inline constexpr char kEraseLineTail[] = "\x1b[K";   // EL 0: erase from the cursor to the row's end
inline constexpr char kCursorHome[] = "\x1b[H";      // CUP with no parameters: row 1, column 1
inline constexpr char kCarriageReturn = '\r';        // CR: to column 1 of the cursor's row
// Cursor Horizontal Absolute: CSI column G, on the cursor's row.
inline constexpr char kCursorColumnFinal = 'G';
// Cursor Forward: CSI n C, n columns right (n omitted for 1), never past the last.
inline constexpr char kCursorForwardFinal = 'C';
// Vertical Position Absolute: CSI row d, in the cursor's column.
inline constexpr char kCursorRowFinal = 'd';
// Erase Characters: CSI n X blanks n cells from the cursor on; the cursor stays.
inline constexpr char kEraseCharactersFinal = 'X';
inline constexpr char kBell = '\a';      // BEL: beep
inline constexpr char kLineFeed = '\n';  // LF on the last row scrolls up one row

inline constexpr char kAutoWrapOff[] = "\x1b[?7l";     // DECAWM reset: no wrap at the last column
inline constexpr char kAutoWrapOn[] = "\x1b[?7h";      // DECAWM set: the terminal's default
inline constexpr char kCursorVisible[] = "\x1b[?25h";  // DECTCEM set: show the cursor
inline constexpr char kQueryCursor[] = "\x1b[6n";  // DSR 6: report the cursor as CSI row ; column R
// XTVERSION: report the terminal's name and version as DCS > | text ST (xterm
// answers "XTerm(379)"); a terminal that does not know it ignores it.
inline constexpr char kQueryTerminalVersion[] = "\x1b[>0q";
// DA1: report the device attributes as CSI ? ... c. Every VT-class terminal answers.
inline constexpr char kQueryDeviceAttributes[] = "\x1b[c";
inline constexpr char kSaveCursor[] = "\x1b" "7";     // DECSC: remember the cursor (and pen)
inline constexpr char kRestoreCursor[] = "\x1b" "8";  // DECRC: go back to it
// The glyph whose width the start-up asks about: U+00E9 é, one cell where the
// terminal takes UTF-8, two where it takes each byte for a character of an
// 8-bit set. Neither byte is a C1 control (as 0x90 and 0x9D of the frame's
// ═ and ╝ are), which such a terminal would take for the start of a string
// and swallow what follows.
inline constexpr char kWidthProbeGlyph[] = "\xc3\xa9";

// The terminal's own line drawing, switched the two ways its entry may say.
inline constexpr char kLineDrawingG0On[] = "\x1b(0";   // SCS: G0 is the DEC graphics set
inline constexpr char kLineDrawingG0Off[] = "\x1b(B";  // SCS: G0 is ASCII again
inline constexpr char kLineDrawingG1Set[] = "\x1b)0";  // SCS: G1 is the DEC graphics set
inline constexpr char kShiftOut[] = "\x0e";            // SO: draw from G1
inline constexpr char kShiftIn[] = "\x0f";             // SI: draw from G0 again

}  // namespace keldra::sequence
