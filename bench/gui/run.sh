#!/usr/bin/env bash
# The main window on a drawing of a million circles, under an Xvfb of its own, against
# borvane-batch on the same drawing with the same outputs (text report and NC programs):
# time from the start button to the final message, peak memory, memory after the run, and a
# picture of the window taken from the X server mid-run (it shows the progress bar).
#   bench/gui/run.sh [BUILD_DIR] [CIRCLES]
# The drawing is written once into $BENCH_DIR (default: a folder under /tmp) and reused; the
# picture lands there as window-mid-run.png.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../../build}" && pwd)
circles=${2:-1000000}
dir=${BENCH_DIR:-/tmp/borvane-bench-gui}
drawing=$("$here/../dxf/big-drawing.sh" "$dir" "$circles")
bytes=$(stat -c %s "$drawing")
awk -v b="$bytes" 'BEGIN { printf "drawing         %.1f MB\n", b / 1e6 }'

clean() { rm -rf "$dir/NcData" "${drawing%.dxf}.TXT"; }

echo "--- borvane-batch --nc --no-excel --yes"
clean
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
print("wall            %.2f s" % wall)
print("peak RSS        %.1f MB (%.2f x file)" % (use.ru_maxrss * 1024 / 1e6, use.ru_maxrss * 1024 / size))
PY

echo "--- the window (Xvfb), text report and NC programs"
clean
# Settings of the benchmark's own, so a user's remembered options do not change the run.
export XDG_CONFIG_HOME="$dir/config"
xvfb-run -a -s "-screen 0 1024x768x24" "$build/bin/borvane-gui-bench" "$drawing" "$dir/window-mid-run.png" \
  --nc --no-excel | tr ' ' '\n' | sed -n 's/^\(idle_mb\|final_message_s\|peak_mb\|before_mb\|after_mb\|progress_shot\|progress_value\)=/\1 /p' |
  awk -v b="$bytes" '{ printf "%-15s %s", $1, $2; if ($1 ~ /_mb$/) printf " (%.2f x file)", $2 * 1e6 / b; print "" }'
echo "picture         $dir/window-mid-run.png"
clean
echo "load average    $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
