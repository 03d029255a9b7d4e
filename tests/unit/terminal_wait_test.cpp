// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Keldra Project Team
// The terminal layer's one wait, WaitReady, held to poll's contract on a
// pseudo-terminal and on pipes: which descriptor is ready for what, how many,
// and a hang-up seen as ready. The GCC test build waits in poll itself; the
// clang build waits in select (KELDRA_POLL_BY_SELECT), as on macOS, and must
// answer the same.
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>

#include "terminal/terminal_session.h"
#include "tests/support/portable.h"

namespace keldra {
namespace {

using terminal::WaitReady;

// A pseudo-terminal (the program's end, the slave, as the layer holds it: raw
// and not blocking) and a pipe, closed at the end of each case.
class TerminalWait : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(openpty(&master_, &slave_, nullptr, nullptr, nullptr), 0);
    termios raw{};
    ASSERT_EQ(tcgetattr(slave_, &raw), 0);
    cfmakeraw(&raw);
    ASSERT_EQ(tcsetattr(slave_, TCSANOW, &raw), 0);
    ASSERT_EQ(fcntl(slave_, F_SETFL, fcntl(slave_, F_GETFL) | O_NONBLOCK), 0);
    ASSERT_EQ(keldra::testing::OpenPipe(pipe_, O_CLOEXEC | O_NONBLOCK), 0);
  }

  void TearDown() override {
    for (int fd : {master_, slave_, pipe_[0], pipe_[1]}) {
      if (fd >= 0) close(fd);
    }
  }

  static void Type(int fd, const char* bytes) {
    ASSERT_EQ(write(fd, bytes, std::strlen(bytes)), static_cast<ssize_t>(std::strlen(bytes)));
  }

  // Fills the pipe until a write would block.
  void FillPipe() {
    char block[4096] = {};
    while (write(pipe_[1], block, sizeof block) > 0) {
    }
  }

  void CloseFd(int& fd) {
    close(fd);
    fd = -1;
  }

  int master_ = -1;
  int slave_ = -1;
  int pipe_[2] = {-1, -1};
};

// The layer's own pair: the terminal's input and the self-pipe.
TEST_F(TerminalWait, ReportsExactlyTheDescriptorsThatAreReady) {
  struct Case {
    const char* name;
    bool typed;  // a key waiting on the terminal
    bool woken;  // a byte in the self-pipe
    int expected_count;
  };
  const Case cases[] = {
      {"a key only", true, false, 1},
      {"a wake-up only", false, true, 1},
      {"both", true, true, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.typed) Type(master_, "1");
    if (c.woken) Type(pipe_[1], "w");
    // Stale answers from an earlier wait must not survive into this one.
    pollfd ready[2] = {{slave_, POLLIN, POLLIN | POLLOUT}, {pipe_[0], POLLIN, POLLIN}};
    EXPECT_EQ(WaitReady(ready, 2, 1000), c.expected_count);
    EXPECT_EQ(ready[0].revents, c.typed ? POLLIN : 0);
    EXPECT_EQ(ready[1].revents, c.woken ? POLLIN : 0);

    char discard[16];
    if (c.typed) {
      EXPECT_EQ(read(slave_, discard, sizeof discard), 1);
    }
    if (c.woken) {
      EXPECT_EQ(read(pipe_[0], discard, sizeof discard), 1);
    }
  }
}

TEST_F(TerminalWait, NothingReadyTimesOutWithZeroAndNoEvents) {
  for (const int timeout_ms : {0, 20}) {
    SCOPED_TRACE(timeout_ms);
    pollfd ready[2] = {{slave_, POLLIN, POLLIN}, {pipe_[0], POLLIN, POLLIN}};
    EXPECT_EQ(WaitReady(ready, 2, timeout_ms), 0);
    EXPECT_EQ(ready[0].revents, 0);
    EXPECT_EQ(ready[1].revents, 0);
  }
}

// A write waits for room with the self-pipe beside it: one descriptor ready for
// writing counts once, and a full pipe is not ready.
TEST_F(TerminalWait, WritingWaitsForRoom) {
  pollfd room[2] = {{slave_, POLLOUT, 0}, {pipe_[0], POLLIN, 0}};
  EXPECT_EQ(WaitReady(room, 2, 1000), 1);
  EXPECT_EQ(room[0].revents, POLLOUT);
  EXPECT_EQ(room[1].revents, 0);

  FillPipe();
  pollfd full = {pipe_[1], POLLOUT, 0};
  EXPECT_EQ(WaitReady(&full, 1, 0), 0);
  EXPECT_EQ(full.revents, 0);
  char drained[65536];
  while (read(pipe_[0], drained, sizeof drained) > 0) {
  }
  EXPECT_EQ(WaitReady(&full, 1, 1000), 1);
  EXPECT_EQ(full.revents, POLLOUT);
}

// A terminal that hung up, or a pipe whose writer is gone, ends the wait: the
// read that follows tells the caller which (ReadTerminal ends on it), so the wait
// must not sleep through it.
TEST_F(TerminalWait, AHangUpEndsTheWait) {
  CloseFd(master_);
  CloseFd(pipe_[1]);
  pollfd ready[2] = {{slave_, POLLIN, 0}, {pipe_[0], POLLIN, 0}};
  EXPECT_EQ(WaitReady(ready, 2, 1000), 2);
  EXPECT_NE(ready[0].revents, 0);
  EXPECT_NE(ready[1].revents, 0);
  char byte;
  EXPECT_LE(read(slave_, &byte, 1), 0);
  EXPECT_EQ(read(pipe_[0], &byte, 1), 0);
}

// An entry without a descriptor (the write's self-pipe left out) is passed over,
// as poll does.
TEST_F(TerminalWait, AnEntryWithoutADescriptorIsPassedOver) {
  Type(master_, "2");
  pollfd ready[2] = {{-1, POLLIN, POLLIN}, {slave_, POLLIN, 0}};
  EXPECT_EQ(WaitReady(ready, 2, 1000), 1);
  EXPECT_EQ(ready[0].revents, 0);
  EXPECT_EQ(ready[1].revents, POLLIN);
}

}  // namespace
}  // namespace keldra
