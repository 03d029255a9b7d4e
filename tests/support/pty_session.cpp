// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Keldra Project Team
#include "tests/support/pty_session.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/support/portable.h"

#ifndef KELDRA_BINARY_DIR
#error "KELDRA_BINARY_DIR must name the build folder that holds the programs"
#endif

namespace keldra::testing {

namespace {

using Clock = std::chrono::steady_clock;

void WriteAll(int fd, const char* bytes, std::size_t length) {
  while (length > 0) {
    const ssize_t written = write(fd, bytes, length);
    if (written > 0) {
      bytes += written;
      length -= static_cast<std::size_t>(written);
    } else if (written < 0 && errno == EAGAIN) {
      pollfd out = {fd, POLLOUT, 0};
      poll(&out, 1, 100);
    } else if (written < 0 && errno == EINTR) {
      continue;
    } else {
      return;  // the program is gone; nothing is waiting for these bytes
    }
  }
}

void SetCloseOnExec(int fd) {
  fcntl(fd, F_SETFD, fcntl(fd, F_GETFD) | FD_CLOEXEC);
}

// ---------------------------------------------------------------------------
// The environment the program gets
// ---------------------------------------------------------------------------

void SetEntry(std::vector<std::string>& environment, const std::string& entry) {
  const std::size_t equals = entry.find('=');
  const std::string name = entry.substr(0, equals);
  std::erase_if(environment, [&](const std::string& existing) {
    return existing.compare(0, name.size() + 1, name + "=") == 0;
  });
  if (equals != std::string::npos) environment.push_back(entry);
}

// A small, fixed environment: what the user's locale or terminal happens to be
// must not change what the tests see. Sanitizer settings pass through.
std::vector<std::string> ProgramEnvironment(const SessionOptions& options) {
  std::vector<std::string> environment;
  for (const char* name :
       {"PATH", "HOME", "TMPDIR", "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
    if (const char* value = std::getenv(name))
      environment.push_back(std::string(name) + "=" + value);
  }
  SetEntry(environment, "TERM=xterm-256color");
  SetEntry(environment, "LANG=C.UTF-8");
  for (const std::string& entry : options.environment) SetEntry(environment, entry);
  return environment;
}

std::vector<char*> CStrings(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

// ---------------------------------------------------------------------------
// Starting the program: a session leader that runs it as a foreground job
// ---------------------------------------------------------------------------

// Everything the child processes need, prepared before fork.
struct Launch {
  std::string path;
  std::vector<char*> argv;
  std::vector<char*> envp;
  std::string directory;
  std::string stdout_path;  // "" keeps the terminal
  std::string stderr_path;
  bool stdout_to_closed_pipe = false;
  long file_size_limit = -1;
  long open_files_limit = -1;
  bool terminal = true;
  int master = -1;
  int slave = -1;
  int status_fd = -1;  // write end: the program's pid, then every wait status
  int quit_key_fd = -1;  // write end: the program is ready for the quit key to be typed
};

// Holds SIGQUIT back, has the test type the quit key, and waits until the
// terminal's SIGQUIT is pending: the program then starts with it, as if the key
// had been pressed in its first moment. SIGQUIT stays blocked across exec, and
// the program's own handlers take it when they unblock it.
void TakeQuitKeyBeforeStart(int ready_fd) {
  sigset_t quit;
  sigemptyset(&quit);
  sigaddset(&quit, SIGQUIT);
  sigprocmask(SIG_BLOCK, &quit, nullptr);
  const char ready = 'q';
  WriteAll(ready_fd, &ready, 1);
  close(ready_fd);
  for (int tries = 0; tries < 5000; ++tries) {
    sigset_t pending;
    sigpending(&pending);
    if (sigismember(&pending, SIGQUIT) == 1) return;
    usleep(1000);
  }
}

void RedirectTo(const std::string& path, int fd) {
  if (path.empty()) return;
  const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (file < 0) return;
  dup2(file, fd);
  close(file);
}

[[noreturn]] void RunProgram(const Launch& launch) {
  DieWithParent();
  setpgid(0, 0);
  // Become the terminal's foreground job, as a shell makes its jobs; SIGTTOU is
  // still ignored here, inherited from the leader.
  if (launch.terminal) tcsetpgrp(STDIN_FILENO, getpid());
  if (chdir(launch.directory.c_str()) != 0) _exit(126);
  RedirectTo(launch.stdout_path, STDOUT_FILENO);
  RedirectTo(launch.stderr_path, STDERR_FILENO);
  if (launch.stdout_to_closed_pipe) {
    int ends[2];
    if (pipe(ends) != 0) _exit(126);
    close(ends[0]);
    dup2(ends[1], STDOUT_FILENO);
    close(ends[1]);
  }
  if (launch.file_size_limit >= 0) {
    const rlimit limit = {static_cast<rlim_t>(launch.file_size_limit),
                          static_cast<rlim_t>(launch.file_size_limit)};
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  close(launch.status_fd);
  if (launch.open_files_limit >= 0) {
    // Nothing but the three standard streams reaches the program.
    CloseFrom(3, true);
    const rlimit limit = {static_cast<rlim_t>(launch.open_files_limit),
                          static_cast<rlim_t>(launch.open_files_limit)};
    setrlimit(RLIMIT_NOFILE, &limit);
  }
  // Ignored signals stay ignored across exec: give the program a clean start.
  for (int sig = 1; sig < NSIG; ++sig) signal(sig, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  if (launch.quit_key_fd >= 0) TakeQuitKeyBeforeStart(launch.quit_key_fd);
  execve(launch.path.c_str(), launch.argv.data(), launch.envp.data());
  const std::string message = "cannot run " + launch.path + ": " + std::strerror(errno) + "\r\n";
  WriteAll(STDERR_FILENO, message.data(), message.size());
  _exit(127);
}

[[noreturn]] void RunSessionLeader(const Launch& launch) {
  DieWithParent();
  if (launch.terminal) {
    close(launch.master);
    if (login_tty(launch.slave) != 0) _exit(126);
  } else {
    setsid();
    const int null_input = open("/dev/null", O_RDONLY);
    dup2(null_input, STDIN_FILENO);
    close(null_input);
  }
  for (int sig : {SIGTTOU, SIGTTIN, SIGTSTP, SIGINT, SIGQUIT, SIGHUP}) signal(sig, SIG_IGN);
  // An ignored SIGCHLD, inherited from whoever ran the tests, would make waitpid
  // below fail and every program look killed.
  signal(SIGCHLD, SIG_DFL);
  // The pid is handed out only once the program runs (its exec closes this
  // pipe): before that it still ignores what the leader ignores, and a signal
  // a test sent at once would be lost.
  int exec_pipe[2];
  if (OpenPipe(exec_pipe, O_CLOEXEC) != 0) _exit(126);
  const pid_t program = fork();
  if (program == 0) {
    close(exec_pipe[0]);
    RunProgram(launch);
  }
  if (program < 0) _exit(126);
  setpgid(program, program);
  close(exec_pipe[1]);
  char ignored;
  while (read(exec_pipe[0], &ignored, 1) < 0 && errno == EINTR) {
  }
  close(exec_pipe[0]);
  WriteAll(launch.status_fd, reinterpret_cast<const char*>(&program), sizeof program);
  for (;;) {
    int status = 0;
    if (waitpid(program, &status, WUNTRACED | WCONTINUED) < 0) {
      if (errno == EINTR) continue;
      _exit(0);
    }
    WriteAll(launch.status_fd, reinterpret_cast<const char*>(&status), sizeof status);
    if (WIFEXITED(status) || WIFSIGNALED(status)) _exit(0);
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// The session
// ---------------------------------------------------------------------------

struct PtySession::Impl {
  SessionOptions options;
  std::string directory;
  int master = -1;
  int slave = -1;  // kept open so the modes can be read after the program has ended
  int status_fd = -1;
  pid_t leader = -1;
  pid_t program = -1;
  std::unique_ptr<TerminalScreen> terminal;
  std::string output;
  termios initial_modes{};
  bool exited = false;
  bool stopped = false;
  int exit_status = -1;
  bool reading_paused = false;

  // Set while the emulator takes a cursor query that came right after a box glyph.
  bool widen_next_report = false;

  // The emulator's replies go back to the program as the terminal would send
  // them; a cursor report right after a box glyph says one column further when
  // the terminal draws those glyphs two cells wide.
  void ReplyToProgram(std::string_view bytes) {
    if (!options.terminal_replies) return;
    std::string reply(bytes);
    int row = 0;
    int column = 0;
    const bool report = std::sscanf(reply.c_str(), "\x1b[%d;%dR", &row, &column) == 2;
    if (!options.attributes_answer.empty() && reply.size() > 3 && reply.compare(0, 3, "\x1b[?") == 0 &&
        reply.back() == 'c') {
      reply = options.attributes_answer;
    }
    if (widen_next_report && report) {
      reply = "\x1b[" + std::to_string(row) + ";" +
              std::to_string(column + options.box_glyph_cells - 1) + "R";
      widen_next_report = false;
    }
    SendReply(std::move(reply), report ? options.cursor_report_extra_delay_ms : 0);
  }

  // A reply held back by options.reply_delay_ms, or output by output_delay_ms,
  // and when it is due.
  struct Held {
    Clock::time_point due;
    std::string bytes;
  };
  std::vector<Held> held_replies;
  std::vector<Held> held_output;

  void SendReply(std::string reply, int extra_delay_ms = 0) {
    const int delay = options.reply_delay_ms + extra_delay_ms;
    if (delay > 0) {
      held_replies.push_back({Clock::now() + std::chrono::milliseconds(delay), std::move(reply)});
      return;
    }
    WriteAll(master, reply.data(), reply.size());
  }

  // Takes out the held bytes whose time has come, in the order of their times
  // (in the order they were made among equal ones), and hands each to `send`.
  template <typename Send>
  static void TakeDue(std::vector<Held>& held, Send send) {
    std::stable_sort(held.begin(), held.end(),
                     [](const Held& a, const Held& b) { return a.due < b.due; });
    std::size_t sent = 0;
    while (sent < held.size() && held[sent].due <= Clock::now()) send(held[sent++].bytes);
    held.erase(held.begin(), held.begin() + static_cast<long>(sent));
  }

  // True when held output was shown: the screen has changed.
  bool SendDueReplies() {
    TakeDue(held_replies, [&](const std::string& bytes) {
      WriteAll(master, bytes.data(), bytes.size());
    });
    bool shown = false;
    TakeDue(held_output, [&](const std::string& bytes) {
      ShowOutput(bytes);
      shown = true;
    });
    return shown;
  }

  // Milliseconds until the next held reply or output is due, capped at `limit`.
  int UntilNextReply(int limit) const {
    auto left = std::chrono::milliseconds(limit);
    for (const std::vector<Held>* held : {&held_replies, &held_output}) {
      for (const Held& one : *held) {
        left = std::min(left, std::chrono::duration_cast<std::chrono::milliseconds>(
                                  one.due - Clock::now()));
      }
    }
    return static_cast<int>(std::clamp<long long>(left.count(), 0, limit));
  }

  // The program's output as the terminal receives it.
  void ShowOutput(const std::string& bytes) {
    output += bytes;
    FeedEmulator(bytes.data(), bytes.size());
  }

  // Neither emulator is told its default colours, so the background query is
  // answered here, from the configured paper, in its place in the stream.
  void AnswerBackgroundQuery() {
    if (!options.terminal_replies || !options.answers_background_query) return;
    char reply[64];
    const Rgb& paper = options.default_paper;
    const int reply_length =
        std::snprintf(reply, sizeof reply, "\x1b]11;rgb:%02x%02x/%02x%02x/%02x%02x\x1b\\",
                      paper.red, paper.red, paper.green, paper.green, paper.blue, paper.blue);
    SendReply(std::string(reply, static_cast<std::size_t>(reply_length)));
  }

  // Feeds program output to the emulator, one query at a time: the background
  // query is answered here and not passed on, and a cursor query right after a
  // box glyph can be told apart.
  bool stray_reply_sent = false;

  // Feeds a write of the program to the emulator; the stray reply follows the
  // answers to the first one that asked anything.
  void FeedEmulator(const char* bytes, std::size_t length) {
    FeedQueries(bytes, length);
    if (stray_reply_sent || options.stray_reply.empty() || !options.terminal_replies) return;
    if (!QueriedIn(std::string_view(bytes, length))) return;
    stray_reply_sent = true;
    SendReply(options.stray_reply);
  }

  static bool QueriedIn(std::string_view bytes) {
    for (std::string_view query : {"\x1b[6n", "\x1b[c", "\x1b]11;?"}) {
      if (bytes.find(query) != std::string_view::npos) return true;
    }
    return false;
  }

  void FeedQueries(const char* bytes, std::size_t length) {
    static constexpr std::string_view kCursorQuery = "\x1b[6n";
    static constexpr std::string_view kBackgroundQuery = "\x1b]11;?";
    static constexpr std::string_view kVersionQuery = "\x1b[>0q";
    const std::string_view all(bytes, length);
    std::size_t at = 0;
    while (at < length) {
      const std::size_t cursor = all.find(kCursorQuery, at);
      const std::size_t background = all.find(kBackgroundQuery, at);
      const std::size_t version =
          options.terminal_version.empty() ? std::string_view::npos : all.find(kVersionQuery, at);
      const std::size_t query = std::min({cursor, background, version});
      terminal->Feed(all.substr(at, query == std::string_view::npos ? length - at : query - at));
      if (query == std::string_view::npos) return;
      if (query == version) {
        if (options.terminal_replies) {
          SendReply("\x1bP>|" + options.terminal_version + "\x1b\\");
        }
        at = query + kVersionQuery.size();
        continue;
      }
      if (query == background) {
        // The query ends with BEL or with ST (ESC \\).
        std::size_t end = query + kBackgroundQuery.size();
        if (end < length && all[end] == '\a') {
          end += 1;
        } else if (end + 1 < length && all[end] == '\x1b' && all[end + 1] == '\\') {
          end += 2;
        }
        AnswerBackgroundQuery();
        at = end;
        continue;
      }
      // U+2500 to U+257F are E2 94 xx and E2 95 xx in UTF-8, é is C3 A9.
      const std::string_view before = all.substr(0, query);
      const auto byte_back = [&](std::size_t back) {
        return static_cast<unsigned char>(before[before.size() - back]);
      };
      const bool after_box_glyph = before.size() >= 3 && byte_back(3) == 0xE2 &&
                                   (byte_back(2) == 0x94 || byte_back(2) == 0x95);
      const bool after_e_acute = before.size() >= 2 && byte_back(2) == 0xC3 && byte_back(1) == 0xA9;
      widen_next_report = options.box_glyph_cells != 1 && (after_box_glyph || after_e_acute);
      terminal->Feed(kCursorQuery);
      widen_next_report = false;
      at = query + kCursorQuery.size();
    }
  }

  void StartEmulator() {
    terminal = MakeTerminalScreen(options.emulator, options.columns, options.rows,
                                  options.terminal_utf8);
    terminal->OnReply([this](std::string_view bytes) { ReplyToProgram(bytes); });
  }

  // What a colour the emulator holds looks like: xterm's default palette, its
  // 256-colour set, and the configured default colours.
  Rgb ShownRgb(const ScreenColour& colour, bool ink) const {
    std::uint32_t rgb = 0;
    switch (colour.kind) {
      case ScreenColour::Kind::Default:
        return ink ? options.default_ink : options.default_paper;
      case ScreenColour::Kind::Indexed:
        if (colour.index < 16) return kXtermPalette[colour.index];
        rgb = Xterm256Rgb(colour.index);
        break;
      case ScreenColour::Kind::Rgb:
        rgb = colour.rgb;
        break;
    }
    return {static_cast<int>(rgb >> 16), static_cast<int>((rgb >> 8) & 0xFF),
            static_cast<int>(rgb & 0xFF)};
  }

  void TakeStatus(int status) {
    if (WIFSTOPPED(status)) {
      stopped = true;
    } else if (WIFCONTINUED(status)) {
      stopped = false;
    } else if (WIFEXITED(status)) {
      exited = true;
      exit_status = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
      exited = true;
      exit_status = 128 + WTERMSIG(status);
    }
  }

  void ReadStatuses() {
    int statuses[16];
    const ssize_t got = read(status_fd, statuses, sizeof statuses);
    if (got <= 0) {
      if (got == 0 || (errno != EAGAIN && errno != EINTR)) {
        close(status_fd);
        status_fd = -1;
        if (!exited) {  // the leader vanished: nobody can report the program any more
          exited = true;
          exit_status = 128 + SIGKILL;
        }
      }
      return;
    }
    for (ssize_t i = 0; i < got / static_cast<ssize_t>(sizeof(int)); ++i) TakeStatus(statuses[i]);
  }

  // Reads the program's output into the emulator; returns the number of bytes.
  std::size_t ReadOutput() {
    std::size_t total = 0;
    char buffer[4096];
    for (;;) {
      const ssize_t got = read(master, buffer, sizeof buffer);
      if (got <= 0) {
        if (got < 0 && errno == EINTR) continue;
        return total;
      }
      std::string bytes(buffer, static_cast<std::size_t>(got));
      if (options.output_delay_ms > 0) {
        held_output.push_back(
            {Clock::now() + std::chrono::milliseconds(options.output_delay_ms), std::move(bytes)});
      } else {
        ShowOutput(bytes);
      }
      total += static_cast<std::size_t>(got);
    }
  }

  // Waits up to `timeout_ms` for output or news of the program; returns the
  // number of output bytes read.
  std::size_t Pump(int timeout_ms) {
    if (SendDueReplies()) return 0;  // the caller looks at the screen first
    const int wait = UntilNextReply(timeout_ms < 0 ? 0 : timeout_ms);
    pollfd fds[2];
    nfds_t count = 0;
    if (master >= 0 && !reading_paused) fds[count++] = {master, POLLIN, 0};
    if (status_fd >= 0) fds[count++] = {status_fd, POLLIN, 0};
    if (count == 0) return 0;
    if (poll(fds, count, wait) <= 0) {
      SendDueReplies();
      return 0;
    }
    std::size_t total = 0;
    for (nfds_t i = 0; i < count; ++i) {
      if (fds[i].revents == 0) continue;
      if (fds[i].fd == master) {
        total += ReadOutput();
      } else {
        ReadStatuses();
      }
    }
    return total;
  }

  // After the program ends, what it wrote last may still be on its way through
  // the pseudo-terminal.
  void Drain() {
    if (master < 0 || reading_paused) return;
    while (Pump(50) > 0) {
    }
  }

  bool ScreenShows(std::string_view text) const {
    for (int row = 1; row <= options.rows; ++row) {
      if (RowText(row).find(text) != std::string::npos) return true;
    }
    return false;
  }

  char32_t GlyphAt(int column, int row) const {
    if (column < 1 || column > options.columns || row < 1 || row > options.rows) return U' ';
    return terminal->CellAt(column, row).glyph;
  }

  std::string TextAt(int first, int last, int row) const {
    std::string text;
    for (int column = first; column <= last; ++column) text += Utf8(GlyphAt(column, row));
    return text;
  }

  std::string RowText(int row) const { return TextAt(1, options.columns, row); }

  void KillAndReap() {
    if (program > 0 && !exited) {
      kill(program, SIGKILL);
      const auto deadline = Clock::now() + std::chrono::seconds(5);
      while (!exited && status_fd >= 0 && Clock::now() < deadline) Pump(50);
    }
    if (leader > 0) {
      int status = 0;
      if (waitpid(leader, &status, WNOHANG) == 0) {
        // The leader leaves as soon as it has reported the program's end.
        const auto deadline = Clock::now() + std::chrono::seconds(2);
        while (waitpid(leader, &status, WNOHANG) == 0 && Clock::now() < deadline) usleep(1000);
        if (waitpid(leader, &status, WNOHANG) == 0) {
          kill(leader, SIGKILL);
          waitpid(leader, &status, 0);
        }
      }
      leader = -1;
    }
  }
};

PtySession::PtySession(const SessionOptions& options) : impl_(new Impl) {
  Impl& s = *impl_;
  s.options = options;

  const char* temp_root = std::getenv("TMPDIR");
  std::string pattern =
      std::string(temp_root && *temp_root ? temp_root : "/tmp") + "/keldra-e2e-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) {
    std::perror("mkdtemp");
    std::abort();
  }
  s.directory = pattern;
  if (options.write_question_file) {
    std::ofstream(s.directory + "/quendar.txt", std::ios::binary) << options.question_file;
  }
  if (options.prepare) options.prepare(s.directory);

  Launch launch;
  launch.path = BuildPath(options.program);
  launch.directory = s.directory;
  launch.terminal = options.terminal;
  launch.stdout_to_closed_pipe = options.stdout_to_closed_pipe;
  launch.file_size_limit = options.file_size_limit;
  launch.open_files_limit = options.open_files_limit;
  std::string stdout_name = options.stdout_file;
  std::string stderr_name = options.stderr_file;
  if (!options.terminal) {
    if (stdout_name.empty()) stdout_name = "stdout.txt";
    if (stderr_name.empty()) stderr_name = "stderr.txt";
  }
  if (!stdout_name.empty()) launch.stdout_path = s.directory + "/" + stdout_name;
  if (!stderr_name.empty()) launch.stderr_path = s.directory + "/" + stderr_name;
  std::vector<std::string> argv = {launch.path};
  argv.insert(argv.end(), options.arguments.begin(), options.arguments.end());
  std::vector<std::string> environment = ProgramEnvironment(options);
  launch.argv = CStrings(argv);
  launch.envp = CStrings(environment);

  if (options.terminal) {
    winsize size{};
    size.ws_col = static_cast<unsigned short>(options.columns);
    size.ws_row = static_cast<unsigned short>(options.rows);
    if (openpty(&s.master, &s.slave, nullptr, nullptr, &size) != 0) {
      std::perror("openpty");
      std::abort();
    }
    SetCloseOnExec(s.master);
    SetCloseOnExec(s.slave);
    tcgetattr(s.slave, &s.initial_modes);
    launch.master = s.master;
    launch.slave = s.slave;
  }
  int status_pipe[2];
  if (OpenPipe(status_pipe, O_CLOEXEC) != 0) {
    std::perror("pipe2");
    std::abort();
  }
  launch.status_fd = status_pipe[1];
  int quit_pipe[2] = {-1, -1};
  if (options.quit_key_before_start && pipe2(quit_pipe, O_CLOEXEC) == 0) {
    launch.quit_key_fd = quit_pipe[1];
  }
  s.StartEmulator();
  s.terminal->Feed(options.screen_before);
  if (!options.typed_before_start.empty() && s.master >= 0) {
    // The line discipline takes the keys in its cooked mode; its echo shows it has.
    WriteAll(s.master, options.typed_before_start.data(), options.typed_before_start.size());
    // All of it is through once the echo has come and stopped for a moment.
    pollfd echo = {s.master, POLLIN, 0};
    for (int wait_ms = 5000; poll(&echo, 1, wait_ms) > 0; wait_ms = 200) {
      char buffer[4096];
      const ssize_t got = read(s.master, buffer, sizeof buffer);
      if (got <= 0) break;
      s.terminal->Feed({buffer, static_cast<std::size_t>(got)});
    }
  }

  std::fflush(nullptr);
  s.leader = fork();
  if (s.leader == 0) RunSessionLeader(launch);
  close(status_pipe[1]);
  if (quit_pipe[0] >= 0) {
    close(quit_pipe[1]);
    pollfd ready = {quit_pipe[0], POLLIN, 0};
    char byte = 0;
    if (poll(&ready, 1, 5000) > 0 && read(quit_pipe[0], &byte, 1) == 1) {
      WriteAll(s.master, "\x1c", 1);
    }
    close(quit_pipe[0]);
  }
  s.status_fd = status_pipe[0];
  if (s.leader < 0 || read(s.status_fd, &s.program, sizeof s.program) != sizeof s.program) {
    std::perror("starting the program");
    std::abort();
  }
  fcntl(s.status_fd, F_SETFL, fcntl(s.status_fd, F_GETFL) | O_NONBLOCK);
  if (s.master >= 0) fcntl(s.master, F_SETFL, fcntl(s.master, F_GETFL) | O_NONBLOCK);
}

PtySession::~PtySession() {
  Impl& s = *impl_;
  s.KillAndReap();
  if (s.status_fd >= 0) close(s.status_fd);
  if (s.master >= 0) close(s.master);
  if (s.slave >= 0) close(s.slave);
  std::error_code ignored;
  std::filesystem::remove_all(s.directory, ignored);
  delete impl_;
}

void PtySession::Type(std::string_view bytes) {
  if (impl_->master >= 0) WriteAll(impl_->master, bytes.data(), bytes.size());
}

bool PtySession::WaitUntil(const std::function<bool()>& condition, int timeout_ms) {
  Impl& s = *impl_;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    if (condition()) return true;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return false;
    const std::size_t got = s.Pump(static_cast<int>(std::min<long>(left.count(), 50)));
    if (got == 0 && s.exited) {
      s.Drain();
      return condition();
    }
  }
}

bool PtySession::WaitForText(std::string_view text, int timeout_ms) {
  return WaitUntil([&] { return impl_->ScreenShows(text); }, timeout_ms);
}

void PtySession::Settle(int quiet_ms, int timeout_ms) {
  Impl& s = *impl_;
  const auto start = Clock::now();
  auto last_output = start;
  for (;;) {
    const auto now = Clock::now();
    const auto quiet = std::chrono::duration_cast<std::chrono::milliseconds>(now - last_output);
    const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(now - start);
    if (quiet.count() >= quiet_ms || spent.count() >= timeout_ms) return;
    const long wait = std::min<long>(quiet_ms - quiet.count(), timeout_ms - spent.count());
    if (s.Pump(static_cast<int>(wait)) > 0) {
      last_output = Clock::now();
    } else if (s.exited) {
      s.Drain();
      return;
    }
  }
}

void PtySession::TypeAndSettle(std::string_view bytes, int quiet_ms) {
  Type(bytes);
  Settle(quiet_ms);
}

std::string PtySession::Row(int row) const {
  return impl_->RowText(row);
}

std::string PtySession::Text(int first_column, int last_column, int row) const {
  return impl_->TextAt(first_column, last_column, row);
}

std::string PtySession::Screen() const {
  std::string screen;
  for (int row = 1; row <= impl_->options.rows; ++row) {
    if (row > 1) screen += '\n';
    screen += Row(row);
  }
  return screen;
}

char32_t PtySession::Glyph(int column, int row) const {
  return impl_->GlyphAt(column, row);
}

CellColours PtySession::Colours(int column, int row) const {
  const ScreenCell cell = impl_->terminal->CellAt(column, row);
  CellColours colours{PcColourOf(cell.ink), PcColourOf(cell.paper)};
  if (cell.reverse) std::swap(colours.ink, colours.paper);
  return colours;
}

std::pair<Rgb, Rgb> PtySession::ColoursRgb(int column, int row) const {
  const ScreenCell cell = impl_->terminal->CellAt(column, row);
  Rgb ink = impl_->ShownRgb(cell.ink, true);
  Rgb paper = impl_->ShownRgb(cell.paper, false);
  if (cell.reverse) std::swap(ink, paper);
  return {ink, paper};
}

std::pair<int, int> PtySession::Cursor() const {
  return impl_->terminal->Cursor();
}

bool PtySession::CursorVisible() const {
  return impl_->terminal->CursorVisible();
}

int PtySession::WaitForExit(int timeout_ms) {
  Impl& s = *impl_;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!s.exited && s.status_fd >= 0 && Clock::now() < deadline) s.Pump(50);
  if (!s.exited) return -1;
  s.Drain();
  return s.exit_status;
}

bool PtySession::Exited() const {
  return impl_->exited;
}

int PtySession::RunInTerminal(const std::string& command, int timeout_ms) {
  Impl& s = *impl_;
  if (s.slave < 0) return -1;
  const pid_t pid = fork();
  if (pid == 0) {
    DieWithParent();
    if (chdir(s.directory.c_str()) != 0) _exit(126);
    for (int fd = 0; fd < 3; ++fd) dup2(s.slave, fd);
    CloseFrom(3, false);
    execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  if (pid < 0) return -1;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (Clock::now() >= deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    s.Pump(20);
  }
  s.Drain();
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

bool PtySession::WaitForStopped(int timeout_ms) {
  Impl& s = *impl_;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!s.stopped && !s.exited && Clock::now() < deadline) s.Pump(20);
  s.Drain();
  return s.stopped;
}

bool PtySession::WaitForContinued(int timeout_ms) {
  Impl& s = *impl_;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  while (s.stopped && !s.exited && Clock::now() < deadline) s.Pump(20);
  return !s.stopped && !s.exited;
}

int PtySession::ProgramId() const {
  return impl_->program;
}

void PtySession::PauseReading(bool paused) {
  impl_->reading_paused = paused;
}

int PtySession::UnreadOutput() const {
  int count = 0;
  if (impl_->master < 0 || ioctl(impl_->master, FIONREAD, &count) != 0) return 0;
  return count;
}

void PtySession::DeliverHeldReplies() {
  Impl& s = *impl_;
  while (!s.held_replies.empty() || !s.held_output.empty()) s.Pump(s.UntilNextReply(1000));
  s.Pump(20);
}

std::string PtySession::TakePendingInput() {
  Impl& s = *impl_;
  termios modes{};
  if (s.slave < 0 || tcgetattr(s.slave, &modes) != 0) return "";
  // Read as a program in raw mode would: a line not yet ended counts too.
  termios raw = modes;
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  tcsetattr(s.slave, TCSANOW, &raw);
  // The pseudo-terminal hands typed bytes on a moment after they are written, in
  // order: everything sent before is in once a marker typed now has come through.
  static constexpr char kMarker = '~';
  [[maybe_unused]] const ssize_t typed = write(s.master, &kMarker, 1);
  std::string pending;
  char buffer[256];
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (pending.empty() || pending.back() != kMarker) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd ready = {s.slave, POLLIN, 0};
    if (left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) <= 0) break;
    const ssize_t got = read(s.slave, buffer, sizeof buffer);
    if (got <= 0) break;
    pending.append(buffer, static_cast<std::size_t>(got));
  }
  if (!pending.empty() && pending.back() == kMarker) pending.pop_back();
  tcsetattr(s.slave, TCSANOW, &modes);
  return pending;
}

int PtySession::UnreadInput() const {
  int count = 0;
  if (impl_->slave < 0 || ioctl(impl_->slave, FIONREAD, &count) != 0) return 0;
  return count;
}

const std::string& PtySession::Directory() const {
  return impl_->directory;
}

std::string PtySession::ReadFile(const std::string& name) const {
  std::ifstream file(impl_->directory + "/" + name, std::ios::binary);
  std::ostringstream contents;
  contents << file.rdbuf();
  return contents.str();
}

const std::string& PtySession::Output() const {
  return impl_->output;
}

void PtySession::InjectOutput(std::string_view bytes) {
  impl_->terminal->Feed(bytes);
}

void PtySession::Resize(int columns, int rows) {
  impl_->terminal->Resize(columns, rows);
  impl_->options.columns = columns;
  impl_->options.rows = rows;
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  ioctl(impl_->master, TIOCSWINSZ, &size);
}

void PtySession::Signal(int signal_number) {
  if (!impl_->exited) kill(impl_->program, signal_number);
}

// ---------------------------------------------------------------------------
// Terminal modes and the restore sequences
// ---------------------------------------------------------------------------

std::string PtySession::TerminalModesDifference() const {
  const Impl& s = *impl_;
  if (s.slave < 0) return "no terminal";
  termios now{};
  if (tcgetattr(s.slave, &now) != 0) return std::string("tcgetattr: ") + std::strerror(errno);
  std::ostringstream difference;
  auto flag = [&](const char* name, tcflag_t before, tcflag_t after) {
    if (before != after) {
      difference << name << " 0x" << std::hex << before << " became 0x" << after << std::dec
                 << "; ";
    }
  };
  flag("c_iflag", s.initial_modes.c_iflag, now.c_iflag);
  flag("c_oflag", s.initial_modes.c_oflag, now.c_oflag);
  flag("c_cflag", s.initial_modes.c_cflag, now.c_cflag);
  flag("c_lflag", s.initial_modes.c_lflag, now.c_lflag);
  for (int i = 0; i < NCCS; ++i) {
    if (s.initial_modes.c_cc[i] != now.c_cc[i]) {
      difference << "c_cc[" << i << "] " << int{s.initial_modes.c_cc[i]} << " became "
                 << int{now.c_cc[i]} << "; ";
    }
  }
  return difference.str();
}

bool PtySession::TerminalModesRestored() const {
  return TerminalModesDifference().empty();
}

bool PtySession::TerminalRaw() const {
  termios now{};
  if (impl_->slave < 0 || tcgetattr(impl_->slave, &now) != 0) return false;
  return (now.c_lflag & (ICANON | ECHO)) == 0;
}

bool PtySession::RestoreSentLast() const {
  const std::string& out = impl_->output;
  long last_drawing = -1, last_shown = -1, last_wrap_off = -1, last_wrap_on = -1;
  for (std::size_t i = 0; i + 1 < out.size(); ++i) {
    if (out[i] != '\x1b' || out[i + 1] != '[') continue;
    std::size_t end = i + 2;
    while (end < out.size() && static_cast<unsigned char>(out[end]) >= 0x20 &&
           static_cast<unsigned char>(out[end]) <= 0x3F) {
      ++end;
    }
    if (end >= out.size()) break;
    const std::string parameters = out.substr(i + 2, end - i - 2);
    const char final_byte = out[end];
    const long at = static_cast<long>(i);
    if (parameters == "?25" && final_byte == 'h') {
      last_shown = at;
    } else if (parameters == "?7" && final_byte == 'h') {
      last_wrap_on = at;
    } else if (parameters == "?7" && final_byte == 'l') {
      last_wrap_off = at;
      last_drawing = at;
    } else if (parameters == "?25" && final_byte == 'l') {
      last_drawing = at;
    } else if (final_byte == 'm') {
      if (!parameters.empty() && parameters != "0") last_drawing = at;
    } else if (std::strchr("HfJKABCDGdX@PLM", final_byte) != nullptr) {
      last_drawing = at;
    }
    i = end;
  }
  if (last_shown < 0 || last_shown < last_drawing) return false;
  return last_wrap_off < 0 || last_wrap_on > last_wrap_off;
}

// ---------------------------------------------------------------------------
// Programs and question files
// ---------------------------------------------------------------------------

std::string BuildPath(const std::string& program) {
  if (!program.empty() && program.front() == '/') return program;
  // Lets the same tests drive an installed copy, e.g. KELDRA_PROGRAM_DIR=/usr/bin.
  const char* program_dir = std::getenv("KELDRA_PROGRAM_DIR");
  if (program_dir != nullptr && *program_dir != '\0') {
    return std::string(program_dir) + "/" + program;
  }
  return std::string(KELDRA_BINARY_DIR) + "/" + program;
}

QuestionList MakeQuestions(std::string_view categories) {
  QuestionList questions;
  for (int n = 1; n <= 180; ++n) {
    questions.texts.push_back("Statement " + std::to_string(n));
    questions.categories += categories.empty() ? 'G' : categories[(n - 1) % categories.size()];
  }
  return questions;
}

std::string QuestionFileText(const QuestionList& questions) {
  std::string file;
  for (std::size_t i = 0; i < questions.texts.size(); ++i) {
    file += questions.texts[i];
    file += "\r\n";
    file += i < questions.categories.size() ? questions.categories[i] : 'G';
    file += "\r\n";
  }
  return file;
}

std::string MakeQuestionFile(std::string_view categories) {
  return QuestionFileText(MakeQuestions(categories));
}

namespace {
double Luminance(Rgb rgb) {
  auto linear = [](int component) {
    const double c = component / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * linear(rgb.red) + 0.7152 * linear(rgb.green) + 0.0722 * linear(rgb.blue);
}
}  // namespace

double ContrastRatio(Rgb a, Rgb b) {
  const double la = Luminance(a);
  const double lb = Luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

std::string Utf8(char32_t c) {
  std::string out;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

}  // namespace keldra::testing
