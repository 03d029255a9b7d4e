#!/usr/bin/python3
# SPDX-License-Identifier: MIT
# Copyright (c) 2026 The Keldra Project Team
"""The static programs on the real Linux console: Debian's kernel booted under
QEMU's software emulation on its VGA text console (80x25 cells of 9x16 pixels in
the PC's sixteen colours), keys typed through QEMU's monitor (sendkey), the
screen read back from its screen dumps and checked cell by cell, ink and paper,
against the pictures in tests/screens/.

    linux_console_test.py kernel CACHE
        fetches the kernel image of the package Debian's linux-image-amd64
        depends on into CACHE/PACKAGE/vmlinuz, and the modules of its screen
        reader, speakup and speakup_soft, beside it, once per version (apt-get
        download, unpacked there, not installed), and points CACHE/vmlinuz at
        it; and console-setup's font Lat15-Fixed16 into CACHE (from
        console-setup-linux, fetched the same way), without which the cases
        that load it are skipped
    linux_console_test.py CASE --kernel CACHE/vmlinuz --programs DIR --steps PROGRAM
        one whole test in a machine of its own, on the worked example's
        question file; CASE is one of
          colour  keldra, the colour scheme, a console in UTF-8 mode
          mono    keldra-soft, the monochrome scheme
          ascii   keldra, the colour scheme, a console not in UTF-8 mode
                  (vt.default_utf8=0) under a UTF-8 locale: the console's
                  own line drawing for the frames, the stand-ins for the rest
          lat15   keldra, the colour scheme, with console-setup's
                  Lat15-Fixed16 loaded, the font Debian puts on a text
                  console: no screen shows the font's replacement glyph, the
                  prompt's arrow is its triangle (U+25C0), and the cursor on
                  the closing dialog is light grey
        It checks the monitor dialog, the first help page, question 1, the
        report and the closing dialog (every character one glyph in one cell,
        the same glyph wherever it stands), and what the end leaves: exit
        status 0, every cell blank in the console's own colours (read from
        /dev/vcsa1 over the serial port), the shell's prompt and its cursor
        in them.
    linux_console_test.py speech --kernel CACHE/vmlinuz --programs DIR --steps PROGRAM
        one whole test of keldra on the bundled question file with the
        kernel's screen reader loaded (speakup, and speakup_soft, whose
        /dev/softsynth gives the text it would speak; the init copies it to
        the second serial port). One key at a time, what it says is taken
        once it has been quiet for a moment. It checks that every question is
        heard with its number, "1.", "2." and every word of both statements
        in order, in one stretch; the DETAIL REPORT's twenty counts each as a
        number of its own; each start-up question, "Please Wait" and the
        closing question once, and the countdown's forty numbers apart.

A case types the keys of the whole test's steps, and waits on the screens,
that PROGRAM (the test build's tests/whole_test_keys) prints: the same steps
the end-to-end tests walk.

ctest runs LinuxConsole.Kernel, then LinuxConsole.colour, .mono, .ascii and
.speech in parallel, each in a folder of its own under TMPDIR (the initramfs, the monitor's
socket, the serial port's file). Alone, after `cmake --build build-test`:

    TMPDIR=$PWD/build-test/tmp ctest --test-dir build-test -R LinuxConsole -j4 --output-on-failure

The test build makes the static programs in build-test/static/ (a release
build, as `make` makes them); KELDRA_VM_PROGRAMS=DIR takes them from DIR
instead. KELDRA_VM_KEEP=1 keeps the folder with every screen checked; a failing
case keeps it anyway, with the screens it found at fault (PPM), and the speech
case what was heard at each screen (heard.txt). A missing piece
(qemu-system-x86_64, a static busybox, cpio, the kernel package, its speakup
modules) skips a case
with one line saying why and exit status 77; under CI=true it fails. QEMU is
ended on every way out: by the driver when it returns or gets SIGTERM, SIGINT
or SIGHUP (the kernel sends it SIGTERM when its parent, ctest, ends), and by
the kernel (PR_SET_PDEATHSIG) when the driver dies otherwise.
"""
import argparse
import ctypes
import gzip
import lzma
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

SKIPPED = 77
KEEP = os.environ.get("KELDRA_VM_KEEP") == "1"  # keep the folder and every screen checked
CACHE_KERNEL = "vmlinuz"
BOOT_SECONDS = 120
SCREEN_SECONDS = 40
# The screen reader has finished with a screen once it has been quiet this long.
SPEECH_QUIET_SECONDS = 0.8
# The kernel modules of the screen reader and its soft synthesizer, kept beside
# the kernel image of the same package.
SPEAKUP_MODULES = ("speakup", "speakup_soft")
NO_MODULES = "no-speakup-modules"  # beside a kernel image whose package has none


class Missing(Exception):
    """A piece the test needs is not on this machine."""


class Failed(Exception):
    """The machine did not get as far as the check."""


# ---- The PC's colours --------------------------------------------------------

# The sixteen colours as QEMU's VGA shows them from the DAC's default 6-bit
# values (0, 42 and 63 steps give 0, 168 and 252; 21 gives 84).
PC_COLOURS = [(0, 0, 0), (0, 0, 168), (0, 168, 0), (0, 168, 168), (168, 0, 0), (168, 0, 168),
              (168, 84, 0), (168, 168, 168), (84, 84, 84), (84, 84, 252), (84, 252, 84),
              (84, 252, 252), (252, 84, 84), (252, 84, 252), (252, 252, 84), (252, 252, 252)]
COLOUR_DIGITS = "0123456789ABCDEF"
CONSOLE_INK, CONSOLE_PAPER = 7, 0  # the console's own colours, '.' in a picture


