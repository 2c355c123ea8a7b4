#!/usr/bin/python3
"""What a Fanuc-style machining centre does with an NC set: MainPro.nc and the sub programs it
calls (files named O<number> in the same folder).

Every block is executed as the control executes it: units (G21 required, G20 refused), G90/G91,
the work coordinate system (G54-G59), G00/G01 moves, tool changes (T, M06), the length offset
(G43 H, G49), the spindle (S, M03, M04, M05), the coolant (M08, M09), rigid tapping (M29 S right
before G84 or G74), the return level (G98/G99), the canned cycles G73, G74, G76, G81-G89 with
their modal Z, R, Q, P, F and the repeat count L or K, modal execution of a cycle at every later
block with a position, G80 (and G00/G01) cancelling it, G28, sub program calls (M98 P, with L
repeats or the repeat count before a four-digit number: P30010 calls O0010 three times) and
returns (M99), and the end (M30, M02). Sub programs are looked for among the O blocks of the
files read first (a file may hold several programs, each ending where the next O block begins),
then in the folder. A block skipped by '/' is executed (the switch off) and noted. After a hole
the tool stands at the return level (G98 initial, G99 R).

The result is every hole executed (position, tool, offset, cycle and its data, speed and feed)
and every fault found: what a machinist would stop the machine for. Faults include a cycle
block without L0/K0 and without a position ("cycle executed where the tool stands"), a tool
change while a cycle is still modal (no G80 before it), G84 without M29 right before it, a hole
before G21 or in inches, a hole without tool, length offset, spindle or feed, a length without a
decimal point (read in thousandths of a millimetre; with --microns every length is a whole number
of microns and a decimal point is the fault), and words the control cannot read.

As a library: run(folder, main="MainPro.nc", check_h=False, microns=False) returns a dict with
"holes", "faults", "notes" and "tool_changes". As a script:

    /usr/bin/python3 canned_cycle.py FOLDER [--main NAME] [--check-h] [--microns]

prints that dict as JSON and exits 0 without faults, 1 with faults, 2 when it cannot run.
"""

import json
import math
import os
import re
import sys

CYCLES = {73, 74, 76, 81, 82, 83, 84, 85, 86, 87, 88, 89}
PECK_CYCLES = {73, 83}
# Q is the shift of the fine boring cycles.
SHIFT_CYCLES = {76, 87}
DWELL_CYCLES = {74, 82, 84, 88, 89}
TAP_CYCLES = {74, 84}
PROGRAM = re.compile(r"\s*[Oo](\d+)")
# Lengths: a number without a decimal point counts in thousandths of a millimetre.
LENGTH_WORDS = set("XYZRQIJ")
# Words that take a whole number only.
WHOLE_WORDS = set("NOTHDSMLKP")
# G codes that change nothing this interpreter follows.
QUIET_G = {4, 15, 17, 40, 50, 64, 69, 94}
KNOWN_M = {0, 1, 2, 3, 4, 5, 6, 8, 9, 29, 30, 98, 99}
MAX_CALL_DEPTH = 10
MAX_BLOCKS = 50_000_000

WORD = re.compile(r"([A-Z])([+-]?(?:\d+\.?\d*|\.\d+))")


class Stop(Exception):
    """The program ended (M30, M02, or a fault the control stops at)."""


def decode(data):
    for encoding in ("utf-8-sig", "cp932"):
        try:
            return data.decode(encoding)
        except UnicodeDecodeError:
            pass
    return data.decode("latin-1")


