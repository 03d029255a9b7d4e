// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Keldra Project Team
#include "engine/program_state.h"

#include "console/console.h"

namespace keldra {

ProgramState State;

void Ink(Slot slot) {
  SetForeground(State.palette[slot]);
}

void Paper(Slot slot) {
  SetBackground(State.palette[slot]);
}

}  // namespace keldra
