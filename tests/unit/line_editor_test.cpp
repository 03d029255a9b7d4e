// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Keldra Project Team
#include "console/line_editor.h"

#include <gtest/gtest.h>

#include <string>

namespace keldra {
namespace {

using namespace std::string_literals;

// Drives the line editor one key at a time and checks two results together: the line it holds and
// the bytes it asks to have echoed. Feed turns a string of keys into an Edit, which the
// parameterized suite compares with a table row; the separate tests cover a full line and the
// finishing key. Each Feed starts with a new editor, so text to be recalled has to be typed within
// the same case.
struct Edit {
  std::string line;
  std::string echo;
  bool done = false;
};

// Feeds the keys one by one, collecting the line and everything echoed.
Edit Feed(const std::string& keys) {
  LineEditor editor;
  Edit result;
  for (char key : keys) {
    LineEcho echo;
    result.done = EditLine(editor, static_cast<std::uint8_t>(key), echo);
    result.echo.append(echo.bytes, echo.length);
    if (result.done) break;
  }
  // If the keys run out before Enter, this is the line as typed so far.
  result.line.assign(reinterpret_cast<const char*>(editor.chars), editor.length);
  return result;
}

struct EditCase {
  const char* name;
  std::string keys;
  std::string line;
  std::string echo;
};

class LineEditorRules : public ::testing::TestWithParam<EditCase> {};

TEST_P(LineEditorRules, GivesTheLineAndTheEcho) {
  const EditCase& c = GetParam();
  const Edit edit = Feed(c.keys);
  EXPECT_EQ(edit.line, c.line);
  EXPECT_EQ(edit.echo, c.echo);
}

// Rubbing out shortens the line but keeps the characters for recall: "abc\b\bX\b" leaves "a" with
// X and c still behind it, so Ctrl-F gives "aXc". The s suffix keeps the NUL and what follows it
// in the keys.
INSTANTIATE_TEST_SUITE_P(
    Keys, LineEditorRules,
    ::testing::Values(
        EditCase{"EnterAlone", "\r", "", "\r\n"},
        EditCase{"PrintableEchoed", "ab.TXT\r", "ab.TXT", "ab.TXT\r\n"},
        EditCase{"HighCodesArePrintable", "\x80\xC4\xFF\r", "\x80\xC4\xFF", "\x80\xC4\xFF\r\n"},
        EditCase{"BackspaceRubsOut", "abc\b\r", "ab", "abc\b \b\r\n"},
        EditCase{"CtrlSRubsOut", "abc\x13\r", "ab", "abc\b \b\r\n"},
        EditCase{"BackspaceOnEmptyLineDoesNothing", "\b\b\r", "", "\r\n"},
        EditCase{"EscErasesLastFirst", "abc\x1b\r", "", "abc\b \b\b \b\b \b\r\n"},
        EditCase{"CtrlAErases", "ab\x01x\r", "x", "ab\b \b\b \bx\r\n"},
        EditCase{"CtrlDBringsBackOne", "abcdef\x1b\x04\r", "a",
                 "abcdef\b \b\b \b\b \b\b \b\b \b\b \ba\r\n"},
        EditCase{"CtrlFBringsBackAll", "abcdef\x1b\x06\r", "abcdef",
                 "abcdef\b \b\b \b\b \b\b \b\b \b\b \babcdef\r\n"},
        EditCase{"CtrlFAfterPartialRubOut", "abcdef\b\b\x06\r", "abcdef", "abcdef\b \b\b \bef\r\n"},
        EditCase{"RecallRemembersLastTypedAtEachPosition", "abc\b\bX\b\x06\r", "aXc",
                 "abc\b \b\b \bX\b \bXc\r\n"},
        EditCase{"CtrlDOnNeverLongerLineDoesNothing", "ab\x04\r", "ab", "ab\r\n"},
        EditCase{"ControlCodesIgnored",
                 "a\x03\x1a\t\x00\x7f"
                 "b\r"s,
                 std::string("a\x7f"
                             "b"),
                 std::string("a\x7f"
                             "b\r\n")}),
    [](const auto& test_info) { return test_info.param.name; });

TEST(LineEditor, RefusesThe127thCharacterSilently) {
  const Edit edit = Feed(std::string(127, 'x') + "\r");
  EXPECT_EQ(edit.line, std::string(kLineCapacity, 'x'));
  EXPECT_EQ(edit.echo, std::string(kLineCapacity, 'x') + "\r\n");
}

TEST(LineEditor, EscOnAFullLineFitsTheEcho) {
  const Edit edit = Feed(std::string(kLineCapacity, 'x') + "\x1b\r");
  EXPECT_EQ(edit.line, "");
  // Esc rubs out with three bytes a character, "\b \b", all in the echo of one key. The other
  // terms are the typed characters and the final CR LF.
  EXPECT_EQ(edit.echo.size(), kLineCapacity + 3u * kLineCapacity + 2u);
}

TEST(LineEditor, EnterFinishes) {
  EXPECT_TRUE(Feed("a\r").done);
  EXPECT_FALSE(Feed("a\n").done);
}

}  // namespace
}  // namespace keldra
