#!/usr/bin/env bash
# The feature mode against the default run on the same drawing: borvane-batch --nc --no-excel
# with and without --tools on a plate of FEATURES hole features (make_feature_plate.py), and on
# the same plate with a callout beside every feature, RUNS runs each (default 3), the wall and the
# processor time (user + system, which other builds on the machine disturb less) of each run.
#   RUNS=7 bench/features/run.sh [BUILD_DIR] [FEATURES]
# The drawing is written once into $BENCH_DIR (default: a folder under /tmp) and reused.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../../build}" && pwd)
features=${2:-100000}
dir=${BENCH_DIR:-/tmp/borvane-bench-features}
mkdir -p "$dir"
drawing="$dir/plate-$features.dxf"
if [ ! -f "$drawing" ]; then
  echo "Writing $drawing ..." >&2
  /usr/bin/python3 "$here/make_feature_plate.py" "$drawing.part.dxf" "$features"
  mv "$drawing.part.dxf" "$drawing"
fi
called="$dir/plate-$features-callouts.dxf"
if [ ! -f "$called" ]; then
  echo "Writing $called ..." >&2
  /usr/bin/python3 "$here/make_feature_plate.py" "$called.part.dxf" "$features" --callouts
  mv "$called.part.dxf" "$called"
fi
echo "drawing         $drawing ($(stat -c %s "$drawing") bytes)"
echo "with callouts   $called ($(stat -c %s "$called") bytes)"
# Every run with --yes sends the NC folder before it to the trash: a trash of the benchmark's own.
trash_home=$(mktemp -d)
trap 'rm -rf "$trash_home"' EXIT
export XDG_DATA_HOME="$trash_home"
/usr/bin/python3 - "$build/bin/borvane-batch" "$drawing" "$dir/tools.csv" "$called" "${RUNS:-3}" <<'PY'
import resource, statistics, subprocess, sys, time
batch, plain, tools, called, runs = sys.argv[1:6]

def run(extra, drawing):
    start = time.monotonic()
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    done = subprocess.run([batch, "--nc", "--no-excel", "--yes"] + extra + [drawing],
                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    wall = time.monotonic() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    if done.returncode not in (0, 4):
        sys.exit("borvane-batch failed (%d): %s" % (done.returncode, done.stderr[:2000]))
    cpu = after.ru_utime + after.ru_stime - before.ru_utime - before.ru_stime
    return wall, cpu

feature = ["--tools", tools, "--thickness", "10"]
modes = {"default": ([], plain), "feature": (feature, plain),
         "called default": ([], called), "called feature": (feature, called)}
times = {m: [] for m in modes}
cpus = {m: [] for m in modes}
for _ in range(int(runs)):
    for name, (extra, drawing) in modes.items():
        wall, cpu = run(extra, drawing)
        times[name].append(wall)
        cpus[name].append(cpu)
for name in modes:
    print("%-15s wall    median %.2f s (%s)" % (name, statistics.median(times[name]),
                                                ", ".join("%.2f" % t for t in times[name])))
    print("%-15s cpu     median %.3f s (%s)" % (name, statistics.median(cpus[name]),
                                                 ", ".join("%.3f" % t for t in cpus[name])))
median = lambda table, name: statistics.median(table[name])
for what, table in (("wall", times), ("cpu", cpus)):
    print("%-4s feature / default  %.2f x (goal: within 2 x)" % (what, median(table, "feature") / median(table, "default")))
    print("%-4s with callouts: feature / default  %.2f x (goal: within 2.5 x)"
          % (what, median(table, "called feature") / median(table, "called default")))
PY
echo "load average    $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
