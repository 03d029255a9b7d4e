// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Keldra Project Team
// The question file's reading rules written out plainly: a whole string taken
// one byte at a time, with no buffer and no file. The program's load, through its
// read buffer, must give the same bank for any bytes at all.
#pragma once

#include <string>
#include <string_view>

namespace keldra::testing {

// The statements a question file holds, written out here too so that the
// reference owes nothing to the code it checks.
inline constexpr int kReferenceStatements = 180;

struct ReferenceBank {
  std::string texts[kReferenceStatements + 1];     // indexed 1 to 180
  int categories[kReferenceStatements + 1] = {};  // 26 where the file had ended
};

ReferenceBank ReadReference(std::string_view bytes);

}  // namespace keldra::testing
