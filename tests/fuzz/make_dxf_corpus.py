#!/usr/bin/python3
"""Writes the DXF reader's seed corpus: small drawings made by ezdxf, in ASCII and binary,
cut down to their BLOCKS and ENTITIES sections so that each seed stays small and every byte of
it reaches the reader's entity code. Run again only to change the seeds:
    /usr/bin/python3 tests/fuzz/make_dxf_corpus.py tests/fuzz/corpus/dxf
"""
import io
import math
import os
import sys

import ezdxf
from ezdxf.lldxf.tagger import ascii_tags_loader
from ezdxf.lldxf.types import DXFTag
from ezdxf.lldxf.tagwriter import BinaryTagWriter, TagWriter

KEPT_SECTIONS = {"BLOCKS", "ENTITIES"}


def drawing_r12():
    doc = ezdxf.new("R12")
    msp = doc.modelspace()
    msp.add_circle((10, 20), 2.5)
    msp.add_arc((30, 5), 4, 0, 90)
    bolt = doc.blocks.new("BOLT", base_point=(1, 1))
    bolt.add_circle((1, 1), 3)
    bolt.add_circle((6, 1), 1.5)
    msp.add_blockref("BOLT", (50, 50), dxfattribs={"rotation": 30, "xscale": 2, "yscale": 2})
    # An array of references (MINSERT in R12: rows and columns on INSERT).
    msp.add_blockref("BOLT", (0, 100), dxfattribs={"column_count": 3, "row_count": 2,
                                                   "column_spacing": 20, "row_spacing": 15})
    return doc


def drawing_r2000():
    doc = ezdxf.new("R2000")
    msp = doc.modelspace()
    msp.add_circle((5, 5), 1, dxfattribs={"extrusion": (0, 0, -1)})
    inner = doc.blocks.new("INNER")
    inner.add_circle((0, 0), 2)
    outer = doc.blocks.new("OUTER", base_point=(0, 0))
    outer.add_blockref("INNER", (10, 0), dxfattribs={"rotation": 90})
    outer.add_circle((0, 0), 0.5)
    msp.add_blockref("OUTER", (100, 0), dxfattribs={"xscale": -1})
    msp.add_blockref("MISSING", (1, 1))
    msp.add_lwpolyline([(0, 0), (10, 0), (10, 10)])
    doc.layouts.get("Layout1").add_circle((3, 3), 1)  # paper space: no hole
    return doc


def drawing_tilted():
    doc = ezdxf.new("R2000")
    msp = doc.modelspace()
    s = math.sqrt(0.5)
    msp.add_circle((1, 2, 3), 4, dxfattribs={"extrusion": (0, s, s)})
    msp.add_circle((0, 0), 0)
    block = doc.blocks.new("SQUASH")
    block.add_circle((2, 0), 1)
    msp.add_blockref("SQUASH", (0, 0), dxfattribs={"xscale": 2, "yscale": 1})
    return doc


def kept_tags(doc):
    """The drawing's pairs inside the kept sections, and the closing EOF."""
    text = io.StringIO()
    doc.write(text)
    tags = list(ascii_tags_loader(io.StringIO(text.getvalue())))
    out, keep, i = [], False, 0
    while i < len(tags):
        tag = tags[i]
        if tag.code == 0 and tag.value == "SECTION":
            keep = i + 1 < len(tags) and tags[i + 1].value in KEPT_SECTIONS
        if keep and tag.code != 999:
            if tag.code == 1000 and "@" in tag.value:  # ezdxf's time stamp: keep seeds stable
                tag = DXFTag(1000, tag.value.split("@")[0] + "@ 2026-01-01T00:00:00+00:00")
            out.append(tag)
        if tag.code == 0 and tag.value == "ENDSEC":
            keep = False
        i += 1
    return out


def write_ascii(path, doc, tags):
    stream = io.StringIO()
    writer = TagWriter(stream, dxfversion=doc.dxfversion)
    for tag in tags:
        writer.write_tag(tag)
    writer.write_tag2(0, "EOF")
    with open(path, "wb") as f:
        f.write(stream.getvalue().encode("utf-8"))


def write_binary(path, doc, tags):
    stream = io.BytesIO()
    writer = BinaryTagWriter(stream, dxfversion=doc.dxfversion)
    writer.write_signature()
    for tag in tags:
        writer.write_tag2(tag.code, tag.value)
    writer.write_tag2(0, "EOF")
    with open(path, "wb") as f:
        f.write(stream.getvalue())


# Hand-written snippets: what other writers and damaged files look like.
SNIPPETS = {
    "entities-only-crlf.dxf": b"0\r\nCIRCLE\r\n8\r\n0\r\n10\r\n1.5\r\n20\r\n-2\r\n40\r\n3\r\n0\r\nEOF\r\n",
    "blanks-cr.dxf": b"  0\r SECTION\r  2\rENTITIES\r  0\rCIRCLE\r 20\r 7.0 \r 10\r 1e2\r 40\r .5\r  0\rENDSEC\r  0\rEOF\r",
    "bad-numbers.dxf": b"0\nCIRCLE\n10\n1e309\n20\nNaN\n40\n-1\n0\nCIRCLE\n10\n0x10\n20\n1,5\n40\n2\n0\nEOF\n",
    "self-insert.dxf": b"0\nSECTION\n2\nBLOCKS\n0\nBLOCK\n2\nA\n10\n0\n20\n0\n0\nINSERT\n2\nA\n10\n1\n20\n1\n"
                       b"0\nENDBLK\n0\nENDSEC\n0\nSECTION\n2\nENTITIES\n0\nINSERT\n2\nA\n10\n0\n20\n0\n0\nENDSEC\n0\nEOF\n",
}


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "corpus", "dxf")
    os.makedirs(folder, exist_ok=True)
    for name, make in (("r12", drawing_r12), ("r2000", drawing_r2000), ("tilted", drawing_tilted)):
        doc = make()
        tags = kept_tags(doc)
        write_ascii(os.path.join(folder, f"ezdxf-{name}.dxf"), doc, tags)
        write_binary(os.path.join(folder, f"ezdxf-{name}-binary.dxf"), doc, tags)
    for name, data in SNIPPETS.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
