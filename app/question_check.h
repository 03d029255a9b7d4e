// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Keldra Project Team
// The check of one question file, as keldra-check runs it.
#pragma once

namespace keldra {

// Checks the question file at `path`, printing the findings, the table of
// choice positions and the summary on standard output. Returns the exit status:
// 0 with no errors (and with --strict no warnings), 1 with some, 2 when the
// file cannot be opened or read (a message on standard error says why).
int CheckQuestionFile(const char* path, bool strict);

}  // namespace keldra