def pc_colour(rgb):
    """The PC colour number of a pixel; None for a colour that is not one of them
    (a DAC that rounds 6-bit steps up gives 170, 85, 255: within 4)."""
    for number, pc in enumerate(PC_COLOURS):
        if all(abs(a - b) <= 4 for a, b in zip(rgb, pc)):
            return number
    return None


# ---- Screen dumps --------------------------------------------------------------

COLUMNS, ROWS, CELL_WIDTH, CELL_HEIGHT = 80, 25, 9, 16
# The console's underline cursor, as the VGA draws it: scan lines 13 and 14 of
# the cell in the cell's ink, across all nine pixels.
CURSOR_LINES = (13, 14)


class Cell:
    """One cell of a dump: its paper (the colour of most of its pixels), its ink
    (None when there is none, -1 for more than one), the glyph's pixels (a set of
    (x, y)) and whether the cursor is drawn over it."""

    def __init__(self, numbers):
        counts = {}
        for n in numbers:
            counts[n] = counts.get(n, 0) + 1
        ranked = sorted(counts, key=lambda n: -counts[n])
        self.paper = ranked[0]
        self.ink = None if len(ranked) == 1 else ranked[1] if len(ranked) == 2 else -1
        self.pixels = frozenset((i % CELL_WIDTH, i // CELL_WIDTH)
                                for i, n in enumerate(numbers) if n != self.paper)
        cursor = frozenset((x, y) for y in CURSOR_LINES for x in range(CELL_WIDTH))
        self.cursor = cursor <= self.pixels
        self.glyph = self.pixels - cursor if self.cursor else self.pixels
        self.blank = not self.glyph


class Dump:
    """A screen dump of the VGA text console, read as 80x25 cells."""

    def __init__(self, data):
        fields = data.split(maxsplit=4)
        if fields[0] != b"P6" or int(fields[3]) != 255:
            raise Failed("the screen dump is not a PPM of 8-bit colours")
        self.width, self.height = int(fields[1]), int(fields[2])
        self.raw = data[len(data) - self.width * self.height * 3:]
        if (self.width, self.height) != (COLUMNS * CELL_WIDTH, ROWS * CELL_HEIGHT):
            raise Failed("the screen is %dx%d pixels, not the VGA text console's 720x400"
                         % (self.width, self.height))
        self.data = data
        self.unknown = set()
        self.cells = [[self._cell(col, row) for col in range(COLUMNS)] for row in range(ROWS)]

    def _cell(self, col, row):
        numbers = []
        for y in range(CELL_HEIGHT):
            start = ((row * CELL_HEIGHT + y) * self.width + col * CELL_WIDTH) * 3
            line = self.raw[start:start + CELL_WIDTH * 3]
            for x in range(0, len(line), 3):
                rgb = tuple(line[x:x + 3])
                number = pc_colour(rgb)
                if number is None:
                    self.unknown.add(rgb)
                    number = -1
                numbers.append(number)
        return Cell(numbers)

    def cell(self, col, row):
        """The cell at (column, row), counted from 1."""
        return self.cells[row - 1][col - 1]

    def settled_key(self):
        """What must stay the same while the screen is settled: the cursor
        blinks, so a blank cell's ink does not count."""
        return tuple((c.paper, None if c.blank else c.ink, c.glyph) for row in self.cells for c in row)

    def cursor(self):
        for row in range(1, ROWS + 1):
            for col in range(1, COLUMNS + 1):
                if self.cell(col, row).cursor:
                    return col, row
        return None


# ---- Pictures ------------------------------------------------------------------

class Picture:
    """A screen picture of tests/screens/: 25 rows of text, then a character a
    cell for the ink and for the paper ('0'-'F' the PC colours, '.' the
    terminal's own, '-' no ink)."""

    def __init__(self, path):
        self.name = os.path.basename(path)
        with open(path, encoding="utf-8") as f:
            lines = f.read().split("\n")
        sections = {}
        for heading in ("text:", "ink:", "paper:"):
            start = lines.index(heading) + 1
            sections[heading[:-1]] = [line.ljust(COLUMNS) for line in lines[start:start + ROWS]]
        self.text, self.ink, self.paper = sections["text"], sections["ink"], sections["paper"]

    def char(self, col, row):
        return self.text[row - 1][col - 1]

    def expected(self, col, row):
        """(ink or None, paper) as PC colour numbers on the Linux console."""
        ink = self.ink[row - 1][col - 1]
        paper = self.paper[row - 1][col - 1]
        ink = None if ink == "-" else CONSOLE_INK if ink == "." else COLOUR_DIGITS.index(ink)
        paper = CONSOLE_PAPER if paper == "." else COLOUR_DIGITS.index(paper)
        return ink, paper


def cells():
    for row in range(1, ROWS + 1):
        for col in range(1, COLUMNS + 1):
            yield col, row


def same_layout(dump, picture):
    """Whether ink shows exactly where the picture has a character."""
    return all(dump.cell(col, row).blank == (picture.char(col, row) == " ")
               for col, row in cells())


def digit(number):
    return "-" if number is None else "?" if number < 0 else COLOUR_DIGITS[number]


def colour_faults(dump, picture):
    """The rows whose ink or paper differ from the picture, side by side."""
    faults = []
    for row in range(1, ROWS + 1):
        seen_ink = seen_paper = want_ink = want_paper = ""
        for col in range(1, COLUMNS + 1):
            cell = dump.cell(col, row)
            ink, paper = picture.expected(col, row)
            seen_ink += digit(None if cell.blank else cell.ink)
            seen_paper += digit(cell.paper)
            want_ink += digit(ink if picture.char(col, row) != " " else None)
            want_paper += digit(paper)
        for what, want, seen in (("ink", want_ink, seen_ink), ("paper", want_paper, seen_paper)):
            if want != seen:
                faults.append("  row %2d %-5s expected %s\n  %14s seen %s" % (row, what, want, "", seen))
    if dump.unknown:
        faults.append("  colours outside the PC palette: %s" % sorted(dump.unknown)[:8])
    return faults


def glyph_faults(dump, picture):
    """Every character of the picture shows as one glyph wherever it stands: one
    cell each, the same pixels in every cell (the cursor's cell left out)."""
    shapes = {}
    for col, row in cells():
        char = picture.char(col, row)
        cell = dump.cell(col, row)
        if char != " " and not cell.cursor:
            shapes.setdefault(char, {}).setdefault(cell.glyph, []).append((col, row))
    faults = []
    for char, seen in sorted(shapes.items()):
        if len(seen) > 1:
            places = sorted(seen.values(), key=len)
            faults.append("  %r shows %d different glyphs, one of them at (column, row) %s"
                          % (char, len(seen), places[0][:4]))
    return faults


# ---- The machine ---------------------------------------------------------------

def on_parent_death(number):
    """Has the kernel send the signal to this process when its parent ends."""
    PR_SET_PDEATHSIG = 1
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_PDEATHSIG, number)


