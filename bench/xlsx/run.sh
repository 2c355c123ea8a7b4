#!/usr/bin/env bash
# Fills circle lines (default 100,000 lines: 300,000 cells) into the default workbook template
# with the run's workbook writer, and writes the same rows with libxlsxwriter's constant-memory
# writer (when bench_xlsx_libxlsxwriter was built) and with openpyxl (up to 200,000 lines; it
# takes minutes beyond). Prints each one's best time, the peak memory of that run
# (/usr/bin/time -v) and the ratios.
# Usage: bench/xlsx/run.sh [build-dir] [lines] [rounds]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="${1:-$here/../../build}"
lines="${2:-100000}"
rounds="${3:-3}"
template="$build/bin/Excel/Circle.xlsx"
[ -x "$build/bin/bench_xlsx_fill" ] || { echo "build bench_xlsx_fill first (cmake --build $build)" >&2; exit 1; }
peer="$build/bin/bench_xlsx_libxlsxwriter"
[ -x "$peer" ] || { peer=""; echo "(bench_xlsx_libxlsxwriter not built: libxlsxwriter-dev is not installed)" >&2; }
with_openpyxl=$([ "$lines" -le 200000 ] && echo 1 || echo "")
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# One run: "seconds peak-MB"; the program prints its seconds.
measure() {
  local seconds
  seconds=$(/usr/bin/time -v -o "$work/time.log" "$@")
  echo "$seconds $(awk -F': ' '/Maximum resident set size/ { printf "%.0f", $2 / 1024 }' "$work/time.log")"
}
ours=$(for i in $(seq "$rounds"); do measure "$build/bin/bench_xlsx_fill" "$template" "$work/ours-$i.xlsx" "$lines"; done | sort -n | head -1)
echo "lines: $lines (cells: $((lines * 3))), best of $rounds; seconds, peak memory of that run"
echo "borvane writer:         ${ours% *} s, ${ours#* } MB"
if [ -n "$peer" ]; then
  theirs=$(for i in $(seq "$rounds"); do measure "$peer" "$work/peer-$i.xlsx" "$lines"; done | sort -n | head -1)
  echo "libxlsxwriter (const.): ${theirs% *} s, ${theirs#* } MB"
  awk -v a="${ours% *}" -v b="${theirs% *}" 'BEGIN { printf "ratio to libxlsxwriter: %.2fx faster\n", b / a }'
fi
if [ -n "$with_openpyxl" ]; then
  py=$(for i in $(seq "$rounds"); do measure /usr/bin/python3 "$here/openpyxl_fill.py" "$template" "$work/openpyxl-$i.xlsx" "$lines"; done | sort -n | head -1)
  echo "openpyxl:               ${py% *} s, ${py#* } MB"
  awk -v a="${ours% *}" -v b="${py% *}" 'BEGIN { printf "ratio to openpyxl:      %.1fx faster\n", b / a }'
  # The workbooks must hold the same values before their times mean anything.
  /usr/bin/python3 - "$work/ours-1.xlsx" "$work/openpyxl-1.xlsx" ${peer:+"$work/peer-1.xlsx"} <<'PY'
import sys, openpyxl
rows = [list(openpyxl.load_workbook(p, read_only=True)["Data"].iter_rows(values_only=True)) for p in sys.argv[1:]]
if any(r != rows[0] for r in rows[1:]):
    sys.exit("the workbooks differ")
PY
fi
