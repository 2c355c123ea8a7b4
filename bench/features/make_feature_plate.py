#!/usr/bin/python3
"""Writes a shop plate of N hole features in the release 2000 layout (CR LF line ends) for the
feature mode's benchmark, and the tool table that machines them (tools.csv beside it): drilled
holes, counterbores (two circles) and M6/M8 tapped holes (a circle and a 3/4 arc), a quarter of
each, and one bore in a hundred that no tool machines.

With --callouts the features stand 60 mm apart and each has its callout just above it as a TEXT
(the drawing then in UTF-8, release 2007): "φ5 深さ6", "φ6.6キリ φ11深ザグリ4", "M6 深さ3" and "M8",
tied to the feature by being near it alone.

usage: make_feature_plate.py OUT.dxf FEATURES [--callouts]"""
import os
import sys

TOOLS = """kind,dia,pitch,predrill,T,H,cycle,depth,R,Q,P,S,F,name
spot,10,,,3,3,G81,-2,3,,,1000,100,spot 10
drill,5,,,8,8,G83,through,3,1.5,,1800,180,drill 5
drill,6.6,,,9,9,G83,through,3,2,,1500,150,drill 6.6
drill,6.8,,,12,12,G83,through,3,2,,1450,145,drill 6.8
counterbore,11,,6.6,14,14,G82,-6.5,3,,300,700,70,counterbore 11
tap,6,1.0,5,20,20,G84,-12,5,,,500,,tap M6
tap,8,1.25,6.8,21,21,G84,-16,5,,,400,,tap M8
"""


def entity(kind, handle, x, y, r, extra=""):
    return ("  0\r\n%s\r\n  5\r\n%X\r\n330\r\n1F\r\n100\r\nAcDbEntity\r\n  8\r\n0\r\n100\r\nAcDbCircle\r\n"
            " 10\r\n%.4f\r\n 20\r\n%.4f\r\n 30\r\n0.0\r\n 40\r\n%s\r\n%s" % (kind, handle, x, y, r, extra))


CALLOUTS = ["φ5 深さ6", "φ6.6キリ φ11深ザグリ4", "M6 深さ3", "M8"]


def text(handle, x, y, words):
    return ("  0\r\nTEXT\r\n  5\r\n%X\r\n330\r\n1F\r\n100\r\nAcDbEntity\r\n  8\r\n0\r\n100\r\nAcDbText\r\n"
            " 10\r\n%.4f\r\n 20\r\n%.4f\r\n 30\r\n0.0\r\n 40\r\n2.5\r\n  1\r\n%s\r\n100\r\nAcDbText\r\n"
            % (handle, x, y, words))


def main():
    if len(sys.argv) not in (3, 4) or (len(sys.argv) == 4 and sys.argv[3] != "--callouts"):
        sys.exit(__doc__)
    out, count = sys.argv[1], int(sys.argv[2])
    callouts = len(sys.argv) == 4
    spacing = 60.0 if callouts else 20.0
    side = int(count ** 0.5) + 1
    head = ("  0\r\nSECTION\r\n  2\r\nHEADER\r\n  9\r\n$ACADVER\r\n  1\r\nAC1015\r\n  9\r\n$INSUNITS\r\n 70\r\n4\r\n"
            "  0\r\nENDSEC\r\n  0\r\nSECTION\r\n  2\r\nENTITIES\r\n")
    arc = "100\r\nAcDbArc\r\n 50\r\n0.0\r\n 51\r\n270.0\r\n"
    if callouts:
        head = head.replace("AC1015", "AC1021")
    with open(out, "w", newline="", encoding="utf-8") as f:
        f.write(head)
        handle = 0x100
        chunk = []
        for i in range(count):
            x, y = spacing * (i % side), spacing * (i // side)
            kind = i % 4
            if i % 100 == 99:
                parts = [("CIRCLE", "15.0", "")]
            elif kind == 0:
                parts = [("CIRCLE", "2.5", "")]
            elif kind == 1:
                parts = [("CIRCLE", "3.3", ""), ("CIRCLE", "5.5", "")]
            elif kind == 2:
                parts = [("CIRCLE", "2.5", ""), ("ARC", "3.0", arc)]
            else:
                parts = [("CIRCLE", "3.4", ""), ("ARC", "4.0", arc)]
            for type_, r, extra in parts:
                chunk.append(entity(type_, handle, x, y, r, extra))
                handle += 1
            if callouts and i % 100 != 99:
                chunk.append(text(handle, x - 3.0, y + float(parts[-1][1]) + 1.0, CALLOUTS[kind]))
                handle += 1
            if len(chunk) >= 20000:
                f.write("".join(chunk))
                chunk.clear()
        f.write("".join(chunk))
        f.write("  0\r\nENDSEC\r\n  0\r\nEOF\r\n")
    with open(os.path.join(os.path.dirname(os.path.abspath(out)), "tools.csv"), "w", newline="\r\n") as f:
        f.write(TOOLS)


if __name__ == "__main__":
    main()
