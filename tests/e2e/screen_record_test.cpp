// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Keldra Project Team
// Every screen of a whole test, at every key wait, against a recording kept in
// tests/e2e/screens/: the glyph and paper of every cell of the window, the ink of
// every cell that is not blank (a blank shows no ink), and the cursor. A change
// in how the screens are sent (fewer bytes, erasing instead of printing, one
// write instead of several) must leave every one of them as it was.
//
// KELDRA_UPDATE_SCREENS=1 rewrites a recording that differs, as for the
// pictures of tests/screens/, and the test still fails (tests/support/pictures.h);
// KELDRA_SCREEN_DUMPS=DIR also writes each wait's screen in full to DIR, to see
// what differs.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/keldra_steps.h"
#include "tests/support/pictures.h"
#include "tests/support/pty_session.h"

namespace keldra::testing {
namespace {

struct Variant {
  const char* name;
  int columns;
  int rows;
  std::vector<std::string> environment;
  Rgb paper;  // the terminal's own paper, also its answer to the background query
  bool colour_monitor;
};

std::ostream& operator<<(std::ostream& out, const Variant& variant) {
  return out << variant.name;
}

// One wait's screen as text: a line per row, each cell its glyph, its paper and
// (not for a blank) its ink, then the cursor.
std::string Dump(const PtySession& session, const Variant& variant) {
  std::ostringstream out;
  out << std::hex;
  for (int row = 1; row <= variant.rows; ++row) {
    for (int column = 1; column <= variant.columns; ++column) {
      const char32_t glyph = session.Glyph(column, row);
      const auto [ink, paper] = session.ColoursRgb(column, row);
      out << Utf8(glyph) << (paper.red << 16 | paper.green << 8 | paper.blue);
      if (glyph != U' ') out << '/' << (ink.red << 16 | ink.green << 8 | ink.blue);
      out << ' ';
    }
    out << '\n';
  }
  const auto [column, row] = session.Cursor();
  out << "cursor " << std::dec << column << ',' << row << (session.CursorVisible() ? "" : " hidden")
      << '\n';
  return out.str();
}

std::uint64_t Fnv1a(const std::string& text) {
  std::uint64_t hash = 14695981039346656037ull;
  for (unsigned char c : text) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  return hash;
}

std::string RecordingPath(const Variant& variant) {
  return std::string(KELDRA_SOURCE_DIR) + "/tests/e2e/screens/" + variant.name + ".txt";
}

// Takes the screen at each key wait of one run.
class Recorder {
 public:
  Recorder(const PtySession& session, const Variant& variant)
      : session_(session), variant_(variant) {
    if (const char* dir = std::getenv("KELDRA_SCREEN_DUMPS")) dump_dir_ = dir;
  }

  void Take(const std::string& wait) {
    const std::string dump = Dump(session_, variant_);
    std::ostringstream line;
    line << wait << ' ' << std::hex << Fnv1a(dump);
    lines_.push_back(line.str());
    if (!dump_dir_.empty()) {
      std::ofstream(dump_dir_ + "/" + variant_.name + "-" + std::to_string(lines_.size()) + "-" +
                    wait + ".txt")
          << dump;
    }
  }

  // The recording: a line "wait hash" per key wait, in order.
  std::string Text() const {
    std::string text;
    for (const std::string& line : lines_) text += line + '\n';
    return text;
  }

 private:
  const PtySession& session_;
  const Variant& variant_;
  std::string dump_dir_;
  std::vector<std::string> lines_;
};

class EveryKeyWait : public ::testing::TestWithParam<Variant> {};

// A whole test: both start-up dialogs, the help pages, 90 questions answered
// 1, 1, 2 over and over, the report, and no to another person.
TEST_P(EveryKeyWait, ShowsTheRecordedScreen) {
  const Variant& variant = GetParam();
  SessionOptions options;
  options.question_file = MakeQuestionFile();
  options.columns = variant.columns;
  options.rows = variant.rows;
  options.environment = variant.environment;
  options.default_paper = variant.paper;
  PtySession session(options);
  Recorder recorder(session, variant);
  // The program is waiting once its output has stopped with the screen up.
  struct Waits : WholeTestDriver::Observer {
    Waits(PtySession& s, Recorder& r) : session(s), recorder(r) {}
    void Shown(const Step& step) override {
      session.Settle(step.screen == Screen::Question ? 50 : 100);
      recorder.Take(WaitName(step));
    }
    static std::string WaitName(const Step& step) {
      switch (step.screen) {
        case Screen::MonitorDialog:
          return "monitor";
        case Screen::HelpPage:
          return "page-" + std::to_string(step.number);
        case Screen::Question:
          return "question-" + std::to_string(step.number);
        case Screen::ReportFileDialog:
          return "report-file";
        case Screen::FileNameDialog:
          return "file-name";
        case Screen::Report:
          return "report";
        case Screen::ClosingDialog:
          return "another-person";
      }
      return "?";
    }
    PtySession& session;
    Recorder& recorder;
  } waits(session, recorder);
  WholeTest plan;
  plan.startup.colour_monitor = variant.colour_monitor;
  WholeTestDriver driver(session, plan, &waits, {20000, 20000});
  ASSERT_TRUE(driver.Run()) << driver.failure();
  session.Settle(50);
  recorder.Take("end");

  EXPECT_TRUE(MatchesPicture(RecordingPath(variant), recorder.Text()));
}

constexpr Rgb kBlack = {0, 0, 0};
constexpr Rgb kWhite = {255, 255, 255};

INSTANTIATE_TEST_SUITE_P(
    WholeTest, EveryKeyWait,
    ::testing::Values(
        // A dark terminal: the PC's black paper goes out as the terminal's own.
        Variant{"Dark80x25", 80, 25, {}, kBlack, true},
        // A light one: black paper is sent as black, and erased as such where bce says so.
        Variant{"Light80x25", 80, 25, {}, kWhite, true},
        Variant{"Monochrome80x25", 80, 25, {}, kBlack, false},
        // No bce: blanks in any paper but the terminal's own are printed.
        Variant{"NoBce80x25", 80, 25, {"TERM=screen"}, kWhite, true},
        // Larger windows: the screen outside 80x25 is one paper too.
        Variant{"Light132x50", 132, 50, {}, kWhite, true},
        Variant{"Light255x255", 255, 255, {}, kWhite, true}),
    [](const ::testing::TestParamInfo<Variant>& param_info) {
      return std::string(param_info.param.name);
    });

}  // namespace
}  // namespace keldra::testing
