#!/usr/bin/python3
"""Plates whose holes are called out as Japanese shops and ASME drawings call them out (TEXT,
MTEXT, a diameter DIMENSION, LEADER, MULTILEADER, a text with a leader LINE as Jw_cad draws it),
drawn with ezdxf in Shift_JIS (R12, R2000) and UTF-8 (R2018), machined by borvane-batch with a tool
table and run on the canned-cycle interpreter: every place gets exactly its chain of tools at the
depths the callouts and the plate decide, no tap goes within one pitch of its drill's bottom,
nothing else is machined, and every feature refused as unsound, ambiguous or contradicting is
named on standard error and never machined.

usage: /usr/bin/python3 callout_plates.py BORVANE_BATCH WORKDIR
"""
import os
import shutil
import subprocess
import unicodedata

import ezdxf
from ezdxf.math import Vec2
from ezdxf.render.mleader import ConnectionSide

from feature_plates import canned_cycle, holes_by_place, main, r3, run_batch, write_tools
# kind, dia, pitch, predrill, T, H, cycle, depth, R, Q, P, S, F, name
TOOLS = [
    ("spot", 10, "", "", 1, 1, "G81", "-2", 3, "", "", 1000, 100, "spot"),
    ("drill", 5, "", "", 2, 2, "G83", "through", 3, 1.5, "", 1800, 180, "drill 5"),
    ("drill", 6.6, "", "", 3, 3, "G83", "through", 3, 2, "", 1500, 150, "drill 6.6"),
    ("drill", 6.8, "", "", 4, 4, "G83", "through", 3, 2, "", 1450, 145, "drill 6.8"),
    ("drill", 7.8, "", "", 5, 5, "G83", "through", 3, 2, "", 1200, 120, "drill 7.8"),
    ("drill", 8, "", "", 6, 6, "G83", "through", 3, 2, "", 1100, 110, "drill 8"),
    ("drill", 9, "", "", 7, 7, "G83", "through", 3, 2, "", 1000, 100, "drill 9"),
    ("reamer", 8, "", 7.8, 8, 8, "G85", "through", 3, "", "", 300, 60, "reamer 8H7"),
    ("counterbore", 11, "", 6.6, 9, 9, "G82", "-6.5", 3, "", 300, 700, 70, "cbore 11"),
    ("counterbore", 14, "", 9, 10, 10, "G82", "-8.6", 3, "", 300, 550, 55, "cbore 14"),
    ("tap", 6, 1.0, 5, 11, 11, "G84", "-12", 5, "", "", 500, "", "tap M6"),
    ("tap", 8, 1.25, 6.8, 12, 12, "G84", "-16", 5, "", "", 400, "", "tap M8"),
]
R = {(r[0], r[1]): r for r in TOOLS}


def tip(d):
    return 0.3 * d


def spot(hole):
    return -min(hole + 1.0, 10) / 2


class Plate:
    def __init__(self, version, encoding=None):
        self.doc = ezdxf.new(version)
        if encoding:
            self.doc.encoding = encoding
        self.msp = self.doc.modelspace()
        self.expect = {}   # (x, y) -> [(T, Z)]
        self.refused = []  # (x, y, what stderr says)
        self.sheet = []    # what the setup sheet says under the tools of machined features

    def drill(self, x, y, d):
        self.msp.add_circle((x, y), d / 2)

    def thread(self, x, y, drill, nominal):
        self.msp.add_circle((x, y), drill / 2)
        self.msp.add_arc((x, y), nominal / 2, 0, 270)

    def pair(self, x, y, inner, outer):
        self.msp.add_circle((x, y), inner / 2)
        self.msp.add_circle((x, y), outer / 2)

    def text(self, x, y, words):
        self.msp.add_text(words, dxfattribs={"height": 2.5, "insert": (x, y)})

    def outline(self, w, h):
        self.msp.add_lwpolyline([(0, 0), (w, 0), (w, h), (0, h)], close=True)


def chain(t, *steps):
    return [(R[k][4], z) for k, z in steps]


