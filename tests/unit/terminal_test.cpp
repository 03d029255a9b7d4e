// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Keldra Project Team
// The terminal session on a real pseudo-terminal: the test holds the master side
// (the terminal emulator's end) and the session runs on the slave.
#include "terminal/terminal.h"
#include "terminal/terminal_caps.h"
#include "terminal/terminal_facts.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <thread>

#include "terminal/escape_sequences.h"
#include "tests/support/portable.h"
#include "tests/support/scoped_environment.h"

namespace keldra {
namespace {

using keldra::testing::ScopedEnvironment;

bool SameModes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

class PtyTerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    winsize size{};
    size.ws_col = 80;
    size.ws_row = 25;
    ASSERT_EQ(openpty(&master_, &slave_, nullptr, nullptr, &size), 0);
    ASSERT_EQ(tcgetattr(slave_, &user_modes_), 0);
  }

  void TearDown() override {
    RestoreTerminal();
    close(master_);
    close(slave_);
  }

  TerminalSetup PtySetup(bool ask_questions = false, bool signals = false) const {
    TerminalSetup setup;
    setup.input_fd = slave_;
    setup.output_fd = slave_;
    setup.ask_startup_questions = ask_questions;
    setup.install_signal_handlers = signals;
    return setup;
  }

  // Opens the session and begins the first screen as the console does: the
  // modes for drawing, then the start-up questions.
  static bool OpenAndAsk(TerminalInfo& info, const TerminalSetup& setup) {
    if (!OpenTerminal(setup, info)) return false;
    EnterScreenModes();
    AskStartupQuestions(info.caps);
    return true;
  }

  // What is waiting for the next program to read the terminal: the test reads
  // it in the user's modes (line mode), so a line end is typed after it.
  std::string LeftForTheShell() const {
    const char end = '\n';
    EXPECT_EQ(write(master_, &end, 1), 1);
    // Bytes queued in raw mode come as a read of their own once the modes are
    // cooked again: read up to the line end.
    std::string left;
    while (left.empty() || left.back() != end) {
      pollfd line = {slave_, POLLIN, 0};
      if (poll(&line, 1, 5000) <= 0) return left.empty() ? "(nothing, not even the line end)" : left;
      char bytes[256];
      const ssize_t got = read(slave_, bytes, sizeof bytes);
      if (got <= 0) break;
      left.append(bytes, static_cast<std::size_t>(got));
    }
    if (!left.empty() && left.back() == end) left.pop_back();
    return left;
  }

  termios SlaveModes() const {
    termios modes{};
    tcgetattr(slave_, &modes);
    return modes;
  }

  // What the session has sent to the terminal, gathered until `quiet_ms` pass
  // without more.
  std::string ReadMaster(int quiet_ms = 50) const {
    std::string out;
    char chunk[512];
    pollfd ready = {master_, POLLIN, 0};
    while (poll(&ready, 1, quiet_ms) > 0) {
      const ssize_t got = read(master_, chunk, sizeof chunk);
      if (got <= 0) break;
      out.append(chunk, static_cast<std::size_t>(got));
    }
    return out;
  }

  // Reads the master side until `text` has been sent; false after `timeout_ms`.
  bool AwaitMaster(const std::string& text, int timeout_ms = 2000) const {
    std::string seen;
    char chunk[256];
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (seen.find(text) == std::string::npos) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          end - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      pollfd ready = {master_, POLLIN, 0};
      if (poll(&ready, 1, static_cast<int>(left.count())) <= 0) return false;
      const ssize_t got = read(master_, chunk, sizeof chunk);
      if (got <= 0) return false;
      seen.append(chunk, static_cast<std::size_t>(got));
    }
    return true;
  }

  void Type(const std::string& bytes) const {
    ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }

  std::string ReadAll(int timeout_ms = 1000) const {
    std::uint8_t buffer[256];
    const TerminalRead read = ReadTerminal(buffer, sizeof buffer, timeout_ms);
    return std::string(reinterpret_cast<char*>(buffer), read.bytes);
  }

  // Runs `child` in a forked process and returns its wait status. The child
  // shares the pseudo-terminal and never returns into the test framework.
  int RunChild(const std::function<int()>& child, bool stopped_is_done = false) const {
    const pid_t pid = fork();
    if (pid == 0) {
      rlimit no_core = {0, 0};
      setrlimit(RLIMIT_CORE, &no_core);
      _exit(child());
    }
    int status = 0;
    waitpid(pid, &status, stopped_is_done ? WUNTRACED : 0);
    return status;
  }

  int master_ = -1;
  int slave_ = -1;
  termios user_modes_{};
  ScopedEnvironment term_{"TERM", "xterm"};
};

// =============================================================================
// Modes
// =============================================================================

