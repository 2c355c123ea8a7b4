#!/usr/bin/env bash
# Times the whole run of borvane-batch (scan, circle table, text report, NC programs) on a
# drawing of a million circles in the release 2000 layout, and the scan on its own; then the
# same for a block-heavy drawing (10,000 INSERTs of a block of 100 circles).
#   bench/dxf/run-bench.sh [BUILD_DIR] [CIRCLES]
# The drawing is written once into $BENCH_DIR (default: a folder under /tmp) and reused.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../../build}" && pwd)
circles=${2:-1000000}
dir=${BENCH_DIR:-/tmp/borvane-bench-dxf}
drawing=$("$here/big-drawing.sh" "$dir" "$circles")
bytes=$(stat -c %s "$drawing")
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