def die_with_parent():
    """Run in QEMU's process before exec: it gets SIGKILL when the driver ends,
    however it ends."""
    on_parent_death(signal.SIGKILL)


KEY_NAMES = {"\n": "ret", " ": "spc", ".": "dot", "/": "slash", "-": "minus"}


class Machine:
    """One QEMU machine booted from the kernel and an initramfs, in the current
    folder: its monitor socket, its serial port's file, its screen dumps."""

    def __init__(self, kernel, initramfs, append):
        self.dumps = 0
        # The second serial port takes what the screen reader would say, when
        # the machine has one (speech.log).
        self.qemu = subprocess.Popen(
            ["qemu-system-x86_64", "-accel", "tcg", "-m", "256", "-smp", "1",
             "-kernel", kernel, "-initrd", initramfs,
             "-append", "console=tty1 quiet panic=-1 " + append,
             "-vga", "std", "-display", "none", "-nodefaults", "-no-user-config",
             "-monitor", "unix:monitor.sock,server=on,wait=off",
             "-serial", "file:serial.log", "-serial", "file:speech.log", "-no-reboot"],
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=open("qemu.log", "wb"),
            preexec_fn=die_with_parent)
        self.monitor = None
        deadline = time.monotonic() + 30
        while self.monitor is None:
            self._check_running()
            try:
                s = socket.socket(socket.AF_UNIX)
                s.connect("monitor.sock")
                self.monitor = s
            except OSError:
                s.close()
                if time.monotonic() > deadline:
                    raise Failed("QEMU's monitor never opened")
                time.sleep(0.1)
        self._read_prompt()

    def stop(self):
        if self.monitor is not None:
            self.monitor.close()
        if self.qemu.poll() is None:
            self.qemu.kill()
        self.qemu.wait()

    def _check_running(self):
        if self.qemu.poll() is not None:
            with open("qemu.log", "rb") as f:
                raise Failed("QEMU ended with status %d: %s"
                             % (self.qemu.returncode, f.read().decode(errors="replace").strip()))

    def _read_prompt(self):
        reply = b""
        while not reply.endswith(b"(qemu) "):
            chunk = self.monitor.recv(65536)
            if not chunk:
                self._check_running()
                raise Failed("QEMU's monitor closed")
            reply += chunk
        return reply

    def command(self, line):
        self.monitor.sendall(line.encode() + b"\n")
        return self._read_prompt()

    def keys(self, text, gap=0.03):
        """Types the text, one sendkey a character, each released after 20 ms."""
        for key in text:
            self.command("sendkey %s 20" % KEY_NAMES.get(key, key))
            time.sleep(gap)

    def dump(self):
        self._check_running()
        self.dumps += 1
        name = "screen-%03d.ppm" % self.dumps
        self.command("screendump " + name)
        with open(name, "rb") as f:
            data = f.read()
        os.unlink(name)
        return Dump(data)

    def speech(self):
        """What the screen reader has said so far: speakup's soft synthesizer
        gives text in Latin-1 with its commands (\\x01, then digits and a
        letter: rate, pitch, punctuation) between; the commands are left out."""
        try:
            with open("speech.log", "rb") as f:
                data = f.read()
        except FileNotFoundError:
            return ""
        return re.sub(r"\x01[-+]?[0-9]*[A-Za-z]", "", data.decode("latin-1"))

    def quiet_speech(self, before, seconds=SCREEN_SECONDS, quiet=SPEECH_QUIET_SECONDS):
        """The speech once it has grown past `before` and then said nothing for
        `quiet` seconds."""
        deadline = time.monotonic() + seconds
        said = self.speech()
        last_change = time.monotonic()
        while True:
            now = self.speech()
            if now != said:
                said, last_change = now, time.monotonic()
            elif said != before and time.monotonic() - last_change >= quiet:
                return said
            if time.monotonic() > deadline:
                raise Failed("the screen reader said nothing more after:\n%r" % said[-500:])
            time.sleep(0.05)
            self._check_running()

    def serial(self):
        try:
            with open("serial.log", "rb") as f:
                return f.read().decode(errors="replace").replace("\r", "")
        except FileNotFoundError:
            return ""

    def wait_serial(self, marker, seconds):
        deadline = time.monotonic() + seconds
        while marker not in self.serial():
            self._check_running()
            if time.monotonic() > deadline:
                raise Failed("the serial port never said %r; it said:\n%s"
                             % (marker, self.serial()[-2000:]))
            time.sleep(0.2)

    def wait_screen(self, picture, seconds=SCREEN_SECONDS):
        """The first dump with the picture's layout that the next dump repeats:
        the screen has come and settled."""
        deadline = time.monotonic() + seconds
        last = None
        while True:
            dump = self.dump()
            if same_layout(dump, picture):
                if last is not None and last.settled_key() == dump.settled_key():
                    return dump
                last = dump
            else:
                last = None
            if time.monotonic() > deadline:
                raise Failed("%s never came; where the last screen differs (# ink, . blank):\n%s"
                             % (picture.name, "\n".join(layout_faults(dump, picture))))
            time.sleep(0.15)


