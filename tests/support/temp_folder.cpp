// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Keldra Project Team
#include "tests/support/temp_folder.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <system_error>
#include <vector>

namespace keldra::testing {

TempFolder::TempFolder(const std::string& purpose) {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/keldra-" +
                        purpose + "-XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  if (mkdtemp(name.data()) == nullptr) std::abort();  // no test can run without it
  path_ = name.data();
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(path_, ignored);
}

CurrentTempFolder::CurrentTempFolder(const std::string& purpose)
    : folder_(purpose), previous_(open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
  if (previous_ < 0 || chdir(folder_.Name().c_str()) != 0) std::abort();
}

CurrentTempFolder::~CurrentTempFolder() {
  if (fchdir(previous_) != 0) std::abort();  // later tests would run in a removed folder
  close(previous_);
}

}  // namespace keldra::testing