TEST_F(PtyTerminal, OpenSetsRawModesWithCtrlBackslashAsTheInterruptKey) {
  TerminalInfo info;
  ASSERT_TRUE(OpenTerminal(PtySetup(), info));
  const termios modes = SlaveModes();
  EXPECT_EQ(modes.c_cc[VINTR], 0x1C);
  EXPECT_EQ(modes.c_cc[VQUIT], _POSIX_VDISABLE);
  EXPECT_EQ(modes.c_cc[VSUSP], _POSIX_VDISABLE);
  EXPECT_EQ(modes.c_lflag & (ECHO | ICANON | IEXTEN), 0u);
  EXPECT_NE(modes.c_lflag & ISIG, 0u);
  EXPECT_EQ(modes.c_iflag & (IXON | ICRNL), 0u);
  EXPECT_EQ(modes.c_oflag & OPOST, 0u);
  EXPECT_EQ(ReadMaster(), "") << "nothing is sent before the first screen";
  EXPECT_EQ(info.columns, 80);
  EXPECT_EQ(info.rows, 25);
  EnterScreenModes();
  EXPECT_EQ(ReadMaster(), sequence::kAutoWrapOff);
}

TEST_F(PtyTerminal, ControlKeysArriveAsCodesUntranslated) {
  TerminalInfo info;
  ASSERT_TRUE(OpenTerminal(PtySetup(), info));
  Type("\x03\x1a\x13\r\x11");  // Ctrl-C, Ctrl-Z, Ctrl-S, Enter, Ctrl-Q
  EXPECT_EQ(ReadAll(), "\x03\x1a\x13\r\x11");
}

TEST_F(PtyTerminal, RestoreGivesBackTheExactModesAndTheTerminalsDefaults) {
  TerminalInfo info;
  ASSERT_TRUE(OpenTerminal(PtySetup(), info));
  EnterScreenModes();
  ReadMaster();
  RestoreTerminal();
  EXPECT_TRUE(SameModes(SlaveModes(), user_modes_));
  const std::string sent = ReadMaster();
  EXPECT_NE(sent.find(sequence::kAutoWrapOn), std::string::npos);
  EXPECT_NE(sent.find(sequence::kResetAttributes), std::string::npos);
  EXPECT_NE(sent.find(sequence::kCursorVisible), std::string::npos);
}

// A way out before the first screen (the question file missing) gives the
// modes back and sends nothing at all.
TEST_F(PtyTerminal, RestoreBeforeTheFirstScreenSendsNothing) {
  TerminalInfo info;
  ASSERT_TRUE(OpenTerminal(PtySetup(/*ask_questions=*/true), info));
  RestoreTerminal();
  EXPECT_TRUE(SameModes(SlaveModes(), user_modes_));
  EXPECT_EQ(ReadMaster(), "");
}

TEST_F(PtyTerminal, RestoreTwiceTouchesNothingTheSecondTime) {
  TerminalInfo info;
  ASSERT_TRUE(OpenTerminal(PtySetup(), info));
  RestoreTerminal();
  ReadMaster();
  // The user's shell changes the modes after the program has let go.
  termios changed = user_modes_;
  changed.c_lflag &= ~ECHO;
  ASSERT_EQ(tcsetattr(slave_, TCSANOW, &changed), 0);
  RestoreTerminal();
  EXPECT_TRUE(SameModes(SlaveModes(), changed));
  EXPECT_EQ(ReadMaster(), "");
}

TEST_F(PtyTerminal, DiscardDropsEveryQueuedKey) {
  TerminalInfo info;
  ASSERT_TRUE(OpenTerminal(PtySetup(), info));
  Type("abc");
  ReadMaster();  // let the bytes reach the slave's queue
  DiscardTerminalInput();
  EXPECT_EQ(ReadAll(100), "");
  Type("d");
  EXPECT_EQ(ReadAll(), "d");
}

// =============================================================================
// The start-up questions and their answers
// =============================================================================

// The questions go out in one write and nothing waits for them: in UTF-8 the
// width probe (one é in column 1, the cursor asked after it), under the
// sixteen names the terminal's name and version, and the device attributes
// last, in every locale. Nothing more is ever asked.
TEST_F(PtyTerminal, TheStartupQuestionsAreTheProbeThenTheDeviceAttributes) {
  struct Case {
    const char* locale;
    const char* no_colour;
    const char* term;
    std::string sent;
  };
  const std::string probe =
      "\x1b" "7\r\xc3\xa9\x1b[6n\r   \x1b" "8";
  const Case cases[] = {
      {"C.UTF-8", nullptr, "xterm-256color", probe + "\x1b[c"},
      {"C.UTF-8", "1", "xterm-256color", probe + "\x1b[c"},
      {"C", nullptr, "xterm-256color", "\x1b[c"},
      {"C.UTF-8", nullptr, "xterm", probe + "\x1b[>0q\x1b[c"},
      {"C", nullptr, "xterm", "\x1b[>0q\x1b[c"},
      // Taken for a terminal that is not UTF-8 until it answers: asked all the same.
      {"C.UTF-8", nullptr, "vt220", probe + "\x1b[c"},
  };
  for (const Case& c : cases) {
    ScopedEnvironment locale("LC_ALL", c.locale);
    ScopedEnvironment no_colour("NO_COLOR", c.no_colour);
    ScopedEnvironment term("TERM", c.term);
    ScopedEnvironment colour_term("COLORTERM", nullptr);
    ScopedEnvironment xterm_version("XTERM_VERSION", nullptr);
    TerminalInfo info;
    ASSERT_TRUE(OpenTerminal(PtySetup(/*ask_questions=*/true), info)) << c.locale;
    AskStartupQuestions(info.caps);
    EXPECT_EQ(ReadMaster(), c.sent) << c.locale << " " << c.term;
    AskStartupQuestions(info.caps);
    EXPECT_EQ(ReadMaster(), "") << c.locale << ": asked twice";
    Type("\x1b[?1;2c");  // let the restore go at once
    RestoreTerminal();
    ReadMaster();
  }
}

