// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Keldra Project Team
#include "console/line_editor.h"

#include "terminal/key_decoder.h"

namespace keldra {

namespace {

using key::kBackspace;
using key::kCtrlA;
using key::kCtrlD;
using key::kCtrlF;
using key::kCtrlS;
using key::kEnter;
using key::kEscape;

void Echo(LineEcho& echo, char c) {
  if (echo.length < kLineEchoCapacity) echo.bytes[echo.length++] = c;
}

// Appends a character at the line's end, remembering it for Ctrl-D and Ctrl-F.
void Type(LineEditor& editor, std::uint8_t c, LineEcho& echo) {
  if (editor.length >= kLineCapacity) return;
  editor.chars[editor.length] = c;
  editor.remembered[editor.length] = c;
  ++editor.length;
  if (editor.length > editor.longest) editor.longest = editor.length;
  Echo(echo, static_cast<char>(c));
}

// Removes the last character; on screen: back, blank over it, back again.
void RubOut(LineEditor& editor, LineEcho& echo) {
  if (editor.length == 0) return;
  --editor.length;
  Echo(echo, '\b');
  Echo(echo, ' ');
  Echo(echo, '\b');
}

// Brings back the character last typed just after the line's end, if there was one.
bool Recall(LineEditor& editor, LineEcho& echo) {
  if (editor.length >= editor.longest) return false;
  Type(editor, editor.remembered[editor.length], echo);
  return true;
}

}  // namespace

bool EditLine(LineEditor& editor, std::uint8_t key, LineEcho& echo) {
  switch (key) {
    case kEnter:
      Echo(echo, '\r');
      Echo(echo, '\n');
      return true;
    case kBackspace:
    case kCtrlS:
      RubOut(editor, echo);
      return false;
    case kEscape:
    case kCtrlA:
      while (editor.length > 0) RubOut(editor, echo);
      return false;
    case kCtrlD:
      Recall(editor, echo);
      return false;
    case kCtrlF:
      while (Recall(editor, echo)) {
      }
      return false;
    default:
      // Every other control code (Ctrl-C, Ctrl-Z, Tab, the 0 of a two-code key) is ignored.
      if (key >= 32) Type(editor, key, echo);
      return false;
  }
}

}  // namespace keldra
