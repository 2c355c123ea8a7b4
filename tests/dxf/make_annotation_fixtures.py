#!/usr/bin/python3
"""Writes drawings with hole callouts as text, and beside each NAME.dxf a NAME.json: the texts
the reader should hand on, in walk order, each with its source, its plain text, its world
anchor, height, arrow tips and the circle a dimension measures.

The drawings: R12 and R2000 in Shift_JIS, R2018 in UTF-8, and R2000 in Shift_JIS saved binary.
The places come from ezdxf: block references are expanded block by block (copy() + transform()
with the product of the Insert.matrix44() maps, each MINSERT cell by multi_insert()), the
attributes of a reference placed by the map of the space the reference stands in.

usage: /usr/bin/python3 make_annotation_fixtures.py OUTDIR
"""
import json
import os
import sys

import ezdxf
from ezdxf.math import Vec2, Vec3
from ezdxf.render.mleader import ConnectionSide

# Japanese callouts with the three characters whose second Shift_JIS byte is '\'.
JP_TAP = "4-M6深さ12 表ソ能"
JP_DRILL = "6-φ9キリ φ14ザグリ深さ8.6"


class Drawing:
    def __init__(self, version, cp932):
        self.doc = ezdxf.new(version)
        if cp932:
            self.doc.encoding = "cp932"
        self.msp = self.doc.modelspace()
        self.expected = {}  # handle -> plain text
        self.modern = version != "R12"
        if "GDT" not in self.doc.styles:
            self.doc.styles.new("GDT", dxfattribs={"font": "gdt.shx"})

    def text(self, layout, raw, plain, **attribs):
        e = layout.add_text(raw, dxfattribs=attribs)
        self.expected[e.dxf.handle] = plain
        self.hole(layout, e)
        return e

    def mtext(self, layout, raw, plain, **attribs):
        e = layout.add_mtext(raw, dxfattribs=attribs)
        self.expected[e.dxf.handle] = plain
        self.hole(layout, e)
        return e

    def hole(self, layout, e):
        """A circle after each model-space text: a helper reading ahead begins at one."""
        if layout is self.msp:
            p = Vec3(e.dxf.insert)
            layout.add_circle((p.x - 5, p.y - 5), 1.5)


def build_common(d):
    """What every drawing holds: texts directly and through placed blocks, attributes,
    diameter and radius dimensions."""
    doc, msp = d.doc, d.msp
    d.text(msp, JP_TAP, JP_TAP, insert=(10, 20), height=3.5)
    d.text(msp, "6-%%c9 %%C14 %%%%%u", "6-\u23009 \u230014 %", insert=(10, 30), height=2.5, rotation=15)
    t = d.text(msp, "2-n8H7", "2-\u23008H7", height=2.0, style="GDT")
    t.set_placement((40, 30), align=ezdxf.enums.TextEntityAlignment.MIDDLE_CENTER)
    t = d.text(msp, "right", "right", height=2.0)
    t.set_placement((60, 30), align=ezdxf.enums.TextEntityAlignment.TOP_RIGHT)

    call = doc.blocks.new("CALL", base_point=(1, 2))
    d.text(call, JP_DRILL, JP_DRILL, insert=(3, 4), height=2.5, rotation=10)
    t = d.text(call, "M8 depth 16", "M8 depth 16", height=2.0)
    t.set_placement((5, 9), align=ezdxf.enums.TextEntityAlignment.BOTTOM_CENTER)
    call.add_circle((3, 4), 4.5)
    msp.add_blockref("CALL", (100, 50), dxfattribs={"rotation": 30})
    msp.add_blockref("CALL", (150, 50), dxfattribs={"xscale": -1})  # mirrored
    msp.add_blockref("CALL", (200, 50), dxfattribs={"extrusion": (0, 0, -1)})
    msp.add_blockref("CALL", (250, 50), dxfattribs={
        "rotation": 90, "column_count": 2, "row_count": 2, "column_spacing": 30, "row_spacing": 20})

    # Attributes: on a model-space reference, and on a reference nested in a placed block.
    tag = doc.blocks.new("TAG")
    tag.add_attdef("CALLOUT", (0, 0), dxfattribs={"height": 2.5})
    tag.add_circle((0, 0), 3)
    ref = msp.add_blockref("TAG", (20, 80), dxfattribs={"rotation": 45})
    a = ref.add_attrib("CALLOUT", "2-%%c8H7 表", (21, 81), dxfattribs={"height": 2.5, "rotation": 45})
    d.expected[a.dxf.handle] = "2-\u23008H7 表"
    hidden = ref.add_attrib("HIDDEN", "secret", (20, 70), dxfattribs={"height": 2.5, "flags": 1})
    d.expected[hidden.dxf.handle] = None  # invisible: not handed on
    outer = doc.blocks.new("OUTER", base_point=(0, 0))
    inner = outer.add_blockref("TAG", (5, 5), dxfattribs={"rotation": 90})
    a = inner.add_attrib("CALLOUT", "M5", (5, 6), dxfattribs={"height": 1.5, "rotation": 90})
    d.expected[a.dxf.handle] = "M5"
    d.text(outer, "ソ", "ソ", insert=(-5, 0), height=1.0)
    msp.add_blockref("OUTER", (300, 100), dxfattribs={"rotation": 30, "xscale": 2, "yscale": 2, "zscale": 2})
    msp.add_blockref("OUTER", (300, 200), dxfattribs={"xscale": -1, "extrusion": (0, 0, -1)})

    # Dimensions: their texts are written over by the reader's own formatting of group 42 or
    # of the definition points; the rendered pictures are not read.
    dim = msp.add_diameter_dim(center=(50, 50), radius=3.3, angle=45, text="4-<>キリ", dimstyle="Standard")
    dim.render()
    d.expected[dim.dimension.dxf.handle] = "4-\u23006.6キリ"
    dim = msp.add_radius_dim(center=(80, 50), radius=5, angle=30, dimstyle="Standard")
    dim.render()
    d.expected[dim.dimension.dxf.handle] = "R5"
    dim = msp.add_linear_dim(base=(0, -10), p1=(0, 0), p2=(30, 0), dimstyle="Standard")
    dim.render()  # linear: not handed on
    d.expected[dim.dimension.dxf.handle] = None
    holes = doc.blocks.new("HOLES")
    dim = holes.add_diameter_dim(center=(0, 0), radius=4, angle=0, text="%%c8 THRU", dimstyle="Standard")
    dim.render()
    d.expected[dim.dimension.dxf.handle] = "\u23008 THRU"
    msp.add_blockref("HOLES", (400, 0), dxfattribs={"rotation": 90, "xscale": 1.5, "yscale": 1.5, "zscale": 1.5})


