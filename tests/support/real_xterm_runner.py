# SPDX-License-Identifier: MIT
# Copyright (c) 2026 The Keldra Project Team
"""What a real xterm runs for the end-to-end tests: the program, then the shell's part.

usage: real_xterm_runner.py FOLDER PROGRAM

Runs PROGRAM in FOLDER on xterm's terminal and writes its process id to
FOLDER/started. When it ends, the moment (CLOCK_MONOTONIC, nanoseconds) and its
status go to FOLDER/result, with what a shell would then find waiting on the
terminal: everything that comes within half a second, read as a shell reads its
line (no echo, byte by byte). The result file appears whole (written, then
renamed), so the test reading it never sees half of it.
"""
import os
import select
import signal
import subprocess
import sys
import termios
import time


def main():
    folder, program = sys.argv[1], sys.argv[2]
    # The interrupt key reaches the whole foreground group, this runner with the
    # program: a handler (not an ignore, which the program would inherit) keeps
    # the runner alive to see the end.
    for number in (signal.SIGQUIT, signal.SIGINT):
        signal.signal(number, lambda *_: None)
    child = subprocess.Popen([program], cwd=folder)
    with open(os.path.join(folder, "started.tmp"), "w") as started:
        started.write("%d\n" % child.pid)
    os.rename(os.path.join(folder, "started.tmp"), os.path.join(folder, "started"))
    while True:
        try:
            status = child.wait()
            break
        except InterruptedError:
            continue
    ended = time.clock_gettime_ns(time.CLOCK_MONOTONIC)

    terminal = os.open("/dev/tty", os.O_RDWR)
    modes = termios.tcgetattr(terminal)
    line = termios.tcgetattr(terminal)
    line[3] &= ~(termios.ICANON | termios.ECHO)
    line[6][termios.VMIN] = 1
    line[6][termios.VTIME] = 0
    termios.tcsetattr(terminal, termios.TCSANOW, line)
    left = b""
    deadline = time.monotonic() + 0.5
    while time.monotonic() < deadline:
        if select.select([terminal], [], [], max(0.0, deadline - time.monotonic()))[0]:
            left += os.read(terminal, 256)
    termios.tcsetattr(terminal, termios.TCSANOW, modes)

    with open(os.path.join(folder, "result.tmp"), "w") as result:
        result.write("%d %d %s\n" % (status, ended, left.hex()))
    os.rename(os.path.join(folder, "result.tmp"), os.path.join(folder, "result"))


main()
