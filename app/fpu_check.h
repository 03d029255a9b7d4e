// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Keldra Project Team
// The floating-point unit check of the keldra program.
#pragma once

namespace keldra {

// True when the machine has a floating-point unit. An environment variable named
// "87" decides instead when it is set: a value beginning with Y or y means present,
// any other value absent.
bool HasFloatingPointUnit();

}  // namespace keldra
