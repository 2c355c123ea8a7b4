#!/usr/bin/python3
"""Writes a block-heavy drawing for the benchmark (release 2000 layout, CR LF line ends): one
block of 100 circles (a 10 x 10 hole pattern) and N INSERTs of it (default 10,000) at
pseudo-random places and rotations, so 100 x N holes reach the outputs through references."""
import random
import sys


def main():
    if len(sys.argv) < 2:
        sys.exit("usage: make_block_dxf.py OUT.dxf [INSERTS]")
    out = sys.argv[1]
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 10_000
    rng = random.Random(20261217)
    parts = ["  0\r\nSECTION\r\n  2\r\nHEADER\r\n  9\r\n$ACADVER\r\n  1\r\nAC1015\r\n  0\r\nENDSEC\r\n"
             "  0\r\nSECTION\r\n  2\r\nBLOCKS\r\n  0\r\nBLOCK\r\n  8\r\n0\r\n  2\r\nPATTERN\r\n 70\r\n0\r\n"
             " 10\r\n0.0\r\n 20\r\n0.0\r\n 30\r\n0.0\r\n"]
    for row in range(10):
        for col in range(10):
            parts.append("  0\r\nCIRCLE\r\n100\r\nAcDbEntity\r\n  8\r\n0\r\n100\r\nAcDbCircle\r\n"
                         " 10\r\n%.4f\r\n 20\r\n%.4f\r\n 30\r\n0.0\r\n 40\r\n%.4f\r\n"
                         % (col * 12.5, row * 12.5, 0.5 + 0.25 * ((row * 10 + col) % 40)))
    parts.append("  0\r\nENDBLK\r\n  8\r\n0\r\n  0\r\nENDSEC\r\n  0\r\nSECTION\r\n  2\r\nENTITIES\r\n")
    for i in range(count):
        parts.append("  0\r\nINSERT\r\n  5\r\n%X\r\n100\r\nAcDbEntity\r\n  8\r\n0\r\n100\r\nAcDbBlockReference\r\n"
                     "  2\r\nPATTERN\r\n 10\r\n%.4f\r\n 20\r\n%.4f\r\n 30\r\n0.0\r\n 50\r\n%.1f\r\n"
                     % (0x100 + i, rng.uniform(-5000.0, 5000.0), rng.uniform(-5000.0, 5000.0),
                        rng.choice([0.0, 90.0, 30.0, 45.0, 180.0])))
    parts.append("  0\r\nENDSEC\r\n  0\r\nEOF\r\n")
    with open(out, "w", newline="", encoding="ascii") as f:
        f.write("".join(parts))


if __name__ == "__main__":
    main()