// The probe's cursor report says how many cells the glyph took; any other
// cursor report, or one more, says nothing.
TEST_F(PtyTerminal, TheProbesReportGivesTheGlyphsWidth) {
  ScopedEnvironment locale("LC_ALL", "C.UTF-8");
  TerminalInfo info;
  ASSERT_TRUE(OpenAndAsk(info, PtySetup(/*ask_questions=*/true)));
  EXPECT_EQ(TakeStartupAnswer({AnswerKind::DeviceAttributes, 0, 0}), -1);
  EXPECT_EQ(TakeStartupAnswer({AnswerKind::CursorPosition, 5, 4}), 3);
  EXPECT_EQ(TakeStartupAnswer({AnswerKind::CursorPosition, 5, 2}), -1) << "a second report";
}

// Giving the terminal back reads the answers still on their way, late as they
// may be, so that none is left for the shell; what comes after the device
// attributes' answer, a report sent twice, is drained.
TEST_F(PtyTerminal, TheRestoreReadsTheAnswersStillOnTheirWay) {
  struct Case {
    const char* name;
    int delay_ms;
    std::string answers;
    std::string left;  // what comes after the last answer is not read: the shell's
  };
  const Case cases[] = {
      {"AtOnce", 0, "\x1b[4;2R\x1b[?1;2c", ""},
      {"Late", 300, "\x1b[4;2R\x1b[?1;2c", ""},
      {"Split", 100, "\x1b[4;2R\x1b[?6" "2;22c", ""},
      {"XtermsLongAnswer", 100, "\x1b[4;2R\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c", ""},
      {"KeysTypedAfterThem", 100, "\x1b[4;2R\x1b[?1;2cls", "ls"},
      {"HalfAndNeverEnded", 50, "\x1b[4;", ""},
  };
  ScopedEnvironment locale("LC_ALL", "C.UTF-8");
  for (const Case& c : cases) {
    TerminalInfo info;
    ASSERT_TRUE(OpenAndAsk(info, PtySetup(/*ask_questions=*/true))) << c.name;
    std::thread late_terminal([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(c.delay_ms));
      Type(c.answers);
    });
    if (c.delay_ms == 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    RestoreTerminal();
    late_terminal.join();
    EXPECT_EQ(LeftForTheShell(), c.left) << c.name;
    EXPECT_TRUE(SameModes(SlaveModes(), user_modes_)) << c.name;
    ReadMaster();
  }
}

// A terminal that never answers holds the way out for about a second, no more.
TEST_F(PtyTerminal, TheRestoreGivesUpOnATerminalThatNeverAnswers) {
  TerminalInfo info;
  ASSERT_TRUE(OpenAndAsk(info, PtySetup(/*ask_questions=*/true)));
  const auto start = std::chrono::steady_clock::now();
  RestoreTerminal();
  const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - start);
  EXPECT_LE(waited.count(), 3000);
  EXPECT_TRUE(SameModes(SlaveModes(), user_modes_));
}

// A stop waits for the answers too, before the shell gets the terminal, and
// keeps the keys typed among them for after the continue, in order.
TEST_F(PtyTerminal, AStopReadsTheLateAnswersAndKeepsTheKeys) {
  ScopedEnvironment locale("LC_ALL", "C.UTF-8");
  std::thread late_terminal([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    Type("a\x1b[4;2Rb\x1b[?1;2cc");
  });
  const pid_t pid = fork();
  if (pid == 0) {
    TerminalInfo info;
    if (!OpenAndAsk(info, PtySetup(/*ask_questions=*/true, /*signals=*/true))) _exit(11);
    raise(SIGTSTP);
    std::uint8_t buffer[16];
    const TerminalRead read = ReadTerminal(buffer, sizeof buffer, 5000);
    const std::string keys(reinterpret_cast<char*>(buffer), read.bytes);
    RestoreTerminal();
    _exit(keys == "abc" ? 0 : 12);
  }
  int status = 0;
  waitpid(pid, &status, WUNTRACED);
  late_terminal.join();
  ASSERT_TRUE(WIFSTOPPED(status));
  EXPECT_EQ(LeftForTheShell(), "");
  EXPECT_TRUE(SameModes(SlaveModes(), user_modes_));
  kill(pid, SIGCONT);
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the keys typed among the answers";
}

// =============================================================================
// Refusals
// =============================================================================

