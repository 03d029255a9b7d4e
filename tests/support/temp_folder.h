// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Keldra Project Team
// A fresh folder for one test, under $TMPDIR (the test build points it at its
// own scratch folder) or /tmp, removed with all it holds when the test ends.
#pragma once

#include <filesystem>
#include <string>

namespace keldra::testing {

class TempFolder {
 public:
  // The folder's name starts with "keldra-" and `purpose`.
  explicit TempFolder(const std::string& purpose);
  // Gives the folder its write bits back (a test may take them) and removes it.
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  std::string Name() const { return path_.string(); }

 private:
  std::filesystem::path path_;
};

// A TempFolder that is the current folder while it lives; the folder the
// process was in before comes back when it goes.
class CurrentTempFolder {
 public:
  explicit CurrentTempFolder(const std::string& purpose);
  ~CurrentTempFolder();
  CurrentTempFolder(const CurrentTempFolder&) = delete;
  CurrentTempFolder& operator=(const CurrentTempFolder&) = delete;

  const std::filesystem::path& Path() const { return folder_.Path(); }
  std::string Name() const { return folder_.Name(); }

 private:
  TempFolder folder_;
  int previous_ = -1;  // the previous current folder, open
};

}  // namespace keldra::testing