def build_modern(d):
    """R2000 and later: MTEXT with its codes, LEADER with MTEXT before and after it, in a block."""
    doc, msp = d.doc, d.msp
    d.mtext(msp, "{\\fAIGDT|b0|i0;n}6.6 {\\fAIGDT;v}{\\fArial;n}11\\P\\H2.5;深さ\\S1^2;\\~x",
            "\u23006.6 \u2334n11\n深さ1/2 x", insert=(10, 100), char_height=2.5)
    d.mtext(msp, "\\A1;{\\C1;\\L表}ソ\\\\能\\{\\}%%p0.1\\U+00B0", "表ソ\\能{}\u00b10.1\u00b0",
            insert=(10, 120), char_height=3.0, attachment_point=5, rotation=20)
    # A leader whose MTEXT comes after it, and one whose MTEXT comes before it.
    leader = msp.add_leader([(60, 100), (70, 110), (80, 110)])
    text = d.mtext(msp, JP_TAP, JP_TAP, insert=(81, 111), char_height=2.5)
    leader.dxf.annotation_handle = text.dxf.handle
    leader.dxf.annotation_type = 0
    text = d.mtext(msp, "M10\\Pdepth 20", "M10\ndepth 20", insert=(121, 131), char_height=2.5)
    leader = msp.add_leader([(100, 120), (110, 130), (120, 130)])
    leader.dxf.annotation_handle = text.dxf.handle
    leader.dxf.annotation_type = 0
    # The same pair in a block placed twice: each placement's text with its own tip.
    pair = doc.blocks.new("LEADPAIR")
    leader = pair.add_leader([(0, 0), (5, 5), (10, 5)])
    text = d.mtext(pair, "%%c5 THRU", "\u23005 THRU", insert=(11, 6), char_height=2.0)
    leader.dxf.annotation_handle = text.dxf.handle
    leader.dxf.annotation_type = 0
    msp.add_blockref("LEADPAIR", (500, 0))
    msp.add_blockref("LEADPAIR", (500, 100), dxfattribs={"rotation": 180})