TEST_F(PtyTerminal, RefusesAnUnknownTerminalTypeChangingNothing) {
  for (const char* type : {static_cast<const char*>(nullptr), "dumb", ""}) {
    ScopedEnvironment term("TERM", type);
    TerminalInfo info;
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(OpenTerminal(PtySetup(), info)) << (type ? type : "unset");
    const std::string message = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(message.find("TERM"), std::string::npos) << message;
    EXPECT_EQ(message.find('\n'), message.size() - 1) << "one line: " << message;
    EXPECT_TRUE(SameModes(SlaveModes(), user_modes_));
  }
  EXPECT_EQ(ReadMaster(), "");
}

TEST_F(PtyTerminal, OpensAtOnceInAWindowOfAtLeast80By25) {
  struct Case {
    unsigned short columns;
    unsigned short rows;
  };
  for (const Case c : {Case{80, 25}, Case{132, 43}}) {
    winsize size{};
    size.ws_col = c.columns;
    size.ws_row = c.rows;
    ASSERT_EQ(ioctl(master_, TIOCSWINSZ, &size), 0);
    TerminalInfo info;
    ASSERT_TRUE(OpenTerminal(PtySetup(), info));
    EXPECT_EQ(info.columns, c.columns);
    EXPECT_EQ(info.rows, c.rows);
    EXPECT_TRUE(WaitForLargeWindow(WindowLinePlace::CursorRow));
    EXPECT_EQ(ReadMaster().find("Keldra needs"), std::string::npos);
    RestoreTerminal();
  }
}

// The start in an 80x24 window: the line over the cursor's row, then, once the
// window is 80x25, that row erased again and the session open at the new size.
TEST_F(PtyTerminal, WaitsOutASmallWindowOnTheCursorRow) {
  winsize small{};
  small.ws_col = 80;
  small.ws_row = 24;
  ASSERT_EQ(ioctl(master_, TIOCSWINSZ, &small), 0);
  std::thread enlarge([this] {
    AwaitMaster("this window is 80x24");
    winsize large{};
    large.ws_col = 80;
    large.ws_row = 25;
    ioctl(master_, TIOCSWINSZ, &large);
    kill(getpid(), SIGWINCH);  // the slave is not our controlling terminal
  });
  TerminalInfo info;
  ASSERT_TRUE(OpenTerminal(PtySetup(false, /*signals=*/true), info));
  const bool large = WaitForLargeWindow(WindowLinePlace::CursorRow);
  enlarge.join();
  EXPECT_TRUE(large);
  EXPECT_EQ(MeasureTerminalWindow().rows, 25);
  EXPECT_EQ(ReadMaster(), std::string("\r") + sequence::kEraseLineTail);
}

TEST(SmallWindowLine, FitsInsideEveryWidthAndSaysWhatIsNeeded) {
  struct Case {
    WindowSize size;
    const char* line;
  };
  const Case cases[] = {
      {{80, 24}, "Keldra needs 80x25; this window is 80x24. Enlarge it, or press Ctrl-\\ to leave."},
      {{79, 25}, "Keldra needs 80x25; this is 79x25. Enlarge it, or press Ctrl-\\."},
      {{40, 12}, "Needs 80x25, now 40x12; Ctrl-\\ quits"},
      {{30, 10}, "Needs 80x25; Ctrl-\\ quits"},
      {{10, 5}, "Needs 80x"},
      {{1, 1}, ""},
      {{0, 0}, ""},
  };
  for (const Case& c : cases) {
    char out[128];
    const std::size_t length = ComposeSmallWindowLine(c.size, out, sizeof out);
    EXPECT_EQ(std::string(out, length), c.line) << c.size.columns << "x" << c.size.rows;
    if (c.size.columns > 0) {
      EXPECT_LT(length, static_cast<std::size_t>(c.size.columns));
    }
  }
  // Only what the buffer holds.
  char tiny[4];
  EXPECT_EQ(ComposeSmallWindowLine({80, 24}, tiny, sizeof tiny), sizeof tiny);
}

TEST_F(PtyTerminal, RefusesWithoutAControllingTerminal) {
  int message_pipe[2];
  ASSERT_EQ(pipe(message_pipe), 0);
  const int status = RunChild([&] {
    setsid();  // leave the test's controlling terminal, as under CI
    dup2(message_pipe[1], STDERR_FILENO);
    TerminalInfo info;
    return OpenTerminal(TerminalSetup{}, info) ? 1 : 0;
  });
  close(message_pipe[1]);
  char message[256] = {};
  const ssize_t got = read(message_pipe[0], message, sizeof message - 1);
  close(message_pipe[0]);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  ASSERT_GT(got, 0);
  EXPECT_NE(std::string(message).find("needs a terminal"), std::string::npos) << message;
}

// =============================================================================
// What the environment says about the terminal
// =============================================================================

