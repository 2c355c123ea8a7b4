#!/usr/bin/env bash
# Times the whole run of borvane-batch (scan, circle table, text report, NC programs) on a
# drawing of a million circles in the release 2000 layout, and the scan on its own.
#   bench/dxf/run-bench.sh [BUILD_DIR] [CIRCLES]
# The drawing is written once into $BENCH_DIR (default: a folder under /tmp) and reused.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../../build}" && pwd)
circles=${2:-1000000}
dir=${BENCH_DIR:-/tmp/borvane-bench-dxf}
mkdir -p "$dir"
drawing="$dir/circles-$circles.dxf"
if [ ! -f "$drawing" ]; then
  echo "Writing $drawing ..."
  /usr/bin/python3 "$here/make_big_dxf.py" "$drawing.part" "$circles"
  mv "$drawing.part" "$drawing"
fi
bytes=$(stat -c %s "$drawing")
lines=$(wc -l < "$drawing")
echo "drawing         $drawing"
awk -v b="$bytes" -v l="$lines" 'BEGIN { printf "size            %.1f MB, %d lines\n", b / 1e6, l }'
echo "--- scan and circle table (borvane-dxf-bench)"
"$build/bin/borvane-dxf-bench" "$drawing"

echo "--- whole run: borvane-batch --nc --no-excel --yes"
rm -rf "$dir/NcData" "${drawing%.dxf}.TXT"
log=$(mktemp)
/usr/bin/time -v "$build/bin/borvane-batch" --nc --no-excel --yes "$drawing" >/dev/null 2>"$log" || {
  cat "$log"; exit 1; }
wall=$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$log")
user=$(sed -n 's/.*User time (seconds): //p' "$log")
sys=$(sed -n 's/.*System time (seconds): //p' "$log")
rss=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$log")
rm -f "$log"
echo "wall            $wall (user $user s, system $sys s)"
awk -v r="$rss" -v b="$bytes" 'BEGIN { printf "peak RSS        %.1f MB (%.2f x file)\n", r / 1024, r * 1024 / b }'
echo "load average    $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