class Machine:
    def __init__(self, folder, check_h=False, microns=False):
        self.folder = folder
        self.check_h = check_h
        self.microns = microns
        self.holes = []
        self.faults = []
        self.notes = []
        self.inline = {}           # O number -> (file name, line index of its O block)
        self.tool_changes = []
        self.units = None          # "mm" after G21
        self.absolute = True       # G90
        self.work = None           # "G54" ...
        self.pos = {"X": None, "Y": None, "Z": None}
        self.motion = None         # 0 or 1 (G00, G01), None when a cycle or nothing is modal
        self.cycle = None          # the modal canned cycle: 81, 83, ...
        self.data = {}             # the cycle's modal Z, R, Q, P
        self.initial_z = None      # the initial level of the modal cycle
        self.return_mode = 98      # G98 / G99
        self.feed = None
        self.pending_tool = None
        self.tool = None
        self.offset = None         # H of G43, None after G49
        self.speed = None
        self.spindle = False
        self.direction = None      # "M03" / "M04" while the spindle turns
        self.coolant = False
        self.rigid_s = None        # the S of M29 while rigid tapping is armed or active
        self.m29_block = None      # where M29 stood, until the next block
        self.rigid = False         # G84 is rigid (M29 came right before it)
        self.blocks = 0
        self.where = ""
        self.block_text = ""
        self.once = set()

    # Faults -----------------------------------------------------------------------------
    def fault(self, message, once_key=None):
        if once_key is not None:
            if once_key in self.once:
                return
            self.once.add(once_key)
        self.faults.append({"where": self.where, "block": self.block_text, "fault": message})

    def note(self, message):
        self.notes.append({"where": self.where, "block": self.block_text, "note": message})

    # Programs ---------------------------------------------------------------------------
    def load(self, name):
        path = os.path.join(self.folder, name)
        with open(path, "rb") as f:
            return decode(f.read()).replace("\r\n", "\n").replace("\r", "\n").split("\n")

    def find_sub(self, number_text):
        number = int(number_text)
        if number in self.inline:
            return self.inline[number]
        for name in ("O" + number_text, "O%04d" % number):
            if os.path.isfile(os.path.join(self.folder, name)):
                return name
        for name in sorted(os.listdir(self.folder)):
            if re.fullmatch(r"O\d+", name) and int(name[1:]) == number:
                return name
        return None

    def run_program(self, name, depth):
        first = 0
        if isinstance(name, tuple):
            name, first = name
        lines = self.load(name)
        # A file of several programs: each ends where the next O block begins.
        starts = [k for k, line in enumerate(lines) if PROGRAM.match(line)]
        for k in starts:
            self.inline.setdefault(int(PROGRAM.match(lines[k]).group(1)), (name, k))
        own = [k for k in starts if k >= first]
        later = [k for k in starts if own and k > own[0]]
        if later:
            lines = lines[:later[0]]
        for index, line in enumerate(lines[first:], first + 1):
            self.where = "%s:%d" % (name, index)
            self.block_text = line.strip()
            self.blocks += 1
            if self.blocks > MAX_BLOCKS:
                self.fault("more than %d blocks: an endless loop?" % MAX_BLOCKS)
                raise Stop()
            words = self.parse(line)
            if words is None:
                continue
            if self.execute(words, depth) == "return":
                if depth == 0:
                    self.fault("M99 in the main program")
                    raise Stop()
                return
        if depth == 0:
            self.fault("the main program ends without M30")
        else:
            self.fault("the sub program %s ends without M99" % name)

    def run(self, main):
        try:
            self.run_program(main, 0)
        except Stop:
            pass
        except OSError as error:
            self.fault("cannot read %s: %s" % (main, error.strerror))
        return {"holes": self.holes, "faults": self.faults, "notes": self.notes, "tool_changes": self.tool_changes}

    # Blocks -----------------------------------------------------------------------------
    def parse(self, line):
        """The words of a block as a list of (letter, number text), or None for no block."""
        text = line.strip()
        stripped = ""
        depth = 0
        for c in text:
            if c == "(":
                if depth:
                    self.fault("a comment inside a comment: the first ')' ends both")
                depth = 1
            elif c == ")" and depth:
                depth = 0
            elif c == ")":
                self.fault("')' outside a comment")
            elif not depth:
                stripped += c
        if depth:
            self.fault("a comment is not closed")
        stripped = "".join(stripped.split()).upper()
        if stripped in ("", "%"):
            return None
        if stripped.startswith("/"):
            # Block skip: the switch is off, so the block is executed.
            self.note("'/' block skip: the block is executed")
            stripped = stripped[1:]
            if not stripped:
                return None
        words = []
        at = 0
        while at < len(stripped):
            m = WORD.match(stripped, at)
            if not m:
                self.fault("cannot read %r" % stripped[at:])
                raise Stop()
            words.append((m.group(1), m.group(2)))
            at = m.end()
        if words and words[0][0] == "O":
            if len(words) > 1:
                self.fault("words after the program number")
            return None
        return words

    def value(self, letter, text):
        if letter in WHOLE_WORDS:
            if "." in text:
                self.fault("%s%s: %s takes no decimal point" % (letter, text, letter))
                raise Stop()
            return int(text)
        if "." not in text and letter in LENGTH_WORDS:
            number = int(text) * 0.001
            if number != 0 and not self.microns:
                self.fault("%s%s has no decimal point: the control reads %.3f mm" % (letter, text, number))
            return number
        if self.microns and letter in LENGTH_WORDS:
            self.fault("%s%s has a decimal point in a program of microns" % (letter, text))
        return float(text)

    def execute(self, words, depth):
        gs = []
        ms = []
        w = {}
        for letter, text in words:
            if letter == "G":
                if "." in text:
                    self.fault("G%s is no G code this control knows" % text)
                    raise Stop()
                gs.append(int(text))
            elif letter == "M":
                ms.append(self.value("M", text))
            elif letter in w:
                self.fault("%s twice in one block" % letter)
                raise Stop()
            elif letter == "P":
                w["P"] = text  # a dwell or a program number: read where it is used
            else:
                w[letter] = self.value(letter, text)

        # Rigid tapping: M29 S must stand in the block right before the G84 (G74) block.
        if self.m29_block is not None:
            if 84 not in gs and 74 not in gs:
                self.fault("M29 is not followed right away by G84 or G74 (at %s)" % self.m29_block)
                self.rigid_s = None
            self.m29_block = None

        group01 = [g for g in gs if g in (0, 1, 80) or g in CYCLES]
        if len(group01) > 1:
            self.fault("two motion or cycle codes in one block: %s" % " ".join("G%02d" % g for g in group01))
        new_cycle = None
        reference = False
        for g in gs:
            if g == 20:
                self.fault("G20: inches; the programs are in millimetres")
                self.units = "inch"
            elif g == 21:
                self.units = "mm"
            elif g == 90:
                self.absolute = True
            elif g == 91:
                self.absolute = False
            elif 54 <= g <= 59:
                self.work = "G%d" % g
            elif g == 43:
                if "H" not in w:
                    self.fault("G43 without H")
                self.offset = w.get("H")
            elif g == 44:
                self.fault("G44 (negative length offset) is not what a drilling program wants")
            elif g == 49:
                self.offset = None
            elif g in (0, 1):
                self.cancel_cycle()
                self.motion = g
            elif g == 80:
                self.cancel_cycle()
            elif g in CYCLES:
                new_cycle = g
            elif g in (98, 99):
                self.return_mode = g
            elif g == 28:
                reference = True
            elif g not in QUIET_G:
                self.fault("G%02d is not a code of a drilling program" % g)

        if "F" in w:
            self.feed = w["F"]
        if "S" in w:
            self.speed = w["S"]
        if "T" in w:
            self.pending_tool = w["T"]

        for m in ms:
            if m == 8:
                self.coolant = True
            elif m == 9:
                self.coolant = False
            elif m not in KNOWN_M:
                self.fault("M%02d is not a code of a drilling program" % m)
            elif m == 6:
                if self.cycle is not None:
                    self.fault("tool change while G%02d is still modal (no G80 before it)" % self.cycle)
                if self.pending_tool is None:
                    self.fault("M06 without a tool number")
                self.tool = self.pending_tool
                self.tool_changes.append({"T": self.tool, "where": self.where})
                self.spindle = False  # the spindle stops for the change
                self.direction = None
            elif m in (3, 4):
                if not self.speed:
                    self.fault("M%02d without a spindle speed" % m)
                self.spindle = True
                self.direction = "M%02d" % m
            elif m == 5:
                self.spindle = False
                self.direction = None
            elif m == 29:
                if not self.speed:
                    self.fault("M29 without a spindle speed")
                self.rigid_s = self.speed
                self.m29_block = self.where

        if reference:
            # G28: to the reference point through the intermediate point of the block's axes.
            for axis in "XYZ":
                if axis in w:
                    self.pos[axis] = math.inf if axis == "Z" else None
        elif new_cycle is not None:
            self.start_cycle(new_cycle, w)
        elif self.cycle is not None and any(a in w for a in "XYZR"):
            self.take_cycle_data(w)
            self.drill_at(w)
        elif any(a in w for a in "XYZ"):
            if self.motion is None:
                self.fault("a move without G00 or G01")
            self.move(w)

        for m in ms:
            if m == 98:
                self.call(w, depth)
            elif m == 99:
                return "return"
            elif m in (2, 30):
                if self.cycle is not None:
                    self.fault("the program ends with G%02d still modal" % self.cycle)
                raise Stop()
        return None

    # Motion -----------------------------------------------------------------------------
    def target(self, axis, w):
        if axis not in w:
            return self.pos[axis]
        if self.absolute:
            return w[axis]
        if self.pos[axis] is None or self.pos[axis] == math.inf:
            self.fault("an incremental %s move from an unknown position" % axis)
            return None
        return self.pos[axis] + w[axis]

    def move(self, w):
        for axis in "XYZ":
            self.pos[axis] = self.target(axis, w)

    def cancel_cycle(self):
        self.cycle = None
        self.data = {}
        self.initial_z = None
        self.rigid = False
        self.rigid_s = None

    def take_cycle_data(self, w):
        for key in ("Z", "R", "Q"):
            if key in w:
                self.data[key] = w[key]
        if "P" in w:
            self.data["P"] = self.value("P", w["P"])

    def start_cycle(self, g, w):
        if self.cycle is None:
            self.initial_z = self.pos["Z"]
            if self.initial_z is None:
                self.fault("a canned cycle from an unknown Z")
        self.cycle = g
        self.motion = None
        if g in TAP_CYCLES:
            self.rigid = self.rigid_s is not None
            if not self.rigid:
                self.fault("G%02d without M29 S right before it: not rigid tapping" % g)
        self.take_cycle_data(w)
        repeats = self.repeats(w)
        if repeats == 0:
            return  # L0 / K0: the cycle is set up, nothing is machined, nothing moves
        if "X" not in w and "Y" not in w:
            self.fault("cycle executed where the tool stands: G%02d without L0/K0 and without a position" % g)
        self.drill(w, repeats)

    def repeats(self, w):
        if "L" in w and "K" in w:
            self.fault("both L and K")
        return w.get("K", w.get("L", 1))

    def drill_at(self, w):
        repeats = self.repeats(w)
        if repeats:
            self.drill(w, repeats)

    def drill(self, w, repeats):
        for _ in range(repeats):
            self.pos["X"] = self.target("X", w)
            self.pos["Y"] = self.target("Y", w)
            self.hole()

    def hole(self):
        g = self.cycle
        x, y = self.pos["X"], self.pos["Y"]
        if x is None or y is None:
            self.fault("a hole at an unknown position")
        if self.units != "mm":
            self.fault("a hole before G21 (millimetres)", "units")
        if self.work is None:
            self.fault("a hole without a work coordinate system (G54)", "work")
        if self.tool is None:
            self.fault("a hole without a tool in the spindle (T M06)")
        if self.offset is None:
            self.fault("a hole without a length offset (G43 H)")
        elif self.check_h and self.offset != self.tool:
            self.fault("H%02d with T%02d in the spindle" % (self.offset, self.tool or 0))
        if g in TAP_CYCLES and self.rigid:
            speed = self.rigid_s
            direction = "M04" if g == 74 else "M03"
        else:
            direction = self.direction
            speed = self.speed
            if not self.spindle:
                self.fault("a hole with the spindle stopped")
        if not self.feed:
            self.fault("a hole without a feed")
        z, r = self.data.get("Z"), self.data.get("R")
        initial = self.initial_z
        if z is None or r is None:
            self.fault("G%02d without Z or R" % g)
        elif not self.absolute:
            # G91: R from the initial level, Z from the R point.
            r = (initial if initial is not None else 0) + r
            z = r + z
        if z is not None and r is not None:
            if g == 87:  # back boring: from R below the work up to Z
                if not z > r:
                    self.fault("the bottom Z%.3f does not lie above R%.3f" % (z, r))
            elif not z < r:
                self.fault("the bottom Z%.3f does not lie below R%.3f" % (z, r))
            if initial is not None and initial < r:
                self.fault("the R point R%.3f lies above the initial level Z%.3f" % (r, initial))
        q = self.data.get("Q") if g in PECK_CYCLES | SHIFT_CYCLES else None
        if g in PECK_CYCLES and not q:
            self.fault("G%02d without a peck depth Q" % g)
        p = self.data.get("P") if g in DWELL_CYCLES else None
        self.holes.append({
            "x": x, "y": y, "T": self.tool, "H": self.offset, "cycle": "G%02d" % g,
            "Z": z, "R": r, "Q": q, "P": p, "S": speed, "F": self.feed,
            "return": "G%02d" % self.return_mode, "rigid": g in TAP_CYCLES and self.rigid, "where": self.where,
            "spindle": direction, "coolant": self.coolant,
        })
        # The tool comes back to the initial level (G98, always for G87) or to the R point.
        if r is not None:
            self.pos["Z"] = initial if (self.return_mode == 98 or g == 87) and initial is not None else r

    # Sub programs -----------------------------------------------------------------------
    def call(self, w, depth):
        if "P" not in w:
            self.fault("M98 without P")
            return
        text = w["P"].lstrip("+-")
        times = 1
        if len(text) > 4:
            # The repeat count, then the four-digit program number.
            times, text = int(text[:-4]), text[-4:]
        name = self.find_sub(text)
        if name is None:
            self.fault("M98 P%s: no program O%s in the folder" % (w["P"], text))
            raise Stop()
        if depth + 1 > MAX_CALL_DEPTH:
            self.fault("sub programs nested deeper than %d" % MAX_CALL_DEPTH)
            raise Stop()
        where, text = self.where, self.block_text
        for _ in range(w.get("L", times)):
            self.run_program(name, depth + 1)
        self.where, self.block_text = where, text


def run(folder, main="MainPro.nc", check_h=False, microns=False):
    return Machine(folder, check_h, microns).run(main)


def main(argv):
    args = list(argv[1:])
    check_h = "--check-h" in args
    if check_h:
        args.remove("--check-h")
    microns = "--microns" in args
    if microns:
        args.remove("--microns")
    main_name = "MainPro.nc"
    if "--main" in args:
        at = args.index("--main")
        if at + 1 >= len(args):
            print(__doc__, file=sys.stderr)
            return 2
        main_name = args[at + 1]
        del args[at:at + 2]
    if len(args) != 1 or not os.path.isdir(args[0]):
        print(__doc__, file=sys.stderr)
        return 2
    result = run(args[0], main_name, check_h, microns)
    json.dump(result, sys.stdout, ensure_ascii=False, indent=1)
    sys.stdout.write("\n")
    return 1 if result["faults"] else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
