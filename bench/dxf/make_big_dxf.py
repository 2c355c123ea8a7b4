#!/usr/bin/python3
"""Writes a large drawing in the release 2000 layout (CR LF line ends) for the benchmark:
N circles of 40 different radii at pseudo-random places, plus an arc per 50 circles."""
import random
import sys


def main():
    if len(sys.argv) < 2:
        sys.exit("usage: make_big_dxf.py OUT.dxf [CIRCLES]")
    out = sys.argv[1]
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 1_000_000
    rng = random.Random(20261216)
    radii = ["%.4f" % (0.5 + 0.25 * k) for k in range(40)]
    head = ("  0\r\nSECTION\r\n  2\r\nHEADER\r\n  9\r\n$ACADVER\r\n  1\r\nAC1015\r\n  0\r\nENDSEC\r\n"
            "  0\r\nSECTION\r\n  2\r\nENTITIES\r\n")
    tail = "  0\r\nENDSEC\r\n  0\r\nEOF\r\n"
    with open(out, "w", newline="", encoding="ascii") as f:
        f.write(head)
        handle = 0x100
        chunk = []
        for i in range(count):
            x = rng.uniform(-500.0, 1500.0)
            y = rng.uniform(-500.0, 1500.0)
            r = radii[i % len(radii)]
            chunk.append(
                "  0\r\nCIRCLE\r\n  5\r\n%X\r\n330\r\n1F\r\n100\r\nAcDbEntity\r\n  8\r\n0\r\n"
                "100\r\nAcDbCircle\r\n 10\r\n%.4f\r\n 20\r\n%.4f\r\n 30\r\n0.0\r\n 40\r\n%s\r\n"
                % (handle, x, y, r))
            handle += 1
            if i % 50 == 49:
                chunk.append(
                    "  0\r\nARC\r\n  5\r\n%X\r\n330\r\n1F\r\n100\r\nAcDbEntity\r\n  8\r\n0\r\n"
                    "100\r\nAcDbCircle\r\n 10\r\n%.4f\r\n 20\r\n%.4f\r\n 30\r\n0.0\r\n 40\r\n%s\r\n"
                    "100\r\nAcDbArc\r\n 50\r\n0.0\r\n 51\r\n90.0\r\n" % (handle, x, y, r))
                handle += 1
            if len(chunk) >= 20000:
                f.write("".join(chunk))
                chunk.clear()
        f.write("".join(chunk))
        f.write(tail)


if __name__ == "__main__":
    main()