// What TERM's terminfo entry, COLORTERM, NO_COLOR and the locale say reaches the
// render options: the colour set, the erase in the current paper (bce), UTF-8.
TEST_F(PtyTerminal, TheEnvironmentAndTerminfoDecideTheRenderOptions) {
  struct Case {
    const char* type;
    const char* colour_term;
    const char* no_colour;
    const char* locale;
    ColourMode mode;
    bool bce;
    bool utf8;
  };
  const Case cases[] = {
      {"xterm-256color", nullptr, nullptr, "C.UTF-8", ColourMode::Ansi256, true, true},
      {"xterm", nullptr, nullptr, "C.UTF-8", ColourMode::Ansi16, true, true},
      {"screen", nullptr, nullptr, "C.UTF-8", ColourMode::Ansi16, false, true},
      {"no-such-terminal", nullptr, nullptr, "C.UTF-8", ColourMode::Ansi16, false, true},
      {"xterm", "truecolor", nullptr, "C", ColourMode::TrueColour, true, false},
      {"xterm", "24bit", nullptr, "C.UTF-8", ColourMode::TrueColour, true, true},
      {"xterm", "yes", nullptr, "C", ColourMode::Ansi256, true, false},  // any other COLORTERM: 256 colours
      // Without colour every erase is in the terminal's own colours, whatever bce says.
      {"xterm", "truecolor", "1", "C", ColourMode::None, true, false},
      // An entry without colours: none sent, and no UTF-8 until the probe says
      // the terminal takes it.
      {"vt220", nullptr, nullptr, "C.UTF-8", ColourMode::None, false, false},
      {"vt100", "truecolor", nullptr, "C.UTF-8", ColourMode::None, false, false},
      {"xterm", nullptr, "", "C", ColourMode::Ansi16, true, false},
  };
  for (const Case& c : cases) {
    ScopedEnvironment term("TERM", c.type);
    ScopedEnvironment colour_term("COLORTERM", c.colour_term);
    ScopedEnvironment no_colour("NO_COLOR", c.no_colour);
    ScopedEnvironment locale("LC_ALL", c.locale);
    // The terminals' own signs of 256 colours, unset whatever terminal runs the test.
    ScopedEnvironment xterm_version("XTERM_VERSION", nullptr);
    ScopedEnvironment vte_version("VTE_VERSION", nullptr);
    ScopedEnvironment konsole_version("KONSOLE_VERSION", nullptr);
    ScopedEnvironment mlterm("MLTERM", nullptr);
    const std::string name = std::string(c.type) + " " + (c.colour_term ? c.colour_term : "-") +
                             " " + (c.no_colour ? c.no_colour : "-") + " " + c.locale;
    TerminalInfo info;
    ASSERT_TRUE(OpenTerminal(PtySetup(), info)) << name;
    EXPECT_EQ(info.render.colour_mode, c.mode) << name;
    EXPECT_EQ(info.render.erase_in_paper, c.bce) << name;
    EXPECT_EQ(info.render.utf8, c.utf8) << name;
    RestoreTerminal();
  }
}

// The names decide, as setlocale would choose among them, installed or not.
TEST(LocaleNames, TheFirstSetNameDecidesAndAnySpellingOfUtf8Counts) {
  struct Case {
    const char* lc_all;
    const char* lc_ctype;
    const char* lang;
    bool utf8;
  };
  const Case cases[] = {
      {nullptr, nullptr, "xx_YY.UTF-8", true},  // named, never installed
      {nullptr, nullptr, "en_US.utf8", true},
      {nullptr, nullptr, "de_DE.Utf8@euro", true},
      {nullptr, nullptr, "C.utf-8", true},
      {nullptr, "UTF-8", nullptr, true},  // a bare codeset
      {nullptr, nullptr, "C", false},
      {nullptr, nullptr, "POSIX", false},
      {nullptr, nullptr, "en_US", false},
      {nullptr, nullptr, "en_US.ISO-8859-1", false},
      {nullptr, nullptr, "ja_JP.eucJP", false},
      {nullptr, nullptr, "en_US.UTF-16", false},
      {nullptr, nullptr, "en_US.UTF-8x", false},
      {nullptr, nullptr, "utf8_XX.ISO-8859-1", false},  // only the codeset counts
      {nullptr, nullptr, "en_US.uTf-8", true},
      {nullptr, nullptr, "en_US.UTF\r8", false},  // CR is not a '-' in another case
      {nullptr, nullptr, "en_US.\xd5TF8", false},  // case is folded in ASCII only
      {nullptr, nullptr, nullptr, false},
      {"C", nullptr, "en_US.UTF-8", false},   // LC_ALL over LANG
      {"en_US.UTF-8", "C", "C", true},        // LC_ALL over LC_CTYPE
      {nullptr, "C", "en_US.UTF-8", false},   // LC_CTYPE over LANG
      {"", "", "en_US.UTF-8", true},          // empty counts as unset
      {"", "C.UTF-8", "C", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LocaleNamesUtf8(c.lc_all, c.lc_ctype, c.lang), c.utf8)
        << (c.lc_all ? c.lc_all : "-") << " " << (c.lc_ctype ? c.lc_ctype : "-") << " "
        << (c.lang ? c.lang : "-");
  }
}

