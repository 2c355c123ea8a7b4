#!/usr/bin/python3
"""Shop plates drawn with ezdxf the way Japanese drawings draw holes, machined by borvane-batch
in the feature mode and run on the canned-cycle interpreter: every feature position gets exactly
its chain of tools, each with its row's T, H, cycle, Z, R, Q, P, S and F; nothing is machined
anywhere else; no fault (tool change inside a cycle, a cycle where the tool stands, G84 without
M29...); the unassigned holes are told on standard error and the batch exits 4.

The features are drawn in model space and in block references (rotated, mirrored, arrays,
extrusion -Z), the expected positions taken from ezdxf's own transforms, block by block.

usage: /usr/bin/python3 shop_plates.py BORVANE_BATCH WORKDIR
"""
import math
import os
import subprocess

import ezdxf
from ezdxf.math import Vec3

from feature_plates import canned_cycle, holes_by_place, main, r3, run_batch, write_tools

THICKNESS = 12.0

# kind, dia, pitch, predrill, T, H, cycle, depth, R, Q, P, S, F, name
TOOLS = [
    ("spot", 10, "", "", 3, 3, "G81", "-2", 3, "", "", 1000, 100, "センタードリル φ10"),
    ("drill", 4.2, "", "", 7, 7, "G83", "through", 3, 1.2, "", 2000, 200, "ドリル φ4.2"),
    ("drill", 5, "", "", 8, 8, "G83", "through", 3, 1.5, "", 1800, 180, "ドリル φ5"),
    ("drill", 5.5, "", "", 10, 10, "G81", "through", 3, "", "", 1700, 170, "ドリル φ5.5"),
    ("drill", 5.8, "", "", 11, 11, "G73", "-15", 3, 1.0, "", 1600, 160, "ドリル φ5.8"),
    ("drill", 6.6, "", "", 9, 9, "G83", "through", 3, 2, "", 1500, 150, "ドリル φ6.6"),
    ("drill", 6.8, "", "", 12, 12, "G83", "through", 3, 2, "", 1450, 145, "ドリル φ6.8"),
    ("reamer", 6, "", 5.8, 16, 16, "G85", "-14", 2, "", "", 400, 60, "リーマ φ6H7"),
    ("counterbore", 11, "", 6.6, 14, 14, "G82", "-6.5", 3, "", 300, 700, 70, "ザグリ φ11"),
    ("countersink", 10, "", 5.5, 15, 15, "G82", "-2.75", 3, "", 200, 800, 80, "皿モミ φ10"),
    ("tap", 5, 0.8, 4.2, 19, 19, "G84", "-10", 5, "", "", 600, "", "タップ M5"),
    ("tap", 6, 1.0, 5, 20, 20, "G84", "-12", 5, "", "", 500, "", "タップ M6"),
    ("tap", 8, 1.25, 6.8, 21, 21, "G84", "-16", 5, "", "", 400, "", "タップ M8"),
]

def row(kind, dia):
    for r in TOOLS:
        if r[0] == kind and abs(r[1] - dia) < 1e-9:
            return r
    raise KeyError((kind, dia))


# What each drawn feature must get: its chain of (kind, dia), spot first.
CHAINS = {
    "drill5": [("spot", 10), ("drill", 5)],
    "drill6.6": [("spot", 10), ("drill", 6.6)],
    "m5": [("spot", 10), ("drill", 4.2), ("tap", 5)],
    "m6": [("spot", 10), ("drill", 5), ("tap", 6)],
    "m8": [("spot", 10), ("drill", 6.8), ("tap", 8)],
    "cbore11": [("spot", 10), ("drill", 6.6), ("counterbore", 11)],
    "csink10": [("spot", 10), ("drill", 5.5), ("countersink", 10)],
    "ream6": [("spot", 10), ("drill", 5.8), ("reamer", 6)],
}


def expected_depth(chain, kind, dia):
    """The bottom Z of one operation of a feature the drawing says nothing of, on a plate of
    THICKNESS: spot to a 0.5 mm chamfer round the hole (or the thread), drills through (their
    full diameter 1 mm below the plate), reamers 1 mm below, taps through with their chamfer
    of 2.5 pitches and one more, counterbores and countersinks at their row's depth."""
    if kind == "spot":
        hole = dict(chain)["tap"] if "tap" in dict(chain) else dict(chain)["drill"]
        return -min(hole + 1.0, dia) / 2
    if kind == "drill":
        return -(THICKNESS + 0.3 * dia + 1.0)
    if kind == "reamer":
        return -(THICKNESS + 1.0)
    r = row(kind, dia)
    if kind == "tap":
        return -(THICKNESS + 3.5 * r[2])
    return float(r[7])


