// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Keldra Project Team
// The report file: the report's lines saved where the person asked at start-up.
#pragma once

#include <cstddef>
#include <string_view>

#include "engine/program_state.h"

namespace keldra {

// Writes the 18 report lines to State.report_file_name, or to standard output
// when the name is empty. Ends the program with the failure report on any error.
void SaveReport();

// The report file's name as typed (code page 437, at most 12 characters) spelt
// for the file system: ASCII and control codes byte for byte, every other code
// as the UTF-8 of the character it was typed as.
inline constexpr std::size_t kReportFilePathCapacity = kReportFileNameLength * 4 + 1;
void SpellReportFileName(std::string_view name, char (&path)[kReportFilePathCapacity]);

// Whether a file created at `path`, which does not exist, would be found by the
// question file's lookup before the question file itself (in the folder it was
// loaded from, State.question_file).
bool WouldShadowQuestionFile(const char* path);

// For tests: `after_emptied` is called with the report file's descriptor once it
// is open, locked and emptied, before the report is written into it; nullptr
// for none (the program sets none).
void SetReportFileSeam(void (*after_emptied)(int fd));
// For tests: closes the report file in place of close(2), so that a test can
// give what a close interrupted by a signal gives; nullptr for close(2).
void SetReportCloseSeam(int (*close_report)(int fd));
// For tests: called when the saving starts to wait for the report file (a FIFO
// without reader, another program's lock, no room); nullptr for none.
void SetReportWaitSeam(void (*waiting)());

}  // namespace keldra
