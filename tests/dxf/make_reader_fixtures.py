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


def two_half_arcs(e):
    """A closed polyline of two vertices with bulge +1 or -1 at both, as the circle it draws
    (in the polyline's own plane), or None."""
    if e.dxftype() == "LWPOLYLINE":
        points = list(e.get_points("xyb"))
        closed, elevation = e.closed, e.dxf.elevation
    else:
        if not e.is_2d_polyline:
            return None
        points = [(v.dxf.location.x, v.dxf.location.y, v.dxf.bulge) for v in e.vertices]
        closed, elevation = e.is_closed, e.dxf.elevation.z
    if not closed or len(points) != 2:
        return None
    (x0, y0, b0), (x1, y1, b1) = points
    if abs(abs(b0) - 1) > 1e-9 or abs(b0 - b1) > 1e-9:
        return None
    chord = math.hypot(x1 - x0, y1 - y0)
    if chord <= 0:
        return None
    return ezdxf.entities.Circle.new(dxfattribs={
        "center": ((x0 + x1) / 2, (y0 + y1) / 2, elevation), "radius": chord / 2,
        "extrusion": e.dxf.extrusion})


def whole_turn(arc):
    turns = abs(arc.dxf.end_angle - arc.dxf.start_angle) / 360.0
    return turns > 0.5 and abs(turns - round(turns)) * 360.0 < 1e-9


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
        if kind in ("LWPOLYLINE", "POLYLINE"):
            e = two_half_arcs(e)
            if e is None:
                return
            kind = "CIRCLE"
        if kind not in ("CIRCLE", "ARC"):
            return
        if kind == "ARC" and whole_turn(e):
            kind = "CIRCLE"  # an arc all the way round is read as a circle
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
        if number(c.dxf.radius) == "0.000":
            self.skipped["nonpositive"] += 1  # written as 0.000: no hole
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


def add_two_half_arcs(layout, version, centre, radius, bulge, extrusion=(0, 0, 1)):
    """A DONUT as AutoCAD draws it: LWPOLYLINE (R2000 and later) or POLYLINE (R12)."""
    x, y = centre
    points = [(x - radius, y, bulge), (x + radius, y, bulge)]
    attribs = {"extrusion": extrusion}
    if version == "R12":
        layout.add_polyline2d(points, format="xyb", close=True, dxfattribs=attribs)
    else:
        layout.add_lwpolyline(points, format="xyb", close=True, dxfattribs=attribs)
        # and the old form too
        layout.add_polyline2d([(px, py + 100, pb) for px, py, pb in points], format="xyb", close=True,
                              dxfattribs=attribs)


def build(version):
    doc = ezdxf.new(version)
    msp = doc.modelspace()
    bolt = doc.blocks.new("BOLT", base_point=(1, 2))
    bolt.add_circle((1, 2), 0.25)
    bolt.add_circle((6, 2), 0.4)
    bolt.add_arc((3, 4), 1.5, 0, 180)
    # Circles written other ways: an arc all the way round, and two half arcs (DONUT).
    bolt.add_arc((-2, 3), 0.75, 30, 390)
    add_two_half_arcs(bolt, version, (4, -1), 0.6, 1)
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
    msp.add_circle((8, 19), 0.0004)  # rounds to 0.000: no hole
    msp.add_arc((20, 20), 3.0, 0, 360)
    add_two_half_arcs(msp, version, (30, 40), 2.25, -1)
    add_two_half_arcs(msp, version, (60, 40), 2.25, -1, extrusion=(0, 0, -1))
    # Not circles: bulges of both signs, and three vertices.
    msp.add_polyline2d([(0, 60, 1), (4, 60, -1)], format="xyb", close=True)
    msp.add_polyline2d([(0, 70, 1), (4, 70, 1), (2, 72, 0)], format="xyb", close=True)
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