TEST_F(PtyTerminal, StandardOutputIsTheTerminalOnlyWhenItIsTheSameDevice) {
  TerminalInfo info;
  ASSERT_TRUE(OpenTerminal(PtySetup(), info));
  const int saved_stdout = dup(STDOUT_FILENO);
  dup2(slave_, STDOUT_FILENO);
  const bool same = StandardOutputIsTerminal();
  const int other_master = posix_openpt(O_RDWR | O_NOCTTY);
  dup2(other_master, STDOUT_FILENO);
  const bool other = StandardOutputIsTerminal();
  dup2(saved_stdout, STDOUT_FILENO);
  close(saved_stdout);
  close(other_master);
  EXPECT_TRUE(same);
  EXPECT_FALSE(other);
}

// =============================================================================
// Waiting
// =============================================================================

TEST_F(PtyTerminal, SleepKeepsKeysQueued) {
  TerminalInfo info;
  ASSERT_TRUE(OpenTerminal(PtySetup(), info));
  Type("x");
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(SleepTerminal(100), 0u);
  const auto slept = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - start);
  EXPECT_GE(slept.count(), 90);
  EXPECT_EQ(ReadAll(), "x");
}

TEST_F(PtyTerminal, ReadTimesOutWithNothing) {
  TerminalInfo info;
  ASSERT_TRUE(OpenTerminal(PtySetup(), info));
  std::uint8_t buffer[16];
  const TerminalRead read = ReadTerminal(buffer, sizeof buffer, 30);
  EXPECT_EQ(read.bytes, 0u);
  EXPECT_EQ(read.events, 0u);
}

// =============================================================================
// Signals
// =============================================================================

// Opens with the signal handlers armed, and checks that closing puts the
// handlers back as they were.
class PtyTerminalSignals : public PtyTerminal {
 protected:
  static constexpr int kChecked[] = {SIGINT, SIGWINCH, SIGTERM, SIGTSTP, SIGSEGV};

  void SetUp() override {
    PtyTerminal::SetUp();
    for (std::size_t i = 0; i < std::size(kChecked); ++i) {
      struct sigaction action {};
      sigaction(kChecked[i], nullptr, &action);
      handlers_before_[i] = action.sa_handler;
    }
  }

  void TearDown() override {
    RestoreTerminal();
    for (std::size_t i = 0; i < std::size(kChecked); ++i) {
      struct sigaction action {};
      sigaction(kChecked[i], nullptr, &action);
      EXPECT_EQ(action.sa_handler, handlers_before_[i]) << "signal " << kChecked[i];
    }
    PtyTerminal::TearDown();
  }

  sighandler_t handlers_before_[std::size(kChecked)] = {};
};

TEST_F(PtyTerminalSignals, AWindowChangeAsksForARepaint) {
  TerminalInfo info;
  ASSERT_TRUE(OpenTerminal(PtySetup(false, /*signals=*/true), info));
  raise(SIGWINCH);
  std::uint8_t buffer[16];
  const TerminalRead read = ReadTerminal(buffer, sizeof buffer, 5000);
  EXPECT_EQ(read.events, kTerminalRepaint);
  EXPECT_EQ(read.bytes, 0u);
  EXPECT_EQ(ReadTerminal(buffer, sizeof buffer, 0).events, 0u) << "reported once";
}

TEST_F(PtyTerminalSignals, SigintReportsTheInterruptAndIsTakenOnce) {
  TerminalInfo info;
  ASSERT_TRUE(OpenTerminal(PtySetup(false, /*signals=*/true), info));
  raise(SIGINT);
  std::uint8_t buffer[16];
  EXPECT_EQ(ReadTerminal(buffer, sizeof buffer, 5000).events, kTerminalInterrupt);
  EXPECT_TRUE(TakeInterruptRequest());
  EXPECT_FALSE(TakeInterruptRequest());
}

// A program started with SIGINT blocked (some launchers leave it so) still
// hears the interrupt key; closing blocks it again, as it was.
TEST_F(PtyTerminalSignals, ASigintBlockedAtStartStillReachesTheProgram) {
  sigset_t interrupt;
  sigemptyset(&interrupt);
  sigaddset(&interrupt, SIGINT);
  sigset_t before;
  ASSERT_EQ(sigprocmask(SIG_BLOCK, &interrupt, &before), 0);
  TerminalInfo info;
  ASSERT_TRUE(OpenTerminal(PtySetup(false, /*signals=*/true), info));
  raise(SIGINT);
  std::uint8_t buffer[16];
  EXPECT_EQ(ReadTerminal(buffer, sizeof buffer, 5000).events, kTerminalInterrupt);
  EXPECT_TRUE(TakeInterruptRequest());
  RestoreTerminal();
  sigset_t after;
  // Ignoring discards a SIGINT still pending, should the handler have missed it.
  const sighandler_t handler = signal(SIGINT, SIG_IGN);
  sigprocmask(SIG_SETMASK, &before, &after);
  signal(SIGINT, handler);
  EXPECT_EQ(sigismember(&after, SIGINT), 1);
}

