#!/usr/bin/python3
"""Writes outline.dxf, a part drawn with lines, arcs, bulged polylines, an ellipse, a spline,
tilted and non-uniformly scaled circles, placed directly and through rotated, scaled and nested
block references, and outline.expected: one line per drawn curve in walk order, the curve as
ezdxf flattens it in world X/Y ("x y x y ..."), or "FIT x y ..." for a spline's fit points.

Block references are expanded block by block (copy() + transform() with the product of the
Insert.matrix44() maps), holes (circles round and flat from above) left out.

usage: /usr/bin/python3 make_outline_fixtures.py OUTDIR
"""
import os
import sys

import ezdxf
from ezdxf import path
from ezdxf.entities import Ellipse
from ezdxf.math import Vec3


def flat(e):
    return [(v.x, v.y) for v in path.make_path(e).flattening(0.001)]


def is_hole(c):
    n = Vec3(c.dxf.extrusion).normalize()
    return abs(n.x) < 1e-9 and abs(n.y) < 1e-9


def walk(entities, m, out):
    for e in entities:
        kind = e.dxftype()
        if kind == "INSERT":
            inner = e.matrix44() if m is None else e.matrix44() * m
            walk(e.doc.blocks.get(e.dxf.name), inner, out)
            continue
        c = e.copy()
        if m is not None:
            try:
                c.transform(m)
            except ezdxf.math.transformtools.NonUniformScalingError:  # a circle made an ellipse
                c = Ellipse.from_arc(e).transform(m)
        if c.dxftype() == "CIRCLE" and is_hole(c):
            continue
        if kind == "SPLINE":
            out.append("FIT " + " ".join("%.6f %.6f" % (p[0], p[1]) for p in c.fit_points))
            continue
        out.append(" ".join("%.6f %.6f" % p for p in flat(c)))


def main():
    outdir = sys.argv[1]
    os.makedirs(outdir, exist_ok=True)
    doc = ezdxf.new("R2010")
    msp = doc.modelspace()
    part = doc.blocks.new("PART", base_point=(5, 5))
    part.add_line((0, 0), (40, 0))
    part.add_lwpolyline([(40, 0, 0), (40, 20, 1), (20, 20, 0), (0, 20, -0.4)], format="xyb", close=True)
    part.add_arc((10, 10), 4, 30, 200)
    part.add_circle((30, 10), 3)  # a hole
    part.add_polyline2d([(0, 0, 0.5), (6, 0, 0), (6, 3, 0)], format="xyb")
    part.add_circle((20, 5), 2, dxfattribs={"extrusion": (1, 0, 1)})  # tilted: drawn
    inner = doc.blocks.new("INNER")
    inner.add_ellipse((3, 8), major_axis=(4, 1), ratio=0.5, start_param=0.3, end_param=5.0)
    inner.add_circle((0, 0), 1.5)  # scaled non-uniformly below: an ellipse, drawn
    part.add_blockref("INNER", (50, 5), dxfattribs={"rotation": 15, "xscale": 2, "yscale": 1})
    msp.add_line((-10, -10), (-10, 30))
    msp.add_spline(fit_points=[(0, -20), (10, -15), (20, -22), (30, -18)])
    msp.add_blockref("PART", (100, 50), dxfattribs={"rotation": 30, "xscale": 1.5, "yscale": 1.5})
    msp.add_blockref("PART", (0, 100), dxfattribs={"extrusion": (0, 0, -1)})
    msp.add_ellipse((0, 0), major_axis=(10, 0), ratio=0.3, dxfattribs={"extrusion": (0, 0, -1)})
    doc.saveas(os.path.join(outdir, "outline.dxf"))
    out = []
    walk(msp, None, out)
    with open(os.path.join(outdir, "outline.expected"), "w") as f:
        f.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