def plate_thin():
    """A 6 mm plate in UTF-8 (R2018): bare threads through, a fit that must be reamed although a
    drill of its size stands in the table, counterbores by a MULTILEADER, and callouts refused."""
    t = 6.0
    p = Plate("R2018")
    p.outline(300, 200)
    # 4-M6 by a TEXT beside one of them: a bare thread goes through.
    for x in (20, 50, 80, 110):
        p.thread(x, 20, 5, 6)
        p.expect[(x, 20)] = [(1, spot(6)), (2, -(t + tip(5) + 1)), (11, -(t + 3.5 * 1.0))]
    p.text(23.5, 23.5, "4-M6")
    # 2-φ8H7 by a LEADER with its MTEXT: the reamer over its 7.8 drill, never the 8 drill.
    for x in (20, 60):
        p.drill(x, 60, 8)
        p.expect[(x, 60)] = [(1, spot(7.8)), (5, -(t + tip(7.8) + 1)), (8, -(t + 1))]
    leader = p.msp.add_leader([(22.83, 62.83), (30, 70), (36, 70)])
    note = p.msp.add_mtext("2-%%c8H7", dxfattribs={"char_height": 2.5, "insert": (37, 71)})
    leader.dxf.annotation_handle = note.dxf.handle
    leader.dxf.annotation_type = 0
    # 2-φ6.6キリ φ11深ザグリ4 by a MULTILEADER to both: counterbored 4 deep, 2 mm of floor.
    for x in (120, 160):
        p.pair(x, 60, 6.6, 11)
        p.expect[(x, 60)] = [(1, spot(6.6)), (3, -(t + tip(6.6) + 1)), (9, -4.0)]
    builder = p.msp.add_multileader_mtext("Standard")
    builder.set_content("2-φ6.6キリ φ11深ザグリ4", char_height=2.5)
    builder.add_leader_line(ConnectionSide.left, [Vec2(125.5, 60)])
    builder.add_leader_line(ConnectionSide.left, [Vec2(165.5, 60)])
    builder.build(insert=Vec2(180, 80))
    # φ9キリ φ14ザグリ深さ8.6 on 6 mm: it would cut through; refused.
    p.pair(220, 60, 9, 14)
    p.text(228, 64, "φ9キリ φ14ザグリ深さ8.6")
    p.refused.append((220, 60, "less than 1.0 mm of floor"))
    # 4-φ5キリ over three holes: the count disagrees with the drawing.
    for x in (20, 50, 80):
        p.drill(x, 120, 5)
        p.refused.append((x, 120, "disagrees"))
    p.text(23, 123, "4-φ5キリ")
    # M8 深さ12 on a 6 mm plate: a blind thread that would break through.
    p.thread(150, 120, 6.8, 8)
    p.text(155, 124, "M8 深さ12")
    p.refused.append((150, 120, "break through"))
    # A diameter DIMENSION of φ6.6 on its own (a plain drilled hole through).
    p.drill(250, 150, 6.6)
    p.expect[(250, 150)] = [(1, spot(6.6)), (3, -(t + tip(6.6) + 1))]
    dim = p.msp.add_diameter_dim(center=(250, 150), radius=3.3, angle=45, text="<>キリ", dimstyle="Standard")
    dim.render()
    return "thin", t, p


def plate_thick():
    """A 20 mm plate in Shift_JIS (R2000): blind holes and threads, a tap drill depth that leaves
    the tap too close to the drill's bottom, and a Jw_cad-style text with a leader line."""
    t = 20.0
    p = Plate("R2000", "cp932")
    p.outline(300, 200)
    p.text(200, 190, "表面処理 ソ能")  # 表 ソ 能: a backslash as their second byte
    # M6 深さ12: the drill's full diameter to 12 + 4.5 pitches.
    p.thread(20, 20, 5, 6)
    p.text(24, 24, "M6 深さ12")
    p.expect[(20, 20)] = [(1, spot(6)), (2, -(12 + 4.5 + tip(5))), (11, -(12 + 2.5))]
    # M8 深さ10 下穴深さ16 (fits), and a second M8 with 下穴深さ14 (the tap would end 0.6 mm
    # above the drill's full diameter: refused).
    p.thread(60, 20, 6.8, 8)
    p.text(65, 24, "M8 深さ10 下穴深さ16")
    p.expect[(60, 20)] = [(1, spot(8)), (4, -(16 + tip(6.8))), (12, -(10 + 2.5 * 1.25))]
    p.thread(140, 20, 6.8, 8)
    p.text(145, 24, "M8 深さ10 下穴深さ14")
    p.refused.append((140, 20, "one pitch"))
    # A bare M6 on 20 mm: tapped through the whole plate, not 12 deep.
    p.thread(20, 80, 5, 6)
    p.text(24, 84, "M6")
    p.expect[(20, 80)] = [(1, spot(6)), (2, -(t + tip(5) + 1)), (11, -(t + 3.5))]
    # φ5 深さ10 with a leader LINE from the text to the hole (Jw_cad).
    p.drill(100, 80, 5)
    p.msp.add_line((120, 95), (101.8, 81.8))
    p.text(121, 95, "φ5 深さ10")
    p.expect[(100, 80)] = [(1, spot(5)), (2, -(10 + tip(5)))]
    # An inch thread: no tap row of it, never the metric one beside it.
    p.thread(180, 80, 3.9, 4.826)
    p.text(184, 84, "#10-32 UNF")
    p.refused.append((180, 80, "no row"))
    # A hole without a callout: through, as the geometry says.
    p.drill(250, 120, 6.6)
    p.expect[(250, 120)] = [(1, spot(6.6)), (3, -(t + tip(6.6) + 1))]
    p.sheet = ["「M6 深さ12」", "「M8 深さ10 下穴深さ16」", "「M6」", "「φ5 深さ10」", "図面の指示なし"]
    return "thick", t, p


