#!/usr/bin/python3
"""Writes plate.dxf: a small mounting plate with holes of three diameters, for trying Borvane."""
import os
import sys

import ezdxf


def main() -> None:
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "plate.dxf")
    doc = ezdxf.new("R2010")
    msp = doc.modelspace()
    # The outline, 120 x 80.
    msp.add_lwpolyline([(0, 0), (120, 0), (120, 80), (0, 80)], close=True)
    # Four corner mounting holes.
    for x, y in ((10, 10), (110, 10), (110, 70), (10, 70)):
        msp.add_circle((x, y), radius=3.25)
    # A row of tapped holes along the middle.
    for x in (35, 50, 65, 80):
        msp.add_circle((x, 40), radius=2.5)
    # One large bore.
    msp.add_circle((60, 62.5), radius=8)
    # An arc: files of release 13 and later give arcs the circle subclass, so Borvane lists
    # this one among the circles too (R010.000 X60.000 Y17.500).
    msp.add_arc((60, 17.5), radius=10, start_angle=0, end_angle=180)
    doc.saveas(out)


if __name__ == "__main__":
    main()
