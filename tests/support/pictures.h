// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Keldra Project Team
// The kept pictures of screens (tests/screens/, tests/e2e/screens/) and the one
// way to update them.
//
// A test compares what it saw with its picture file. With KELDRA_UPDATE_SCREENS
// set (to anything but empty), a picture that differs, or is missing, is
// rewritten with what was seen, and the comparison fails all the same, naming
// the file: the run that changes a picture never passes, and `git diff` shows
// what changed. The next run passes against the new picture.
#pragma once

#include <string>

#include <gtest/gtest.h>

namespace keldra::testing {

// Whether `seen` is, line for line, the picture in the file at `path`; rewrites
// the file when asked to (see above). The failure names the first lines that
// differ.
::testing::AssertionResult MatchesPicture(const std::string& path, const std::string& seen);

}  // namespace keldra::testing
