#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# Copyright (c) 2026 The Keldra Project Team
"""How long each way out takes at the first dialog in a real xterm.

usage: ways_out_xterm.py PROGRAM [RUNS]

For each way out (the interrupt key typed into xterm with xdotool, SIGTERM,
SIGHUP), RUNS times (5): a fresh Xvfb on a display of its own (-displayfd, the
abstract socket alone), xterm running PROGRAM under
tests/support/real_xterm_runner.py, the first dialog waited for (the program's
written bytes settle), then the way out taken. Prints the milliseconds from the
act to the program's end, median and range, and whether anything was left for
the shell. The interrupt key's time includes starting xdotool and the key's way
through the X server and xterm. Without Xvfb, xterm or xdotool it says so in one
line and ends with status 0.
"""
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
RUNNER = os.path.join(SOURCE, "tests/support/real_xterm_runner.py")
QUESTIONS = os.path.join(SOURCE, "data/quendar.txt")
WAYS = ("interrupt key", "SIGTERM", "SIGHUP")


def written(pid):
    """The bytes the process has written so far, -1 when unknown."""
    try:
        with open("/proc/%d/io" % pid) as io:
            for line in io:
                if line.startswith("wchar:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return -1


def wait_for(path, seconds):
    deadline = time.monotonic() + seconds
    while not os.path.exists(path):
        if time.monotonic() > deadline:
            raise RuntimeError("no %s after %d s" % (os.path.basename(path), seconds))
        time.sleep(0.002)


def start_xvfb():
    ends = os.pipe()
    xvfb = subprocess.Popen(
        ["Xvfb", "-displayfd", str(ends[1]), "-nolisten", "tcp", "-nolisten", "unix",
         "-screen", "0", "1024x768x24"],
        pass_fds=(ends[1],), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
        stderr=subprocess.DEVNULL, start_new_session=True)
    os.close(ends[1])
    number = b""
    while not number.endswith(b"\n"):
        got = os.read(ends[0], 1)
        if not got:
            break
        number += got
    os.close(ends[0])
    return xvfb, ":" + number.decode().strip()


def end(process):
    try:
        os.killpg(process.pid, signal.SIGTERM)
        process.wait(timeout=2)
    except ProcessLookupError:
        pass
    except subprocess.TimeoutExpired:
        os.killpg(process.pid, signal.SIGKILL)
        process.wait()


def one_way_out(program, way, scratch):
    """Milliseconds from the act to the end, and what the shell found."""
    folder = tempfile.mkdtemp(prefix="ways-out-", dir=scratch)
    shutil.copy(QUESTIONS, folder)
    started = []
    try:
        xvfb, display = start_xvfb()
        started.append(xvfb)
        env = dict(os.environ, DISPLAY=display)
        xterm = subprocess.Popen(
            ["xterm", "-geometry", "80x25+0+0", "-u8", "-e", "env", "LANG=C.UTF-8",
             "LC_ALL=C.UTF-8", "TERM=xterm", "python3", RUNNER, folder, program],
            env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL, start_new_session=True)
        started.append(xterm)
        wait_for(os.path.join(folder, "started"), 20)
        with open(os.path.join(folder, "started")) as f:
            pid = int(f.read())
        deadline = time.monotonic() + 20
        while True:
            before = written(pid)
            time.sleep(0.2)
            if before > 200 and written(pid) == before:
                break
            if time.monotonic() > deadline:
                raise RuntimeError("no first dialog")
        if way == "interrupt key":
            subprocess.run(["xdotool", "mousemove", "100", "100"], env=env, check=True)
            taken = time.clock_gettime_ns(time.CLOCK_MONOTONIC)
            subprocess.run(["xdotool", "key", "ctrl+backslash"], env=env, check=True)
        else:
            taken = time.clock_gettime_ns(time.CLOCK_MONOTONIC)
            os.kill(pid, signal.SIGTERM if way == "SIGTERM" else signal.SIGHUP)
        result = os.path.join(folder, "result")
        wait_for(result, 20)
        with open(result) as f:
            fields = f.read().split()
        return (int(fields[1]) - taken) / 1e6, bytes.fromhex(fields[2] if len(fields) > 2 else "")
    finally:
        for process in reversed(started):
            end(process)
        shutil.rmtree(folder, ignore_errors=True)


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__.strip().splitlines()[2])
    program = os.path.abspath(sys.argv[1])
    runs = int(sys.argv[2]) if len(sys.argv) == 3 else 5
    missing = [name for name in ("Xvfb", "xterm", "xdotool") if shutil.which(name) is None]
    if missing:
        print("ways out in xterm: skipped, %s not installed" % ", ".join(missing))
        return
    version = subprocess.run(["xterm", "-version"], stdout=subprocess.PIPE, text=True).stdout
    print("Ways out at the first dialog in %s (ms from the act to the end, median of %d):"
          % (version.strip(), runs))
    scratch = tempfile.mkdtemp(prefix="keldra-ways-out-")
    try:
        for way in WAYS:
            times, left = [], b""
            for _ in range(runs):
                milliseconds, found = one_way_out(program, way, scratch)
                times.append(milliseconds)
                left += found
            print("  %-14s %8.1f ms  (%.1f to %.1f)  left for the shell: %s"
                  % (way, statistics.median(times), min(times), max(times),
                     repr(left) if left else "nothing"))
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


main()
