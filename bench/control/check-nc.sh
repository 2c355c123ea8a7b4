#!/usr/bin/env bash
# Times borvane-batch --check-nc on the NC set Borvane writes for the million-circle drawing,
# beside the same program reading that drawing alone (every output off).
#   bench/control/check-nc.sh [BUILD_DIR] [CIRCLES] [ROUNDS]    # defaults: build, 1000000, 3
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-build}
circles=${2:-1000000}
rounds=${3:-3}
drawing=$("$here/../dxf/big-drawing.sh" "${BENCH_DIR:-/tmp/borvane-bench-dxf}" "$circles")
batch=$build/bin/borvane-batch
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The NC set lands beside the drawing: a link of its own keeps it out of the shared folder.
ln -s "$drawing" "$work/drawing.dxf"
"$batch" --nc --no-text --no-excel --yes "$work/drawing.dxf" >/dev/null
echo "$circles circles, NC set of $(cat "$work"/NcData/* | wc -l) lines"
for ((round = 1; round <= rounds; ++round)); do
  /usr/bin/time -f "reading the drawing alone: %e s wall, %U + %S s processor, peak %M KiB" \
    "$batch" --no-text --no-excel "$work/drawing.dxf" >/dev/null
  /usr/bin/time -f "--check-nc:                %e s wall, %U + %S s processor, peak %M KiB" \
    "$batch" --check-nc "$work/NcData" "$work/drawing.dxf" >"$work/check.txt"
  tail -n 1 "$work/check.txt"
done