def plate_r12():
    """R12 in Shift_JIS: TEXT callouts only, as the oldest exporters write them."""
    t = 12.0
    p = Plate("R12", "cp932")
    for x in (20, 50):
        p.thread(x, 20, 5, 6)
        p.expect[(x, 20)] = [(1, spot(6)), (2, -(5 + 4.5 + tip(5))), (11, -(5 + 2.5))]
    p.text(24, 24, "2-Ｍ６ 深さ５")  # full-width, as a Japanese IME types it
    p.drill(100, 20, 8)
    p.text(105, 24, "φ8H7 リーマ")
    p.expect[(100, 20)] = [(1, spot(7.8)), (5, -(t + tip(7.8) + 1)), (8, -(t + 1))]
    p.drill(150, 20, 6.6)
    p.text(154, 24, "%%c6.6 深さ15")  # deeper than the plate
    p.refused.append((150, 20, "break through"))
    return "r12", t, p


def check(work, batch, make):
    name, thickness, plate = make()
    drawing = os.path.join(work, name + ".dxf")
    plate.doc.saveas(drawing)
    tools = os.path.join(work, "tools.csv")
    write_tools(tools, TOOLS)
    sheet = os.path.join(work, name + "-setup.pdf")
    run = run_batch(batch, drawing, tools, thickness, name, "--setup-sheet", sheet)
    problems = []
    if run.returncode != 4:
        problems.append("exit status %d, not 4 (holes left out)\n%s" % (run.returncode, run.stderr))
    lines = run.stderr.splitlines()
    for x, y, why in plate.refused:
        place = "X%s Y%s" % (r3(x), r3(y))
        told = [line for line in lines if place in line]
        if not told or why not in told[0]:
            problems.append("refused %s not told with %r:\n%s" % (place, why, run.stderr))
    result = canned_cycle.run(os.path.join(work, name), check_h=True)
    for fault in result["faults"]:
        problems.append("fault: %s" % fault)
    got = {place: [(hole["T"], r3(hole["Z"])) for hole in holes] for place, holes in holes_by_place(result).items()}
    for (x, y), steps in plate.expect.items():
        key = (r3(x), r3(y))
        want = [(t, r3(z)) for t, z in steps]
        have = got.pop(key, [])
        if have != want:
            problems.append("X%s Y%s: %s, expected %s" % (key[0], key[1], have, want))
    for key, have in got.items():
        problems.append("machined where nothing should be: X%s Y%s by %s" % (key[0], key[1], have))
    # The setup sheet names the callouts each tool's places were read from.
    if plate.sheet and shutil.which("pdftotext"):
        text = subprocess.run(["pdftotext", "-layout", sheet, "-"], capture_output=True, text=True).stdout
        text = " ".join(unicodedata.normalize("NFKC", text).split())
        for words in plate.sheet:
            if unicodedata.normalize("NFKC", words) not in text:
                problems.append("the setup sheet does not say %s:\n%s" % (words, text))
    # The program never looks complete when it is not.
    with open(os.path.join(work, name, "MainPro.nc"), encoding="ascii", errors="replace") as f:
        n = len(plate.refused)
        if "(NOT MACHINED: %d %s - SEE SETUP SHEET)" % (n, "HOLE" if n == 1 else "HOLES") not in f.read():
            problems.append("MainPro.nc does not say %d holes are not machined" % len(plate.refused))
    return problems


if __name__ == "__main__":
    main(__doc__, [(make.__name__, lambda work, batch, m=make: check(work, batch, m))
                   for make in (plate_thin, plate_thick, plate_r12)])
