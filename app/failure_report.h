// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Keldra Project Team
// The failure report's way out: the console restored, the report written, the
// program ended with the code.
#pragma once

#include <source_location>

#include "engine/failure.h"

namespace keldra {

// Ends the program with the failure report. Never returns.
[[noreturn]] void ReportFailure(int code, FailSite site,
                                std::source_location where = std::source_location::current());

}  // namespace keldra