def build_multileader(d):
    msp = d.msp
    builder = msp.add_multileader_mtext("Standard")
    builder.set_content("2-\u23008H7 通し", char_height=2.5)
    builder.add_leader_line(ConnectionSide.left, [Vec2(580, 35)])
    builder.add_leader_line(ConnectionSide.left, [Vec2(580, 65)])
    builder.build(insert=Vec2(600, 50))
    d.expected[builder.multileader.dxf.handle] = "2-\u23008H7 通し"


SOURCES = {"TEXT": "Text", "ATTRIB": "Attrib", "MTEXT": "MText", "DIMENSION": "Dimension",
           "MULTILEADER": "MultiLeader"}


def wcs(e, p):
    return e.ocs().to_wcs(Vec3(p))


def annotation(e, c, d):
    """The expected annotation of entity e placed as c (a transformed copy), or None."""
    kind = e.dxftype()
    plain = d.expected.get(e.dxf.handle, "?")
    if plain is None:
        return None
    out = {"source": SOURCES[kind], "text": plain, "tips": [], "circle": None}
    if kind in ("TEXT", "ATTRIB"):
        h, v = c.dxf.get("halign", 0), c.dxf.get("valign", 0)
        p = wcs(c, c.dxf.insert if h == 0 and v == 0 else c.dxf.align_point)
        out.update(x=p.x, y=p.y, height=c.dxf.height)
    elif kind == "MTEXT":
        out.update(x=c.dxf.insert.x, y=c.dxf.insert.y, height=c.dxf.char_height)
    elif kind == "DIMENSION":
        a, b = Vec3(c.dxf.defpoint), Vec3(c.dxf.defpoint4)
        diameter = c.dimtype == 3
        centre = a.lerp(b) if diameter else a
        p = wcs(c, c.dxf.text_midpoint)
        out.update(x=p.x, y=p.y, height=None,
                   circle=[centre.x, centre.y, a.distance(b) * (1 if diameter else 2)])
    elif kind == "MULTILEADER":
        ctx = c.context
        out.update(x=ctx.mtext.insert.x, y=ctx.mtext.insert.y, height=ctx.char_height,
                   tips=[[line.vertices[0].x, line.vertices[0].y] for leader in ctx.leaders for line in leader.lines])
    return out


def walk(entities, m, d, out, leaders, placement):
    for e in entities:
        kind = e.dxftype()
        if kind == "INSERT":
            for cell in e.multi_insert() if e.mcount > 1 else [e]:
                inner = cell.matrix44() if m is None else cell.matrix44() * m
                placement[0] += 1
                walk(e.doc.blocks.get(e.dxf.name), inner, d, out, leaders, placement)
            here = placement[0]
            for attrib in e.attribs:
                c = attrib.copy()
                if m is not None:
                    c.transform(m)
                a = annotation(attrib, c, d)
                if a:
                    out.append((here, attrib.dxf.handle, a))
            continue
        if kind not in SOURCES and kind != "LEADER":
            continue
        c = e.copy()
        if m is not None:
            c.transform(m)
        if kind == "LEADER":
            tip = Vec3(c.vertices[0])
            leaders.append((placement[0], e.dxf.annotation_handle, [tip.x, tip.y]))
            continue
        a = annotation(e, c, d)
        if a:
            out.append((placement[0], e.dxf.handle, a))


def expected(d):
    out, leaders = [], []
    walk(d.msp, None, d, out, leaders, [0])
    # The placement a walk is in changes with every block cell; model space is placement 0
    # between references, so the counter of the cell the entity was read in identifies it.
    for where, handle, tip in leaders:
        for place, h, a in out:
            if place == where and h == handle:
                a["source"] = "Leader"
                a["tips"].append(tip)
                break
    return [a for _, _, a in out]


def save(d, outdir, name, fmt="asc"):
    path = os.path.join(outdir, name + ".dxf")
    d.doc.saveas(path, fmt=fmt)
    with open(os.path.join(outdir, name + ".json"), "w", encoding="utf-8") as f:
        json.dump(expected(d), f, ensure_ascii=False, indent=1)


def main():
    outdir = sys.argv[1]
    os.makedirs(outdir, exist_ok=True)
    d = Drawing("R12", cp932=True)
    build_common(d)
    save(d, outdir, "annot_r12")
    for name, fmt in (("annot_r2000", "asc"), ("annot_r2000_bin", "bin")):
        d = Drawing("R2000", cp932=True)
        build_common(d)
        build_modern(d)
        save(d, outdir, name, fmt)
    d = Drawing("R2018", cp932=False)
    build_common(d)
    build_modern(d)
    build_multileader(d)
    save(d, outdir, "annot_r2018")


if __name__ == "__main__":
    main()
