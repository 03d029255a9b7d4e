// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Keldra Project Team
#include "screens/closing.h"

#include "console/console.h"
#include "console/prompts.h"
#include "engine/program_state.h"
#include "screens/scheme.h"

namespace keldra {

void DrawAnotherPerson() {
  ClearScreen();
  DrawAccentFrame(14, 10, 62, 14);
  Ink(Slot::HighlightInk);
  PlaceCursor(18, 12);
  WriteText("Another person wants to test it? [Y/n]");
  Ink(Slot::PlainInk);
}

bool AskAnotherPerson() {
  DrawAnotherPerson();
  return AskYesNo();
}

}  // namespace keldra