def layout_faults(dump, picture):
    """The rows where ink shows in other cells than the picture's characters."""
    faults = []
    for row in range(1, ROWS + 1):
        want = "".join("." if picture.char(col, row) == " " else "#" for col in range(1, COLUMNS + 1))
        seen = "".join("." if dump.cell(col, row).blank else "#" for col in range(1, COLUMNS + 1))
        if want != seen:
            faults.append("  row %2d expected %s\n  %11s seen %s" % (row, want, "", seen))
    return faults


def layout_text(dump):
    return "\n".join("  " + "".join(" " if c.blank else "#" for c in row) for row in dump.cells)


# ---- The steps of a whole test -------------------------------------------------

def whole_test_steps(args, *plan):
    """The steps of a whole test as the test build's whole_test_keys prints them
    for the plan (its options): each a dict of screen, number, name, shows and
    keys, the keys as typed here (a letter's key types it in lower case, which
    the dialogs take as well; Enter is a new line)."""
    try:
        out = subprocess.run([args.steps] + list(plan), check=True, capture_output=True,
                             text=True).stdout
    except (OSError, subprocess.CalledProcessError) as error:
        raise Failed("%s gave no steps: %s" % (args.steps, error))
    steps = []
    for line in out.splitlines():
        screen, number, _, name, shows, keys = line.split("\t")
        typed = "".join("\n" if key == "Enter" else key.lower() for key in keys.split(" "))
        steps.append({"screen": screen, "number": int(number), "name": name, "shows": shows,
                      "keys": typed})
    return steps


def question_answers(steps):
    """The key each question is answered with, by its number."""
    return {step["number"]: step["keys"] for step in steps if step["screen"] == "question"}


# ---- The initramfs ------------------------------------------------------------

# The worked example of the report (tests/support/worked_example.h): question q
# carries its q-th letter on choice 1 when q is odd and on choice 2 when q is even,
# the other choice a lower-case h that counts nowhere; the steps answer it with
# the alternate rule (1 on the odd questions, 2 on the even ones).
WORKED_LETTERS = "LPITVXSBOCDRKEZFWNGA"
WORKED_COUNTS = [5, 6, 3, 4, 4, 5, 6, 4, 5, 3, 5, 4, 6, 5, 4, 4, 5, 4, 4, 4]


def worked_example():
    letters = "".join(letter * count for letter, count in zip(WORKED_LETTERS, WORKED_COUNTS))
    lines = []
    for statement in range(1, 181):
        question = (statement + 1) // 2
        counted = (statement % 2 == 1) == (question % 2 == 1)
        lines += ["Statement %d" % statement, letters[question - 1] if counted else "h"]
    return "".join(line + "\r\n" for line in lines).encode("ascii")


def is_static(path):
    """An ELF program with no interpreter to load it."""
    with open(path, "rb") as f:
        head = f.read(64)
        if head[:4] != b"\x7fELF" or head[4] != 2:
            return False
        offset = int.from_bytes(head[0x20:0x28], "little")
        size = int.from_bytes(head[0x36:0x38], "little")
        count = int.from_bytes(head[0x38:0x3A], "little")
        f.seek(offset)
        table = f.read(size * count)
    PT_INTERP = 3
    return all(int.from_bytes(table[i * size:i * size + 4], "little") != PT_INTERP
               for i in range(count))


def find_terminfo(name):
    for folder in ("/usr/share/terminfo", "/lib/terminfo", "/etc/terminfo"):
        path = os.path.join(folder, name[0], name)
        if os.path.isfile(path):
            return path
    raise Missing("no terminfo entry %r (Debian's ncurses-base)" % name)


def make_initramfs(programs, source, question_file, font=None, modules=()):
    """initramfs.gz in the current folder: busybox, the init, the programs, the
    question file and the terminfo entry `linux`; the font the init loads
    before the program, when there is one; and the kernel modules given (in /m,
    loaded by the init when the kernel's command line says speech=1)."""
    busybox = shutil.which("busybox") or "/bin/busybox"
    if not os.path.exists(busybox) or not is_static(busybox):
        raise Missing("no static busybox (Debian's busybox-static)")
    if shutil.which("cpio") is None:
        raise Missing("no cpio")
    root = "root"
    for folder in ("bin", "k", "m", "usr/share/terminfo/l"):
        os.makedirs(os.path.join(root, folder))
    for module in modules:
        shutil.copy(module, os.path.join(root, "m", os.path.basename(module)))
    shutil.copy(busybox, os.path.join(root, "bin/busybox"))
    shutil.copy(os.path.join(source, "tests/linux_console/init"), os.path.join(root, "init"))
    for program in ("keldra", "keldra-soft"):
        path = os.path.join(programs, program)
        if not os.path.isfile(path):
            raise Failed("no %s in %s" % (program, programs))
        if not is_static(path):
            raise Failed("%s is not a static program" % path)
        shutil.copy(path, os.path.join(root, "k", program))
    with open(os.path.join(root, "k/quendar.txt"), "wb") as f:
        f.write(question_file)
    if font is not None:
        shutil.copy(font, os.path.join(root, "k/font.psf"))
    shutil.copy(find_terminfo("linux"), os.path.join(root, "usr/share/terminfo/l/linux"))
    names = []
    for folder, subfolders, files in os.walk(root):
        names += [os.path.relpath(os.path.join(folder, n), root) for n in subfolders + files]
    archive = subprocess.run(["cpio", "--quiet", "-o", "-H", "newc", "-R", "0:0"], cwd=root,
                             input="\n".join(names).encode(), stdout=subprocess.PIPE, check=True)
    with gzip.open("initramfs.gz", "wb", compresslevel=1) as f:
        f.write(archive.stdout)
    shutil.rmtree(root)


