#!/usr/bin/env bash
# Times the whole run of borvane-batch (scan, circle table, text report, NC programs) on a
# drawing of a million circles in the release 2000 layout, and the scan on its own; then the
# same for a block-heavy drawing (10,000 INSERTs of a block of 100 circles). Where dxflib is
# installed, its parse of the first drawing is timed against our whole run, RUNS times each.
#   RUNS=5 bench/dxf/run-bench.sh [BUILD_DIR] [CIRCLES]
# The drawing is written once into $BENCH_DIR (default: a folder under /tmp) and reused.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../../build}" && pwd)
circles=${2:-1000000}
dir=${BENCH_DIR:-/tmp/borvane-bench-dxf}
drawing=$("$here/big-drawing.sh" "$dir" "$circles")
bytes=$(stat -c %s "$drawing")
# Every run with --yes sends the NC folder before it to the trash: a trash of the benchmark's
# own, so that the user's does not fill with copies (and a trash of a thousand NC folders does
# not slow the runs: the move tries the names NcData, NcData-0001, ... in turn).
trash_home=$(mktemp -d)
trap 'rm -rf "$trash_home"' EXIT
export XDG_DATA_HOME="$trash_home"
lines=$(wc -l < "$drawing")
echo "drawing         $drawing"
awk -v b="$bytes" -v l="$lines" 'BEGIN { printf "size            %.1f MB, %d lines\n", b / 1e6, l }'
echo "--- scan and circle table (borvane-dxf-bench)"
"$build/bin/borvane-dxf-bench" "$drawing"

whole_run() {
  local drawing=$1 bytes
  bytes=$(stat -c %s "$drawing")
  echo "--- whole run: borvane-batch --nc --no-excel --yes"
  rm -rf "$dir/NcData" "${drawing%.dxf}.TXT"
# Wall time, CPU time and peak RSS of the child, through getrusage (no extra tool needed).
/usr/bin/python3 - "$build/bin/borvane-batch" "$drawing" "$bytes" <<'PY'
import resource, subprocess, sys, time
batch, drawing, size = sys.argv[1], sys.argv[2], int(sys.argv[3])
start = time.monotonic()
done = subprocess.run([batch, "--nc", "--no-excel", "--yes", drawing], stdout=subprocess.DEVNULL,
                      stderr=subprocess.PIPE, text=True)
wall = time.monotonic() - start
if done.returncode != 0:
    sys.exit("borvane-batch failed (%d): %s" % (done.returncode, done.stderr))
use = resource.getrusage(resource.RUSAGE_CHILDREN)
print("wall            %.2f s (user %.2f s, system %.2f s)" % (wall, use.ru_utime, use.ru_stime))
print("peak RSS        %.1f MB (%.2f x file)" % (use.ru_maxrss / 1024, use.ru_maxrss * 1024 / size))
PY
}
whole_run "$drawing"

# The peer: dxflib's parse alone of the same drawing against our whole plain run, in turn,
# RUNS times each (default 5); medians, their ratio, and our peak RSS against the file size.
peer="$build/bin/bench_dxf_dxflib"
if [ -x "$peer" ]; then
  echo "--- dxflib's parse alone against borvane-batch --nc --no-excel --yes, ${RUNS:-5} runs each in turn"
  rm -rf "$dir/NcData" "${drawing%.dxf}.TXT"
/usr/bin/python3 - "$peer" "$build/bin/borvane-batch" "$drawing" "$bytes" "${RUNS:-5}" <<'PY'
import os, statistics, subprocess, sys, time
peer, batch, drawing, size, runs = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4]), int(sys.argv[5])
theirs, ours, peaks = [], [], []
for _ in range(runs):
    done = subprocess.run([peer, drawing], capture_output=True, text=True)
    if done.returncode != 0:
        sys.exit("bench_dxf_dxflib failed (%d): %s" % (done.returncode, done.stderr))
    seconds, circles = done.stdout.split()
    theirs.append(float(seconds))
    start = time.monotonic()
    child = subprocess.Popen([batch, "--nc", "--no-excel", "--yes", drawing], stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL)
    _, status, use = os.wait4(child.pid, 0)
    ours.append(time.monotonic() - start)
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit("borvane-batch failed (%d)" % os.waitstatus_to_exitcode(status))
    peaks.append(use.ru_maxrss * 1024)
a, b, peak = statistics.median(theirs), statistics.median(ours), max(peaks)
print("dxflib parse    median %.2f s (%s circles; runs %s)" % (a, circles, " ".join("%.2f" % t for t in theirs)))
print("our whole run   median %.2f s (runs %s)" % (b, " ".join("%.2f" % t for t in ours)))
print("ratio           %.1f x (goal: at least 7 x)" % (a / b))
print("our peak RSS    %.1f MiB (%.2f x file; goal: under 1.5 x)" % (peak / 1048576, peak / size))
PY
else
  echo "(bench_dxf_dxflib not built: libdxflib-dev is not installed; apt-get install libdxflib-dev)"
fi

blocks="$dir/blocks-10000x100.dxf"
if [ ! -f "$blocks" ]; then
  echo "Writing $blocks ..."
  /usr/bin/python3 "$here/make_block_dxf.py" "$blocks.part" 10000
  mv "$blocks.part" "$blocks"
fi
echo "=== block-heavy drawing $blocks ($(stat -c %s "$blocks") bytes)"
echo "--- scan and circle table (borvane-dxf-bench)"
"$build/bin/borvane-dxf-bench" "$blocks"
whole_run "$blocks"
echo "load average    $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
