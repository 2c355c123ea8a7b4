"""What the feature mode's test plates share: the tool file, the batch's run, the machined
holes by place and the main loop over a test's checks.

The plates themselves (shop_plates.py, callout_plates.py) draw with ezdxf and say what each
place must get; this module runs borvane-batch on them and reads its NC set back through the
canned-cycle interpreter of tests/nc."""
import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "nc"))
import canned_cycle  # noqa: E402,F401  (the plates' tests read the NC set through it)

COLUMNS = "kind,dia,pitch,predrill,T,H,cycle,depth,R,Q,P,S,F,name"


def r3(v):
    """A coordinate as the report and the NC programs write it."""
    text = "%.3f" % v
    return "0.000" if text == "-0.000" else text


def write_tools(path, tools, comment=None):
    """The tool table as Excel saves it: UTF-8 with a byte-order mark, CR LF; tools are rows of
    COLUMNS' values, comment a first line's words."""
    with open(path, "w", encoding="utf-8-sig", newline="\r\n") as f:
        if comment:
            f.write("# %s\n" % comment)
        f.write(COLUMNS + "\n")
        for r in tools:
            f.write(",".join(str(v) for v in r) + "\n")


def run_batch(batch, drawing, tools, thickness, nc_dir, *extra):
    """borvane-batch in the feature mode on one drawing: the NC set into nc_dir beside it, no
    workbook, every question answered OK."""
    return subprocess.run([batch, "--yes", "--nc", "--no-excel", "--tools", tools, "--thickness", str(thickness),
                           "--nc-dir", nc_dir] + list(extra) + [drawing], capture_output=True, text=True)


def holes_by_place(result):
    """The interpreter's holes by their place ("x", "y" as r3 writes them), in machining order."""
    by_place = {}
    for hole in result["holes"]:
        by_place.setdefault((r3(hole["x"]), r3(hole["y"])), []).append(hole)
    return by_place


def main(doc, checks):
    """The test's program: usage doc unless given BORVANE_BATCH WORKDIR; each of checks, a
    (name, check(work, batch) -> problems), run in turn, its problems printed; exits 1 when any
    check had one."""
    if len(sys.argv) != 3:
        sys.exit(doc)
    batch, work = sys.argv[1], sys.argv[2]
    os.makedirs(work, exist_ok=True)
    failed = 0
    for name, check in checks:
        problems = check(work, batch)
        for p in problems:
            print("%s: %s" % (name, p))
        failed += bool(problems)
    print("%d passed, %d failed" % (len(checks) - failed, failed))
    sys.exit(1 if failed else 0)
