// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Keldra Project Team
// The one way the screen pictures are updated: a run that finds a picture
// changed fails, whether or not it was asked to rewrite it.
#include "tests/support/pictures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "tests/support/scoped_environment.h"
#include "tests/support/temp_folder.h"

namespace keldra::testing {
namespace {

// Checks how a kept screen picture is compared with the text seen now, and when its file is
// rewritten. Each table row prepares a file, or none, and a value for the update variable, then
// checks both the verdict and what the file holds afterwards. A separate test checks the wording
// of a failure. The tests set the variable themselves, so the environment they are started in does
// not decide the result.
struct PictureCase {
  const char* name;
  std::optional<std::string> kept;  // none: no picture file yet
  std::string seen;
  const char* update;  // KELDRA_UPDATE_SCREENS, or null for unset
  bool matches;
  std::optional<std::string> kept_after;
};

void PrintTo(const PictureCase& c, std::ostream* out) { *out << c.name; }

// An empty update value counts as unset, and a missing final line end counts as a change.
const PictureCase kPictureCases[] = {
    {"SameMatches", "a\nb\n", "a\nb\n", nullptr, true, "a\nb\n"},
    {"SameMatchesWhenUpdating", "a\nb\n", "a\nb\n", "1", true, "a\nb\n"},
    {"ChangedFailsAndIsKept", "a\nb\n", "a\nc\n", nullptr, false, "a\nb\n"},
    {"ChangedFailsAndIsRewritten", "a\nb\n", "a\nc\n", "1", false, "a\nc\n"},
    {"EmptyValueDoesNotUpdate", "a\nb\n", "a\nc\n", "", false, "a\nb\n"},
    {"MissingFails", std::nullopt, "a\n", nullptr, false, std::nullopt},
    {"MissingFailsAndIsWritten", std::nullopt, "a\n", "1", false, "a\n"},
    {"OnlyTheLastLineEndDiffers", "a\nb", "a\nb\n", "1", false, "a\nb\n"},
};

// Keeps a missing file apart from an empty one, so MissingFails can show that no file was created.
// Binary mode leaves line ends as they are.
std::optional<std::string> ReadIfThere(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class Pictures : public ::testing::TestWithParam<PictureCase> {};

TEST_P(Pictures, FailWhenChangedAndRewriteOnlyWhenAsked) {
  const PictureCase& c = GetParam();
  TempFolder folder("pictures");
  const std::filesystem::path path = folder.Path() / "screen.txt";
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before MatchesPicture reads it.
  if (c.kept) std::ofstream(path, std::ios::binary) << *c.kept;
  ScopedEnvironment update("KELDRA_UPDATE_SCREENS", c.update);

  EXPECT_EQ(static_cast<bool>(MatchesPicture(path.string(), c.seen)), c.matches);
  EXPECT_EQ(ReadIfThere(path), c.kept_after);
  // What was rewritten is what the next run finds.
  if (c.kept_after == c.seen) {
    // Rows left with no file or with the old text don't get here. ChangedFailsAndIsRewritten does:
    // its first call fails, this one passes.
    EXPECT_TRUE(MatchesPicture(path.string(), c.seen));
  }
}

INSTANTIATE_TEST_SUITE_P(Every, Pictures, ::testing::ValuesIn(kPictureCases),
                         [](const ::testing::TestParamInfo<PictureCase>& param_info) {
                           return std::string(param_info.param.name);
                         });

TEST(PictureFailure, NamesTheFileAndTheFirstLineThatDiffers) {
  TempFolder folder("pictures");
  const std::filesystem::path path = folder.Path() / "screen.txt";
  std::ofstream(path, std::ios::binary) << "same\nkept\n";
  ScopedEnvironment update("KELDRA_UPDATE_SCREENS", nullptr);
  const std::string message = MatchesPicture(path.string(), "same\nseen\n").message();
  EXPECT_NE(message.find(path.string()), std::string::npos) << message;
  // Lines count from 1, and the equal first line is passed over.
  EXPECT_NE(message.find("line 2: kept \"kept\", seen \"seen\""), std::string::npos) << message;
}

}  // namespace
}  // namespace keldra::testing
