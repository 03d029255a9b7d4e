// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Keldra Project Team
// What a terminal sends that nobody typed, at a question: replies to colour and
// version queries, a reply longer than any read, mouse reports, each cut across
// several reads. None of it may answer; the keypad's digits must.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/keldra_steps.h"
#include "tests/support/pty_session.h"

namespace keldra::testing {
namespace {

// The pieces of one reply, sent as separate writes with `pause_ms` between them,
// so that the program reads them one by one.
struct SplitReply {
  const char* name;
  std::vector<std::string> pieces;
  int pause_ms;
};

std::string LongCsi() {
  std::string csi = "\x1b[";
  while (csi.size() < 600) csi += "12;";
  return csi + "1R";
}

std::vector<std::string> Cut(const std::string& bytes, std::size_t piece) {
  std::vector<std::string> pieces;
  for (std::size_t at = 0; at < bytes.size(); at += piece) pieces.push_back(bytes.substr(at, piece));
  return pieces;
}

const std::vector<SplitReply>& Replies() {
  static const std::vector<SplitReply> replies = {
      {"OSC 11 with BEL", {"\x1b]1", "1;rgb:12", "12/1212/1212\x07"}, 30},
      {"OSC 11 with ST", {"\x1b]11;rgb:1212/1212/1212\x1b", "\\"}, 30},
      {"OSC 10 after a long pause", {"\x1b]10;rgb:1", "212/1212/1212\x1b\\"}, 200},
      {"DCS version", {"\x1bP>|xte", "rm(379)\x1b\\"}, 30},
      {"602-byte CSI", Cut(LongCsi(), 150), 30},
      {"X10 mouse", {"\x1b[M", " 12"}, 30},
      {"SGR mouse", {"\x1b[<0;12;", "21M"}, 30},
  };
  return replies;
}

TEST(TerminalReplies, AtAQuestionAnswerNothing) {
  SessionOptions options;
  options.question_file = MakeQuestionFile();
  PtySession session(options);
  ASSERT_TRUE(AnswerStartup(session));
  ASSERT_TRUE(AnswerQuestions(session, 1, 2, [](int) { return '1'; }));
  ASSERT_TRUE(WaitForQuestion(session, 3));
  const std::string screen = session.Screen();
  for (const SplitReply& reply : Replies()) {
    SCOPED_TRACE(reply.name);
    for (const std::string& piece : reply.pieces) session.TypeAndSettle(piece, reply.pause_ms);
    session.Settle(150);
    EXPECT_FALSE(session.Exited());
    EXPECT_EQ(ShownQuestion(session), 3);
    EXPECT_EQ(session.Screen(), screen);
  }
  // The key after the replies is read as typed.
  session.Type("2");
  EXPECT_TRUE(WaitForQuestion(session, 4)) << session.Screen();
}

TEST(TerminalReplies, KeypadDigitsInApplicationModeAnswer) {
  SessionOptions options;
  options.question_file = MakeQuestionFile();
  PtySession session(options);
  ASSERT_TRUE(AnswerStartup(session));
  ASSERT_TRUE(WaitForQuestion(session, 1));
  session.Type("\x1bOq");  // keypad 1
  ASSERT_TRUE(WaitForQuestion(session, 2)) << session.Screen();
  session.Type("\x1bOr");  // keypad 2
  ASSERT_TRUE(WaitForQuestion(session, 3)) << session.Screen();
  // The keypad's other digits are ignored like the main keyboard's.
  const std::string screen = session.Screen();
  session.TypeAndSettle("\x1bOp\x1bOs\x1bOy", 150);
  EXPECT_EQ(ShownQuestion(session), 3);
  EXPECT_EQ(session.Screen(), screen);
}

}  // namespace
}  // namespace keldra::testing