class Plate:
    def __init__(self, version="R2018"):
        self.doc = ezdxf.new(version)
        self.placed = {}  # layout name -> [(label, x, y)]

    def mark(self, layout, label, x, y):
        self.placed.setdefault(layout.name if hasattr(layout, "name") else "*Model_Space", []).append((label, x, y))

    def thread(self, layout, label, x, y, inner, nominal, start=0, sweep=270):
        layout.add_circle((x, y), inner / 2)
        layout.add_arc((x, y), nominal / 2, start, start + sweep, dxfattribs={"layer": "THIN"})
        self.mark(layout, label, x, y)

    def feature(self, layout, label, x, y):
        if label == "drill5":
            layout.add_circle((x, y), 2.5)
        elif label == "drill6.6":
            layout.add_circle((x, y), 3.3)
        elif label == "m5":
            self.thread(layout, label, x, y, 4.2, 5, start=100, sweep=280)
            return
        elif label == "m6":
            self.thread(layout, label, x, y, 5, 6)
            return
        elif label == "m8":
            # the inner circle at the minor diameter, not the tap drill
            self.thread(layout, label, x, y, 6.647, 8, start=45, sweep=250)
            return
        elif label == "cbore11":
            layout.add_circle((x, y), 3.3)
            layout.add_circle((x, y), 5.5)
        elif label == "csink10":
            layout.add_circle((x, y), 2.75)
            layout.add_circle((x, y), 5)
        elif label == "ream6":
            layout.add_circle((x, y), 3)
        else:
            raise KeyError(label)
        self.mark(layout, label, x, y)


def msp_name(doc):
    return doc.modelspace().name if hasattr(doc.modelspace(), "name") else "*Model_Space"


def build(version):
    plate = Plate(version)
    doc = plate.doc
    msp = doc.modelspace()
    labels = list(CHAINS)
    for i, label in enumerate(labels):
        plate.feature(msp, label, 15 + 20 * i, 15)
    # A fillet arc and a boss arc at a drilled hole's centre: not part of the hole.
    msp.add_arc((15, 15), 8, 0, 90)
    msp.add_arc((35, 15), 6, 0, 180)
    # An arc alone is no hole.
    msp.add_arc((300, 300), 4, 0, 270)
    # Unassigned: a bore, a pair no row has, a thread no tap row has, three circles.
    unassigned = []
    msp.add_circle((100, 80), 15)
    unassigned.append((100, 80))
    msp.add_circle((140, 80), 4)
    msp.add_circle((140, 80), 6)
    unassigned.append((140, 80))
    msp.add_circle((180, 80), 17.5 / 2)
    msp.add_arc((180, 80), 10, 0, 270)
    unassigned.append((180, 80))
    msp.add_circle((7.3 + 200, 80), 7.3 / 2)
    unassigned.append((207.3, 80))

    block = doc.blocks.new("FLANGE", base_point=(0, 0))
    for i, label in enumerate(["cbore11", "m6", "m5", "ream6", "csink10", "m8", "drill5"]):
        angle = 2 * math.pi * i / 7
        plate.feature(block, label, 30 * math.cos(angle), 30 * math.sin(angle))
    block.add_circle((0, 0), 40)  # the flange's outline: a bore no tool has
    inserts = [
        msp.add_blockref("FLANGE", (400, 100), dxfattribs={"rotation": 30}),
        msp.add_blockref("FLANGE", (550, 100), dxfattribs={"xscale": -1, "rotation": 15}),
        msp.add_blockref("FLANGE", (700, 100), dxfattribs={"extrusion": (0, 0, -1), "rotation": 20}),
    ]
    grid = msp.add_blockref("FLANGE", (400, 300))
    grid.grid(size=(2, 3), spacing=(100, 120))
    inserts.append(grid)

    expected = [(label, x, y) for label, x, y in plate.placed["*Model_Space" if "*Model_Space" in plate.placed else msp_name(doc)]]
    for ins in inserts:
        cells = list(ins.multi_insert()) if ins.mcount > 1 else [ins]
        for cell in cells:
            m = cell.matrix44()
            for label, x, y in plate.placed["FLANGE"]:
                w = m.transform(Vec3(x, y, 0))
                expected.append((label, w.x, w.y))
            w = m.transform(Vec3(0, 0, 0))
            unassigned.append((w.x, w.y))
    return doc, expected, unassigned


