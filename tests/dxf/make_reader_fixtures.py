#!/usr/bin/python3
"""Writes drawings with block references, extrusions, paper space, arcs, ellipses and tilted
circles, in several releases and in binary, each with the holes ezdxf itself finds in them:
NAME.circles (circle lines in walk order), NAME-arcs.circles (arc centres included) and
NAME.skipped (the counts of circles that are no holes).

The expected lines come from ezdxf's own reading: every model-space CIRCLE (and ARC) is copied
and transformed by the product of the block reference matrices (Insert.matrix44(), MINSERT
cells from Insert.multi_insert()), block by block, then taken from its OCS to WCS.

usage: /usr/bin/python3 make_reader_fixtures.py OUTDIR
"""
import math
import os
import sys

import ezdxf
from ezdxf.math import Matrix44, OCS, Vec3
from ezdxf.math.transformtools import NonUniformScalingError


def number(v):
    text = "%.3f" % v
    return "0.000" if text == "-0.000" else text


def circle_line(x, y, r):
    return "R" + ("%7.3f" % r).replace(" ", "0") + " X" + number(x) + " Y" + number(y)


class Expected:
    def __init__(self, arcs):
        self.arcs = arcs
        self.lines = []
        self.skipped = {"ellipses": 0, "tilted": 0, "paper": 0, "nonpositive": 0, "arcs": 0}

    def entity(self, e, m):
        kind = e.dxftype()
        if kind == "INSERT":
            self.insert(e, m)
            return
        if kind not in ("CIRCLE", "ARC"):
            return
        if kind == "ARC" and not self.arcs:
            self.skipped["arcs"] += 1
            return
        if e.dxf.radius <= 0:
            self.skipped["nonpositive"] += 1
            return
        c = e.copy()
        if m is not None:
            try:
                c.transform(m)
            except NonUniformScalingError:
                self.skipped["ellipses"] += 1
                return
        n = Vec3(c.dxf.extrusion).normalize()
        if abs(n.x) > 1e-9 or abs(n.y) > 1e-9:
            self.skipped["tilted"] += 1
            return
        w = OCS(c.dxf.extrusion).to_wcs(c.dxf.center)
        self.lines.append(circle_line(w.x, w.y, c.dxf.radius))

    def insert(self, ins, parent):
        block = ins.doc.blocks.get(ins.dxf.name)
        cells = list(ins.multi_insert()) if ins.mcount > 1 else [ins]
        for cell in cells:
            m = cell.matrix44()
            if parent is not None:
                m = m * parent
            for e in block:
                self.entity(e, m)


def paper_circles(doc):
    count = 0
    for layout in doc.layouts:
        if layout.name != "Model":
            count += sum(1 for e in layout if e.dxftype() == "CIRCLE")
    return count


def build(version):
    doc = ezdxf.new(version)
    msp = doc.modelspace()
    bolt = doc.blocks.new("BOLT", base_point=(1, 2))
    bolt.add_circle((1, 2), 0.25)
    bolt.add_circle((6, 2), 0.4)
    bolt.add_arc((3, 4), 1.5, 0, 180)
    flange = doc.blocks.new("FLANGE")
    flange.add_circle((0, 0), 12.5)
    flange.add_blockref("BOLT", (10, 0), dxfattribs={"rotation": 30, "xscale": 2, "yscale": 2, "zscale": 2})
    flange.add_blockref("BOLT", (-10, 0)).grid(size=(2, 3), spacing=(4.5, 3.25))
    unused = doc.blocks.new("UNUSED")
    unused.add_circle((7, 7), 3.0)
    oval = doc.blocks.new("OVAL")
    oval.add_circle((0, 0), 5.0)

    msp.add_circle((10, 20), 2.5)
    msp.add_arc((-7.5, 8.25), 2.5, 45, 270)
    msp.add_blockref("FLANGE", (100, 50), dxfattribs={"rotation": 15})
    msp.add_circle((3, 4), 1.0, dxfattribs={"extrusion": (0, 0, -1)})
    msp.add_blockref("FLANGE", (-200, 80), dxfattribs={"xscale": -1, "rotation": 90})
    msp.add_blockref("BOLT", (40, -30), dxfattribs={"extrusion": (0, 0, -1), "rotation": 20})
    msp.add_blockref("BOLT", (0, 0), dxfattribs={"xscale": 1.5, "yscale": 1.5, "zscale": 1.5}).grid(
        size=(3, 2), spacing=(7.0, 11.0))
    msp.add_blockref("OVAL", (500, 500), dxfattribs={"xscale": 2, "yscale": 1})
    msp.add_circle((5, 5), 4.0, dxfattribs={"extrusion": (0, 1, 1)})
    msp.add_circle((8, 9), 0.0)
    msp.add_blockref("FLANGE", (1000, -1000), dxfattribs={"xscale": 0.5, "yscale": 0.5, "zscale": 0.5,
                                                          "rotation": 200})
    msp.add_circle((-35.25, 100), 12.7)
    paper = doc.layouts.get("Layout1")
    paper.add_circle((50, 50), 9.0)
    paper.add_circle((60, 50), 9.0)
    return doc


def expected(doc, arcs):
    exp = Expected(arcs)
    for e in doc.modelspace():
        exp.entity(e, None)
    exp.skipped["paper"] = paper_circles(doc)
    return exp


def write(outdir, name, doc, fmt="asc"):
    doc.saveas(os.path.join(outdir, name + ".dxf"), fmt=fmt)
    # Read back what was written, so the expectation is that of the file itself.
    reread = ezdxf.readfile(os.path.join(outdir, name + ".dxf"))
    for arcs, suffix in ((False, ".circles"), (True, "-arcs.circles")):
        exp = expected(reread, arcs)
        with open(os.path.join(outdir, name + suffix), "w", newline="\n", encoding="ascii") as f:
            f.write("".join(line + "\n" for line in exp.lines))
        if not arcs:
            with open(os.path.join(outdir, name + ".skipped"), "w", newline="\n", encoding="ascii") as f:
                f.write("".join("%s %d\n" % kv for kv in exp.skipped.items()))


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    outdir = sys.argv[1]
    os.makedirs(outdir, exist_ok=True)
    for version in ("R12", "R2000", "R2018"):
        write(outdir, "blocks-" + version.lower(), build(version))
    write(outdir, "blocks-r2000-binary", build("R2000"), fmt="bin")
    write(outdir, "blocks-r12-binary", build("R12"), fmt="bin")


if __name__ == "__main__":
    main()