TEST_F(PtyTerminalSignals, ASignalDuringABlockingWaitEndsIt) {
  TerminalInfo info;
  ASSERT_TRUE(OpenTerminal(PtySetup(false, /*signals=*/true), info));
  std::thread sender([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    kill(getpid(), SIGWINCH);
  });
  std::uint8_t buffer[16];
  const auto start = std::chrono::steady_clock::now();
  const TerminalRead read = ReadTerminal(buffer, sizeof buffer, -1);
  sender.join();
  EXPECT_EQ(read.events, kTerminalRepaint);
  sender = std::thread([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    kill(getpid(), SIGINT);
  });
  EXPECT_EQ(SleepTerminal(10000), kTerminalInterrupt);
  sender.join();
  const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - start);
  EXPECT_LT(waited.count(), 5000);
  EXPECT_TRUE(TakeInterruptRequest());
}

// Each signal's own action, whatever it was, comes back on closing: a handler
// of the caller's with its flags, an ignored signal, a real-time one; and a
// second session gives back the caller's actions again, not the first
// session's. Only what was blocked before is blocked again.
void OwnHandlerA(int) {}
void OwnHandlerB(int) {}

TEST_F(PtyTerminal, ClosingGivesEachSignalItsOwnActionBack) {
  struct Own {
    int number;
    sighandler_t handler;
    int flags;
  };
  const Own kOwn[] = {
      {SIGUSR1, OwnHandlerA, SA_RESTART},
      {SIGHUP, SIG_IGN, 0},
      {SIGALRM, OwnHandlerB, SA_NODEFER},
#ifdef SIGRTMIN
      {SIGRTMIN + 3, OwnHandlerB, SA_RESTART},
      {SIGRTMAX, OwnHandlerA, 0},
#endif
  };
  constexpr int kFlags = SA_RESTART | SA_NODEFER | SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
  struct sigaction saved[std::size(kOwn)];
  for (std::size_t i = 0; i < std::size(kOwn); ++i) {
    struct sigaction own {};
    sigemptyset(&own.sa_mask);
    own.sa_handler = kOwn[i].handler;
    own.sa_flags = kOwn[i].flags;
    ASSERT_EQ(sigaction(kOwn[i].number, &own, &saved[i]), 0) << kOwn[i].number;
  }
  sigset_t usr2;
  sigemptyset(&usr2);
  sigaddset(&usr2, SIGUSR2);
  sigset_t mask_before;
  ASSERT_EQ(sigprocmask(SIG_BLOCK, &usr2, &mask_before), 0);

  for (int session = 1; session <= 2; ++session) {
    TerminalInfo info;
    ASSERT_TRUE(OpenTerminal(PtySetup(false, /*signals=*/true), info));
    for (const Own& own : kOwn) {
      struct sigaction now {};
      sigaction(own.number, nullptr, &now);
      EXPECT_NE(now.sa_handler, own.handler) << "caught while open: " << own.number;
    }
    RestoreTerminal();
    for (const Own& own : kOwn) {
      struct sigaction now {};
      sigaction(own.number, nullptr, &now);
      EXPECT_EQ(now.sa_handler, own.handler) << "session " << session << ", signal " << own.number;
      EXPECT_EQ(now.sa_flags & kFlags, own.flags) << "session " << session << ", signal "
                                                  << own.number;
    }
    sigset_t mask;
    sigprocmask(SIG_BLOCK, nullptr, &mask);
    EXPECT_EQ(sigismember(&mask, SIGUSR2), 1) << "session " << session;
    EXPECT_EQ(sigismember(&mask, SIGUSR1), 0) << "session " << session;
  }

  sigprocmask(SIG_SETMASK, &mask_before, nullptr);
  for (std::size_t i = 0; i < std::size(kOwn); ++i) sigaction(kOwn[i].number, &saved[i], nullptr);
}

