// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Keldra Project Team
#include "engine/program_state.h"

namespace keldra {

ProgramState State;

}  // namespace keldra