def check(work, batch, version):
    name = "plate-" + version.lower()
    doc, expected, unassigned = build(version)
    drawing = os.path.join(work, name + ".dxf")
    doc.saveas(drawing)
    tools = os.path.join(work, "tools.csv")
    write_tools(tools, TOOLS, "試験用の工具表")
    sheet = os.path.join(work, name + "-setup.pdf")
    run = run_batch(batch, drawing, tools, THICKNESS, name, "--setup-sheet", sheet)
    problems = []
    with open(sheet, "rb") as f:
        if not f.read(5) == b"%PDF-":
            problems.append("the setup sheet is no PDF")
    if run.returncode != 4:
        problems.append("exit status %d, not 4 (unassigned holes)\n%s" % (run.returncode, run.stderr))
    # Every unassigned centre is named on standard error.
    for x, y in unassigned:
        if ("X%s Y%s" % (r3(x), r3(y))) not in run.stderr:
            problems.append("unassigned hole X%s Y%s not told:\n%s" % (r3(x), r3(y), run.stderr))

    result = canned_cycle.run(os.path.join(work, name), check_h=True)
    for fault in result["faults"]:
        problems.append("NC fault: %s" % fault)
    by_position = holes_by_place(result)
    for label, x, y in expected:
        key = (r3(x), r3(y))
        got = by_position.pop(key, [])
        chain = CHAINS[label]
        if [h["T"] for h in got] != [row(k, d)[4] for k, d in chain]:
            problems.append("%s at X%s Y%s: tools %s, expected %s" % (
                label, key[0], key[1], [h["T"] for h in got], [row(k, d)[4] for k, d in chain]))
            continue
        for hole, (kind, dia) in zip(got, chain):
            r = row(kind, dia)
            depth = expected_depth(chain, kind, dia)
            feed = r[12] if r[12] != "" else r[11] * r[2]
            want = {"H": r[5], "cycle": r[6], "Z": depth, "R": r[8], "S": r[11], "F": feed,
                    "Q": r[9] if r[6] in ("G83", "G73") else None,
                    "P": r[10] if r[6] in ("G82", "G89") and r[10] != "" else None}
            for key_name, value in want.items():
                have = hole[key_name]
                same = (have is None and value is None) or (
                    have is not None and value is not None and
                    (have == value if isinstance(value, str) else abs(float(have) - float(value)) < 0.0005))
                if not same:
                    problems.append("%s at X%s Y%s, T%d: %s is %r, expected %r" % (
                        label, key[0], key[1], r[4], key_name, have, value))
            if r[6] == "G84" and not hole["rigid"]:
                problems.append("%s at X%s Y%s: tapped without M29" % (label, key[0], key[1]))
    for key, holes in by_position.items():
        problems.append("machined where no feature is: X%s Y%s by %s" % (key[0], key[1], [h["T"] for h in holes]))
    # Tools in the order spot, drills small to large, reamers, counterbores, countersinks, taps.
    order = [c["T"] for c in result["tool_changes"]]
    want_order = [r[4] for r in sorted(
        (r for r in TOOLS if any(r is row(k, d) for chain in CHAINS.values() for k, d in chain)),
        key=lambda r: (["spot", "drill", "reamer", "counterbore", "countersink", "tap"].index(r[0]), r[1]))]
    if order != want_order:
        problems.append("tool order %s, expected %s" % (order, want_order))
    return problems


def check_refusals(work, batch):
    """A table that cannot be used, or a missing thickness, stops the run before anything is
    written (exit 2, the folder as it was)."""
    doc, _, _ = build("R2018")
    folder = os.path.join(work, "refused")
    os.makedirs(folder, exist_ok=True)
    drawing = os.path.join(folder, "plate.dxf")
    doc.saveas(drawing)
    good = os.path.join(work, "tools.csv")
    write_tools(good, TOOLS, "試験用の工具表")
    bad = os.path.join(work, "bad-tools.csv")
    write_tools(bad, [("dril", 5, "", "", 8, 8, "G83", "-10", 3, 1.5, "", 1800, 180, "x")])
    problems = []
    cases = [
        (["--tools", bad], "line 2, column \"kind\""),
        (["--tools", good], "--thickness"),
        (["--setup-sheet", os.path.join(work, "x.pdf")], "--tools"),
        (["--tools", good, "--thickness", "0"], "--thickness"),
    ]
    for extra, said in cases:
        run = subprocess.run([batch, "--yes", "--nc"] + extra + [drawing], capture_output=True, text=True)
        if run.returncode != 2 or said not in run.stderr:
            problems.append("%s: exit %d, %r" % (extra, run.returncode, run.stderr))
        if sorted(os.listdir(folder)) != ["plate.dxf"]:
            problems.append("%s: wrote %s" % (extra, sorted(os.listdir(folder))))
    return problems


if __name__ == "__main__":
    main(__doc__, [(version, lambda work, batch, v=version: check(work, batch, v)) for version in ("R2018", "R2000")] +
         [("refusals", check_refusals)])
