"""Writes bracket.dxf: a plate of hole features for trying the tool table (工具表を使う, plate 12 mm):
counterbores for M6 bolts, M6 tapped holes, reamed holes and clearance holes."""
import os
import sys

import ezdxf


def main() -> None:
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "bracket.dxf")
    doc = ezdxf.new("R2010")
    msp = doc.modelspace()
    msp.add_lwpolyline([(0, 0), (140, 0), (140, 90), (0, 90)], close=True)
    # Counterbores for M6 bolts: φ11 over φ6.6.
    for x, y in ((12, 12), (128, 12), (128, 78), (12, 78)):
        msp.add_circle((x, y), radius=5.5)
        msp.add_circle((x, y), radius=3.3)
    # M6 tapped holes: the tap drill's circle and the thread's three-quarter arc.
    for x in (45, 70, 95):
        msp.add_circle((x, 45), radius=2.5)
        msp.add_arc((x, 45), radius=3.0, start_angle=0, end_angle=270)
    # Reamed dowel holes φ6H7.
    for x, y in ((30, 70), (110, 20)):
        msp.add_circle((x, y), radius=3.0)
    # Clearance holes φ3.4 for M3.
    for x in (40, 55, 85, 100):
        msp.add_circle((x, 20), radius=1.7)
    doc.saveas(out)


if __name__ == "__main__":
    main()