# ---- The end --------------------------------------------------------------------

def console_faults(serial):
    """What /dev/vcsa1 held right after the program: the cursor at (1, 1) and
    every cell a blank in the console's own colours (attribute 0x07), since the
    console keeps the ink a cell was erased in and shows the cursor in it."""
    start = serial.index("keldra-vm: exit")
    text = serial[serial.index("\n", start):serial.index("keldra-vm: console end")]
    data = bytes(int(b, 16) for b in text.split())
    rows, columns, x, y = data[:4]
    faults = []
    if (x, y) != (0, 0):
        faults.append("  the cursor stood at (%d, %d), not at (1, 1)" % (x + 1, y + 1))
    attributes = {}
    for i in range(rows * columns):
        char, attribute = data[4 + 2 * i], data[5 + 2 * i]
        if char != 0x20 or attribute != 0x07:
            attributes.setdefault((char, attribute), []).append((i % columns + 1, i // columns + 1))
    for (char, attribute), places in sorted(attributes.items()):
        faults.append("  %d cells hold the byte 0x%02X in ink %d on paper %d, the first at (%d, %d)"
                      % (len(places), char, attribute & 15, attribute >> 4 & 7, *places[0]))
    return faults


def end_faults(machine):
    """The shell's banner, its prompt and its cursor after the end, in the
    console's own colours; the cursor blinks, so dumps are taken until one shows
    it after the prompt "vm# "."""
    deadline = time.monotonic() + SCREEN_SECONDS
    while True:
        dump = machine.dump()
        cursor = dump.cursor()
        if cursor is not None and cursor[0] == 5 and \
                all(not dump.cell(col, cursor[1]).blank for col in range(1, 4)):
            break
        if time.monotonic() > deadline:
            keep("end", dump)
            return ["  no prompt with a visible cursor after it:\n" + layout_text(dump)]
        time.sleep(0.3)
    faults = []
    for col, row in cells():
        cell = dump.cell(col, row)
        if cell.paper != CONSOLE_PAPER or (cell.ink is not None and cell.ink != CONSOLE_INK):
            what = "the cursor" if (col, row) == cursor else "the cell"
            faults.append("  %s at (%d, %d) shows ink %s on paper %s"
                          % (what, col, row, digit(cell.ink), digit(cell.paper)))
    if faults:
        keep("end", dump)
    return faults[:10]


# ---- A console font -------------------------------------------------------------------

FONT = "Lat15-Fixed16"
FONT_PACKAGE = "console-setup-linux"


def read_psf(path):
    """A PSF font's glyphs (each 16 rows of one byte) and which glyph each code
    point of its Unicode table maps to."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:2] == b"\x36\x04":
        mode, height = data[2], data[3]
        count, start = (512 if mode & 1 else 256), 4
        glyphs = [data[start + i * height:start + (i + 1) * height] for i in range(count)]
        table = data[start + count * height:]
        mapping, glyph = {}, 0
        for i in range(0, len(table) - 1, 2):
            value = table[i] | table[i + 1] << 8
            if value == 0xFFFF:
                glyph += 1
            elif value != 0xFFFE:
                mapping.setdefault(value, glyph)
        return glyphs, mapping
    raise Failed("%s is not a PSF1 font" % path)


def glyph_pixels(rows):
    """A glyph's pixels as a dump's cell holds them, the ninth column left out."""
    return frozenset((x, y) for y, bits in enumerate(rows) for x in range(8) if bits & 0x80 >> x)


def left_eight(pixels):
    return frozenset((x, y) for x, y in pixels if x < 8)


def font_faults(dump, picture, font):
    """No cell shows the font's replacement glyph (its U+FFFD, or '?'), but for
    a '?' of the picture's own; the picture's ◄ shows the font's ◀."""
    glyphs, mapping = font
    replacement_char = "\ufffd" if 0xFFFD in mapping else "?"
    replacement = glyph_pixels(glyphs[mapping.get(0xFFFD, mapping.get(ord("?")))])
    triangle = glyph_pixels(glyphs[mapping[0x25C0]])
    faults = []
    for col, row in cells():
        char, cell = picture.char(col, row), dump.cell(col, row)
        if cell.blank or char == " ":
            continue
        shown = left_eight(cell.glyph)
        if shown == replacement and char != replacement_char:
            faults.append("  %r at (%d, %d) shows the font's replacement glyph" % (char, col, row))
        if char == "\u25c4" and shown != triangle:
            faults.append("  the arrow at (%d, %d) is not the font's \u25c0" % (col, row))
    return faults[:10]


def download_package(package, work):
    """The name of `package`'s .deb, fetched into the folder `work` with
    apt-get download (never installed)."""
    fetched = subprocess.run(["apt-get", "download", "-q", package], cwd=work,
                             stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    debs = [n for n in os.listdir(work) if n.endswith(".deb")]
    if fetched.returncode != 0 or not debs:
        said = fetched.stderr.strip().splitlines()
        raise Missing("apt-get download %s failed: %s"
                      % (package, said[-1] if said else "no package came"))
    return debs[0]


def fetch_font(cache):
    """CACHE/Lat15-Fixed16.psf from console-setup-linux, fetched once."""
    kept = os.path.join(cache, FONT + ".psf")
    if os.path.isfile(kept):
        return kept + ", fetched before"
    work = tempfile.mkdtemp(prefix="fetch-", dir=cache)
    try:
        deb = download_package(FONT_PACKAGE, work)
        member = "./usr/share/consolefonts/%s.psf.gz" % FONT
        archive = subprocess.Popen(["dpkg-deb", "--fsys-tarfile", deb], cwd=work,
                                   stdout=subprocess.PIPE)
        unpacked = subprocess.run(["tar", "-x", member], cwd=work, stdin=archive.stdout,
                                  stderr=subprocess.PIPE, text=True)
        archive.stdout.close()
        if archive.wait() != 0 or unpacked.returncode != 0:
            raise Failed("no %s in %s: %s" % (member, deb, unpacked.stderr.strip()))
        with gzip.open(os.path.join(work, member), "rb") as f:
            font = f.read()
        with open(kept + ".new", "wb") as f:
            f.write(font)
        os.replace(kept + ".new", kept)
    finally:
        shutil.rmtree(work)
    return kept


def cursor_faults(machine, what):
    """The console draws its cursor in the ink of the cell under it: light grey.
    The cursor blinks, so dumps are taken until one shows it."""
    deadline = time.monotonic() + SCREEN_SECONDS
    while True:
        dump = machine.dump()
        cursor = dump.cursor()
        if cursor is not None:
            ink = dump.cell(*cursor).ink
            if ink == CONSOLE_INK:
                return []
            keep(what + "-cursor", dump)
            return ["  the cursor at (%d, %d) %s is drawn in ink %s, not light grey"
                    % (cursor[0], cursor[1], what, digit(ink))]
        if time.monotonic() > deadline:
            return ["  no cursor seen %s" % what]
        time.sleep(0.2)


# ---- The cases ---------------------------------------------------------------------

CASES = {
    # case: (program, kernel arguments, the steps' plan, scheme, font)
    "colour": ("keldra", "", (), "colour", None),
    "mono": ("keldra-soft", "", ("--mono",), "mono", None),
    "ascii": ("keldra", "vt.default_utf8=0", (), "colour", None),
    "lat15": ("keldra", "", (), "colour", FONT),
}

# The steps whose screens a case checks against a picture, and the picture's name.
CHECKED_STEPS = {"monitor dialog": "monitor", "help page 1": "help-1", "question 1": "question-1",
                 "report": "report", "closing dialog": "closing"}


def keep(name, dump):
    """The screen a fault was found on, kept in the test's folder."""
    with open(name + ".ppm", "wb") as f:
        f.write(dump.data)


def run_case(case, args):
    program, append, plan, scheme, font_name = CASES[case]
    if shutil.which("qemu-system-x86_64") is None:
        raise Missing("no qemu-system-x86_64 (Debian's qemu-system-x86)")
    if not os.path.isfile(args.kernel):
        raise Missing("no kernel image at %s (LinuxConsole.Kernel fetches it)" % args.kernel)
    font_path = None
    if font_name is not None:
        font_path = os.path.join(os.path.dirname(os.path.abspath(args.kernel)), font_name + ".psf")
        if not os.path.isfile(font_path):
            raise Missing("no %s at %s (LinuxConsole.Kernel fetches it)" % (font_name, font_path))
    font = read_psf(font_path) if font_path else None
    picture = {name: Picture(os.path.join(args.source, "tests/screens/%s.%s.txt" % (name, scheme)))
               for name in ("monitor", "help-1", "question-1", "report", "closing")}
    question_file = worked_example()
    # No report file; the worked example's answers.
    steps = whole_test_steps(args, *plan, "--answers", "alternate")
    make_initramfs(args.programs, args.source, question_file, font_path)
    faults = []

    def check(name, dump):
        found = colour_faults(dump, picture[name]) + glyph_faults(dump, picture[name])
        if font is not None:
            found += font_faults(dump, picture[name], font)
        if found or KEEP:
            keep(name, dump)
        if found:
            faults.append("%s:\n%s" % (name, "\n".join(found)))

    machine = Machine(args.kernel, "initramfs.gz", "program=%s %s" % (program, append))
    try:
        machine.wait_serial("keldra-vm: start", BOOT_SECONDS)
        # The checked screens are waited for; the keys of the others follow
        # those before them straight away.
        for step in steps:
            name = CHECKED_STEPS.get(step["name"])
            if name is not None:
                check(name, machine.wait_screen(picture[name]))
            if name == "closing" and font is not None:
                found = cursor_faults(machine, "on the closing dialog")
                if found:
                    faults.append("closing:\n" + "\n".join(found))
            machine.keys(step["keys"])
        machine.wait_serial("keldra-vm: console end", SCREEN_SECONDS)
        serial = machine.serial()
        status = serial.split("keldra-vm: exit ")[1].split()[0]
        end = console_faults(serial) + end_faults(machine)
        if status != "0":
            end.insert(0, "  exit status %s" % status)
        if end:
            faults.append("end:\n" + "\n".join(end))
    except Failed as failure:
        # The faults found before it stay in the report; the screen it waited
        # for and what came instead follow them.
        faults.append(str(failure))
    finally:
        machine.stop()
    return faults


# ---- What the screen reader hears -------------------------------------------------------

def read_statements(question_file):
    """The 180 statements' texts and category letters of a question file with
    CR LF line ends, indexed from 1."""
    lines = question_file.decode("cp437").split("\r\n")
    texts = [None] + [lines[2 * i] for i in range(180)]
    letters = [None] + [lines[2 * i + 1][:1] for i in range(180)]
    return texts, letters


DETAIL_ORDER = "LPITVXSBOCDRKEZFWNGA"


def speech_steps(args):
    """The speech case's whole test: colour, no report file, 2 on every third question."""
    return whole_test_steps(args, "--answers", "every-third")


# What the speech case calls a step's screen where it is not the step's name.
HEARD_AS = {"help page 1": "countdown, title and help page 1"}


def speech_case(args):
    """A whole test on the bundled question file with the kernel's screen
    reader listening; returns what it said at each screen, by name."""
    if shutil.which("qemu-system-x86_64") is None:
        raise Missing("no qemu-system-x86_64 (Debian's qemu-system-x86)")
    if not os.path.isfile(args.kernel):
        raise Missing("no kernel image at %s (LinuxConsole.Kernel fetches it)" % args.kernel)
    modules = module_paths(args.kernel)
    if not all(os.path.isfile(m) for m in modules):
        raise Missing("no speakup and speakup_soft modules beside %s (the kernel package has none)"
                      % os.path.realpath(args.kernel))
    with open(os.path.join(args.source, "data/quendar.txt"), "rb") as f:
        question_file = f.read()
    make_initramfs(args.programs, args.source, question_file, modules=modules)
    machine = Machine(args.kernel, "initramfs.gz", "program=keldra speech=1")
    heard = []
    try:
        machine.wait_serial("keldra-vm: start", BOOT_SECONDS)
        if "keldra-vm: speech on" not in machine.serial():
            raise Failed("speakup did not start; the serial port said:\n" + machine.serial()[-2000:])
        said = ""

        def hear(name, keys=""):
            nonlocal said
            if keys:
                machine.keys(keys)
            now = machine.quiet_speech(said)
            heard.append((name, now[len(said):]))
            said = now

        # Each screen is heard once the keys of the one before it are typed.
        steps = speech_steps(args)
        hear(steps[0]["name"])
        for before, step in zip(steps, steps[1:]):
            hear(HEARD_AS.get(step["name"], step["name"]), before["keys"])
        machine.keys(steps[-1]["keys"])
        machine.wait_serial("keldra-vm: console end", SCREEN_SECONDS)
    finally:
        machine.stop()
    return heard


def words(text):
    """The words and numbers of a text, as the checks compare them: speakup
    says punctuation its own way (a slash as "slash", a bracket not at all)."""
    return re.findall(r"[A-Za-z0-9]+", text)


def contains(haystack, needle):
    """Whether the list `needle` stands in `haystack` as one unbroken stretch."""
    return any(haystack[i:i + len(needle)] == needle for i in range(len(haystack) - len(needle) + 1))


def expected_counts(letters, answers):
    """The 20 counts of the DETAIL REPORT, in its order, for the answers (the
    key of each question, by its number)."""
    counts = {letter: 0 for letter in DETAIL_ORDER}
    for question in range(1, 91):
        chosen = 2 * question if answers[question] == "2" else 2 * question - 1
        if letters[chosen] in counts:
            counts[letters[chosen]] += 1
    return [counts[letter] for letter in DETAIL_ORDER]


def speech_faults(heard, args):
    """What the screen reader should have said and did not: each question with
    its number, "1." and "2." and every word of both statements in order, in one
    stretch; the twenty counts of the DETAIL REPORT each a number of its own;
    each start-up question, the countdown's text and the closing question once,
    and the countdown's forty numbers each on its own."""
    with open(os.path.join(args.source, "data/quendar.txt"), "rb") as f:
        texts, letters = read_statements(f.read())
    said = dict(heard)
    everything = "".join(text for _, text in heard)
    faults = []
    for question in range(1, 91):
        text = said.get("question %d" % question, "")
        first, second = texts[2 * question - 1], texts[2 * question]
        wanted = [str(question), "1"] + words(first) + ["2"] + words(second)
        if not contains(words(text), wanted) or "1." not in text or "2." not in text:
            faults.append("  question %d: %r heard as %r" % (
                question, "%d) ---- 1. %s / ---- 2. %s" % (question, first, second), text))
    counts = [str(c) for c in expected_counts(letters, question_answers(speech_steps(args)))]
    report = said.get("report", "")
    if not contains(words(report), counts + ["9"] * 20):
        faults.append("  the DETAIL counts %s and the ideal 9s not heard each on its own in: %r"
                      % (" ".join(counts), report))
    for line in ("Is you monitor", "Do you want to write your report to a file", "Please Wait",
                 "Another person wants to test it"):
        if everything.count(line) != 1:
            faults.append("  %r heard %d times, not once" % (line, everything.count(line)))
    countdown = said.get("countdown, title and help page 1", "")
    numbers = [str(n) for n in range(40, 0, -1)]
    if not contains(words(countdown), ["Please", "Wait"] + numbers):
        faults.append("  the countdown's numbers not heard each on its own in: %r" % countdown[:400])
    return faults


# ---- The kernel -----------------------------------------------------------------------

def kernel_package():
    """The package linux-image-amd64 depends on, as apt's lists know it, or None."""
    depends = subprocess.run(["apt-cache", "depends", "linux-image-amd64"],
                             stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True).stdout
    return next((line.split()[1] for line in depends.splitlines()
                 if line.strip().startswith("Depends: linux-image-")), None)


def module_paths(kernel):
    """Where the screen reader's modules of the kernel image's package are kept."""
    folder = os.path.dirname(os.path.realpath(kernel))
    return [os.path.join(folder, name + ".ko") for name in SPEAKUP_MODULES]


def keep_modules(unpacked, kept):
    """The screen reader's modules found under `unpacked`, uncompressed, beside
    `kept`; none when the package has none."""
    found = {}
    for folder, _, files in os.walk(unpacked):
        for name in files:
            for module in SPEAKUP_MODULES:
                if name in (module + ".ko", module + ".ko.xz"):
                    found[module] = os.path.join(folder, name)
    for module, path in found.items():
        target = os.path.join(os.path.dirname(kept), module + ".ko")
        opener = lzma.open if path.endswith(".xz") else open
        with opener(path, "rb") as source, open(target + ".new", "wb") as copy:
            shutil.copyfileobj(source, copy)
        os.replace(target + ".new", target)


def download_kernel(package, kept, cache):
    """The package's /boot/vmlinuz-* into `kept`, and the screen reader's
    modules beside it, through a scratch folder in CACHE that goes with the
    package file."""
    work = tempfile.mkdtemp(prefix="fetch-", dir=cache)
    try:
        deb = download_package(package, work)
        archive = subprocess.Popen(["dpkg-deb", "--fsys-tarfile", deb], cwd=work,
                                   stdout=subprocess.PIPE)
        # tar says so and fails when a module is not in the package; the
        # kernel image is judged by what it leaves.
        patterns = ["./boot/vmlinuz-*"] + ["*/%s.ko*" % m for m in SPEAKUP_MODULES]
        unpacked = subprocess.run(["tar", "-x", "--wildcards"] + patterns, cwd=work,
                                  stdin=archive.stdout, stderr=subprocess.PIPE, text=True)
        archive.stdout.close()
        boot = os.path.join(work, "boot")
        if archive.wait() != 0 or not os.path.isdir(boot) or not os.listdir(boot):
            raise Failed("no kernel image in %s: %s" % (deb, unpacked.stderr.strip()))
        os.makedirs(os.path.dirname(kept), exist_ok=True)
        keep_modules(work, kept)
        if not all(os.path.isfile(p) for p in module_paths(kept)):
            # Not asked for again with every run: the speakup case says what is missing.
            open(os.path.join(os.path.dirname(kept), NO_MODULES), "w").close()
        os.replace(os.path.join(boot, os.listdir(boot)[0]), kept)
    finally:
        shutil.rmtree(work)


def fetch_kernel(cache):
    """CACHE/vmlinuz, a link to CACHE/PACKAGE/vmlinuz of the package that
    linux-image-amd64 depends on, fetched once per version; the image fetched
    before serves when apt cannot name or fetch the current one."""
    os.makedirs(cache, exist_ok=True)
    link = os.path.join(cache, CACHE_KERNEL)
    if shutil.which("apt-cache") is None or shutil.which("apt-get") is None:
        raise Missing("no apt-get to fetch the kernel package with")
    package = kernel_package()
    try:
        if package is None:
            raise Missing("apt knows no linux-image-amd64 (apt-get update?)")
        kept = os.path.join(cache, package, CACHE_KERNEL)
        modules_known = all(os.path.isfile(p) for p in module_paths(kept)) or \
            os.path.isfile(os.path.join(os.path.dirname(kept), NO_MODULES))
        if not os.path.isfile(kept) or not modules_known:
            download_kernel(package, kept, cache)
    except Missing as missing:
        if os.path.isfile(link):
            return "%s, fetched before (%s)" % (os.path.realpath(link), missing)
        raise
    temporary = link + ".new"
    if os.path.lexists(temporary):
        os.unlink(temporary)
    os.symlink(os.path.join(package, CACHE_KERNEL), temporary)
    os.replace(temporary, link)
    return "%s from %s" % (link, package)


# ---- Main ---------------------------------------------------------------------------------

def end_on_signal(number, frame):
    raise SystemExit(128 + number)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("case", choices=["kernel", "speech"] + list(CASES))
    parser.add_argument("cache", nargs="?", help="with kernel: the folder it is kept in")
    parser.add_argument("--kernel", help="the kernel image")
    parser.add_argument("--programs", help="the folder of the static programs")
    parser.add_argument("--steps", help="the program that prints a whole test's steps")
    parser.add_argument("--source", default=os.path.join(os.path.dirname(__file__), "../.."),
                        help="the source tree, for the pictures and the init")
    args = parser.parse_args()
    args.programs = os.environ.get("KELDRA_VM_PROGRAMS") or args.programs
    if None in ((args.cache,) if args.case == "kernel" else (args.kernel, args.programs, args.steps)):
        parser.error("kernel takes CACHE; a case takes --kernel, --programs and --steps")
    for number in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        signal.signal(number, end_on_signal)
    # A ctest that is ended does not end its tests: the driver ends with it.
    parent = os.getppid()
    on_parent_death(signal.SIGTERM)
    if os.getppid() != parent:
        return 128 + signal.SIGTERM
    folder = None
    try:
        if args.case == "kernel":
            print("kernel: " + fetch_kernel(os.path.abspath(args.cache)))
            try:
                print("font: " + fetch_font(os.path.abspath(args.cache)))
            except (Missing, Failed) as missing:
                print("font: not fetched (%s); the cases that load it are skipped" % missing)
            return 0
        args.kernel, args.programs, args.source, args.steps = (
            os.path.abspath(p) for p in (args.kernel, args.programs, args.source, args.steps))
        folder = tempfile.mkdtemp(prefix="linux-console-%s." % args.case)
        os.chdir(folder)
        started = time.monotonic()
        if args.case == "speech":
            heard = speech_case(args)
            with open("heard.txt", "w", encoding="utf-8") as f:
                for name, text in heard:
                    f.write("== %s\n%r\n" % (name, text))
            faults = speech_faults(heard, args)
        else:
            faults = run_case(args.case, args)
        print("%s: %.0f s" % (args.case, time.monotonic() - started))
        if faults:
            print("On the Linux console, %s:\n%s" % (args.case, "\n".join(faults)))
        if faults or KEEP:
            print("The screens are kept in " + folder)
            folder = None
        return 1 if faults else 0
    except Missing as missing:
        if os.environ.get("CI") == "true":
            print("FAILED: %s" % missing)
            return 1
        print("skipped: %s" % missing)
        return SKIPPED
    except Failed as failure:
        print("FAILED: %s" % failure)
        return 1
    finally:
        if folder is not None:
            os.chdir("/")
            shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