// The interrupt key itself: the slave becomes the child's controlling terminal,
// so the line discipline sends SIGINT for Ctrl-\ while Ctrl-C stays a key.
TEST_F(PtyTerminal, CtrlBackslashInterruptsAndCtrlCIsAKey) {
  const pid_t pid = fork();
  if (pid == 0) {
    setsid();
    if (ioctl(slave_, TIOCSCTTY, 0) != 0) _exit(10);
    TerminalInfo info;
    if (!OpenTerminal(PtySetup(false, /*signals=*/true), info)) _exit(11);
    WriteTerminal("ready", 5);
    std::uint8_t buffer[16];
    const TerminalRead key = ReadTerminal(buffer, sizeof buffer, 5000);
    if (key.bytes != 1 || buffer[0] != 3 || TakeInterruptRequest()) _exit(12);
    WriteTerminal("next", 4);
    const TerminalRead interrupt = ReadTerminal(buffer, sizeof buffer, 5000);
    if (interrupt.events != kTerminalInterrupt || !TakeInterruptRequest()) _exit(13);
    RestoreTerminal();
    _exit(0);
  }
  ASSERT_TRUE(AwaitMaster("ready"));
  Type("\x03");
  ASSERT_TRUE(AwaitMaster("next"));
  Type("\x1c");
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// Ending signals: the modes come back before the process dies by the signal.
TEST_F(PtyTerminal, SigtermAndSighupRestoreThenDieByTheSignal) {
  for (int number : {SIGTERM, SIGHUP}) {
    const int status = RunChild([&] {
      TerminalInfo info;
      if (!OpenTerminal(PtySetup(false, /*signals=*/true), info)) return 11;
      EnterScreenModes();
      raise(number);
      std::uint8_t buffer[16];
      ReadTerminal(buffer, sizeof buffer, 5000);
      return 12;
    });
    ASSERT_TRUE(WIFSIGNALED(status)) << "signal " << number << " status " << status;
    EXPECT_EQ(WTERMSIG(status), number);
    EXPECT_TRUE(SameModes(SlaveModes(), user_modes_)) << "signal " << number;
    EXPECT_NE(ReadMaster().find(sequence::kAutoWrapOn), std::string::npos);
  }
}

TEST_F(PtyTerminal, ACrashRestoresTheTerminalAndStillDiesByItsSignal) {
  for (int number : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) {
    const int status = RunChild([&] {
      TerminalInfo info;
      if (!OpenTerminal(PtySetup(false, /*signals=*/true), info)) return 11;
      EnterScreenModes();
      raise(number);
      return 12;
    });
    ASSERT_TRUE(WIFSIGNALED(status)) << "signal " << number << " status " << status;
    EXPECT_EQ(WTERMSIG(status), number);
    EXPECT_TRUE(SameModes(SlaveModes(), user_modes_)) << "signal " << number;
    const std::string sent = ReadMaster();
    EXPECT_NE(sent.find(sequence::kAutoWrapOn), std::string::npos) << "signal " << number;
    EXPECT_NE(sent.find(sequence::kCursorVisible), std::string::npos) << "signal " << number;
  }
}

// Stopped from outside: the shell gets the user's modes while the program is
// stopped, and the program takes raw mode back and repaints on continuing.
TEST_F(PtyTerminal, StoppedFromOutsideRestoresAndResumesRaw) {
  const pid_t pid = fork();
  if (pid == 0) {
    TerminalInfo info;
    if (!OpenTerminal(PtySetup(false, /*signals=*/true), info)) _exit(11);
    EnterScreenModes();
    raise(SIGTSTP);
    std::uint8_t buffer[16];
    const TerminalRead read = ReadTerminal(buffer, sizeof buffer, 5000);
    termios modes{};
    tcgetattr(slave_, &modes);
    if (read.events != kTerminalRepaint) _exit(12);
    if (modes.c_cc[VINTR] != 0x1C || (modes.c_lflag & ECHO) != 0) _exit(13);
    RestoreTerminal();
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, WUNTRACED);
  ASSERT_TRUE(WIFSTOPPED(status));
  EXPECT_TRUE(SameModes(SlaveModes(), user_modes_));
  EXPECT_NE(ReadMaster().find(sequence::kAutoWrapOn), std::string::npos);
  kill(pid, SIGCONT);
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(SameModes(SlaveModes(), user_modes_));
}


// =============================================================================
// Keys the cooked mode queued before the start
// =============================================================================

// What the user typed, from what the line discipline queued under each mix of
// the input flags that translate CR and LF.
struct Uncooking {
  const char* flags_name;
  unsigned flags;
  std::uint8_t queued;
  std::uint8_t typed;
};

TEST(UncookTypedByte, GivesBackEnterAndCtrlJ) {
  const Uncooking cases[] = {
      {"none", 0, '\r', '\r'},
      {"none", 0, '\n', '\n'},
      {"ICRNL", ICRNL, '\n', '\r'},  // Enter, the usual case
      {"ICRNL", ICRNL, '\r', '\r'},
      {"INLCR", INLCR, '\r', '\r'},  // Enter and Ctrl-J alike: Enter is likelier
      {"INLCR", INLCR, '\n', '\n'},
      {"ICRNL|INLCR", ICRNL | INLCR, '\n', '\r'},  // swapped both ways
      {"ICRNL|INLCR", ICRNL | INLCR, '\r', '\n'},
      {"IGNCR", IGNCR, '\n', '\n'},  // Enter was dropped; LF is Ctrl-J
      {"IGNCR|ICRNL", IGNCR | ICRNL, '\n', '\n'},
      {"IGNCR|INLCR", IGNCR | INLCR, '\r', '\n'},
      {"ICRNL", ICRNL, 'y', 'y'},
  };
  for (const Uncooking& c : cases) {
    EXPECT_EQ(UncookTypedByte(c.queued, c.flags), c.typed)
        << c.flags_name << " queued " << static_cast<int>(c.queued);
  }
}

// Typed before the start in the terminal's cooked mode (the line discipline turned
// Enter into LF), the keys reach the program as typed, ahead of later ones.
TEST_F(PtyTerminal, KeysQueuedInCookedModeComeFirstAsTyped) {
  Type("y\r");
  // The cooked mode has taken them once their echo is back.
  pollfd echo = {master_, POLLIN, 0};
  ASSERT_GT(poll(&echo, 1, 5000), 0);
  ReadMaster();
  TerminalInfo info;
  ASSERT_TRUE(OpenTerminal(PtySetup(), info));
  Type("z");
  EXPECT_EQ(ReadAll(), "y\r");
  EXPECT_EQ(ReadAll(), "z");
}

}  // namespace
}  // namespace keldra
