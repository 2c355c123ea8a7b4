#!/usr/bin/env bash
# Fills 100,000 circle lines (300,000 cells) into the default workbook template with our
# automation layer and with openpyxl, side by side, and prints both times and their ratio.
# Usage: bench/xlsx/run.sh [build-dir] [lines] [rounds]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="${1:-$here/../../build}"
lines="${2:-100000}"
rounds="${3:-3}"
template="$build/bin/Excel/Circle.xlsx"
[ -x "$build/bin/bench_xlsx_fill" ] || { echo "build bench_xlsx_fill first (cmake --build $build)" >&2; exit 1; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

best() { sort -n | head -1; }
ours=$(for i in $(seq "$rounds"); do "$build/bin/bench_xlsx_fill" "$template" "$work/ours-$i.xlsx" "$lines"; done | best)
theirs=$(for i in $(seq "$rounds"); do /usr/bin/python3 "$here/openpyxl_fill.py" "$template" "$work/openpyxl-$i.xlsx" "$lines"; done | best)
# Both workbooks must hold the same values before their times mean anything.
/usr/bin/python3 - "$work/ours-1.xlsx" "$work/openpyxl-1.xlsx" <<'PY'
import sys, openpyxl
a = openpyxl.load_workbook(sys.argv[1], read_only=True)["Data"]
b = openpyxl.load_workbook(sys.argv[2], read_only=True)["Data"]
if list(a.iter_rows(values_only=True)) != list(b.iter_rows(values_only=True)):
    sys.exit("the two workbooks differ")
PY
echo "lines: $lines (cells: $((lines * 3))), best of $rounds"
echo "borvane layer: ${ours} s"
echo "openpyxl:      ${theirs} s"
awk -v a="$ours" -v b="$theirs" 'BEGIN { printf "ratio:         %.1fx faster\n", b / a }'
