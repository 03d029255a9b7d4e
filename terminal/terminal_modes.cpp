// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Keldra Project Team
// The modes the program sets on the terminal, each recorded with its undo and
// unwound in reverse: raw mode in the termios, then the terminal's own modes
// set by a pair of sequences (auto-wrap off, from the first screen on).
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "terminal/escape_sequences.h"
#include "terminal/terminal_session.h"

namespace keldra {
namespace terminal {

namespace {

// Ctrl-\ becomes the interrupt key, so that Ctrl-C reaches the program as 3.
constexpr cc_t kInterruptKey = 0x1C;

// How long giving the terminal back waits for a terminal that has stopped
// reading (a stalled link, a paused emulator): the bytes are dropped after it,
// since an ending must not hang on the very terminal it gives back.
constexpr int kRestoreWaitMs = 200;

void PushMode(ModeKind kind, const char* set, const char* undo) {
  if (g_session.mode_count >= kMaxModeChanges) return;
  g_session.modes[g_session.mode_count++] = ModeChange{kind, set, undo};
}

// No echo, no line editing, no flow control, no CR/LF translation either way;
// signals stay on, but only Ctrl-\ raises one (SIGINT). Ctrl-C, Ctrl-Z and
// Ctrl-S all reach the program as the codes 3, 26 and 19. The interrupt key
// flushes nothing in the terminal (NOFLSH): the program drops the queued keys
// itself, once it has taken the terminal's answers among them.
termios RawModes(const termios& user) {
  termios raw = user;
  raw.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
  raw.c_oflag &= ~OPOST;
  raw.c_lflag &= ~(ECHO | ECHONL | ICANON | IEXTEN);
  raw.c_lflag |= ISIG | NOFLSH;
  raw.c_cflag &= ~(CSIZE | PARENB);
  raw.c_cflag |= CS8;
  raw.c_cc[VINTR] = kInterruptKey;
  raw.c_cc[VQUIT] = _POSIX_VDISABLE;
  raw.c_cc[VSUSP] = _POSIX_VDISABLE;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  return raw;
}

// Sets the modes, taking effect at once. Started in the background, the program
// is stopped by SIGTTOU here until brought to the foreground, then tries again.
bool SetModesNow(const termios& modes) {
  for (;;) {
    if (tcsetattr(g_session.input_fd, TCSANOW, &modes) == 0) return true;
    if (errno != EINTR) return false;
    if (g_stop_request.exchange(0) != 0) raise(SIGSTOP);
  }
}

// The restore's bytes down from mode `index`: SGR 0 and a visible cursor first
// when `first` (the program may leave either changed once it has sent anything),
// then the undo of each sequence mode, newest first, as far as the next mode
// that is not a sequence. Leaves `index` on that mode (-1 past the oldest);
// returns the length. A session that never sent a byte gives back none.
std::size_t ComposeUndo(char* out, std::size_t capacity, int& index, bool first) {
  std::size_t used = 0;
  if (first && SequenceModesSet()) {
    used = Append(out, used, capacity, sequence::kResetAttributes);
    used = Append(out, used, capacity, sequence::kCursorVisible);
  }
  for (; index >= 0 && g_session.modes[index].kind == ModeKind::Sequence; --index) {
    used = Append(out, used, capacity, g_session.modes[index].undo);
  }
  return used;
}

// What the crash handler sends: the restore's bytes of every sequence mode at
// once, the terminal modes between them left to its tcsetattr.
void ComposeRestoreBytes() {
  char* out = g_session.restore_bytes;
  int index = g_session.mode_count - 1;
  std::size_t used = ComposeUndo(out, kRestoreCapacity, index, true);
  while (index >= 0) {
    --index;  // a terminal mode: the crash handler's tcsetattr gives it back
    used += ComposeUndo(out + used, kRestoreCapacity - used, index, false);
  }
  g_session.restore_length = used;
}

void SetTerminalMode(const char* set, const char* undo) {
  WriteAll(g_session.output_fd, set);
  PushMode(ModeKind::Sequence, set, undo);
  ComposeRestoreBytes();
}

}  // namespace

// True when the program's process group owns the terminal; a descriptor that is
// no terminal (a pipe in tests) counts as owned.
bool InForeground() {
  const pid_t owner = tcgetpgrp(g_session.input_fd);
  return owner < 0 || owner == getpgrp();
}

// TCSANOW rather than TCSAFLUSH: keys typed before the start must stay queued.
// False when a terminal refuses raw mode: with echo and line editing on, no
// prompt could work.
bool EnterRawModes() {
  if (tcgetattr(g_session.input_fd, &g_session.saved) != 0) return true;  // a pipe: no modes
  g_session.raw = RawModes(g_session.saved);
  if (!SetModesNow(g_session.raw)) return false;
  PushMode(ModeKind::Termios, nullptr, nullptr);
  return true;
}

bool SequenceModesSet() {
  for (int i = 0; i < g_session.mode_count; ++i) {
    if (g_session.modes[i].kind == ModeKind::Sequence) return true;
  }
  return false;
}

// Undoes every mode, newest first, keeping the stack so the modes can be set
// again after a stop. It never waits long for a terminal that does not read:
// the modes are given back whatever becomes of the bytes.
void LeaveModes() {
  const std::int64_t deadline = DeadlineAfter(kRestoreWaitMs);
  char pending[kRestoreCapacity];
  int index = g_session.mode_count - 1;
  std::size_t used = ComposeUndo(pending, sizeof pending, index, true);
  while (index >= 0) {
    WriteAll(g_session.output_fd, pending, used, deadline, false);
    tcsetattr(g_session.input_fd, TCSANOW, &g_session.saved);
    --index;
    used = ComposeUndo(pending, sizeof pending, index, false);
  }
  WriteAll(g_session.output_fd, pending, used, deadline, false);
  g_session.modes_entered = false;
}

void ReenterModes() {
  const std::int64_t deadline = DeadlineAfter(kRestoreWaitMs);
  for (int i = 0; i < g_session.mode_count; ++i) {
    const ModeChange& mode = g_session.modes[i];
    if (mode.kind == ModeKind::Sequence) {
      WriteAll(g_session.output_fd, mode.set, std::strlen(mode.set), deadline, false);
    } else {
      tcsetattr(g_session.input_fd, TCSANOW, &g_session.raw);
    }
  }
  g_session.modes_entered = true;
}

}  // namespace terminal

using namespace terminal;

void EnterScreenModes() {
  if (!g_session.open || SequenceModesSet()) return;
  SetTerminalMode(sequence::kAutoWrapOff, sequence::kAutoWrapOn);
}

}  // namespace keldra
