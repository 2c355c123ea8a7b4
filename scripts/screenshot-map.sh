#!/usr/bin/env bash
# Takes docs/holemap.png: the hole map of examples/plate.dxf in the default drilling order,
# on an Xvfb display of its own. Builds nothing: run it after `cmake --build build`.
# Usage: scripts/screenshot-map.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
me=screenshot-map.sh
. scripts/xvfb-session.sh
build=${1:-build}
driver=$build/bin/borvane_screenshot_driver
xvfb_require Xvfb xdotool import
[ -x "$driver" ] || { echo "$me: $driver is missing; build first" >&2; exit 1; }

work=$(mktemp -d)
cleanup() {
  xvfb_stop
  rm -rf "$work"
}
trap cleanup EXIT
cp examples/plate.dxf "$work/plate.dxf"

xvfb_start
QT_QPA_PLATFORM=xcb "$driver" "$work/plate.dxf" --map >"$work/driver.out" 2>"$work/driver.err" &
driver_pid=$!
xvfb_track "$driver_pid"
window=$(xvfb_wait_for_window "$work/driver.out" '^map' '^穴位置図$' 150 "$driver_pid")
[ -n "$window" ] || { echo "$me: the map did not appear" >&2; cat "$work/driver.err" >&2; exit 1; }
sleep 0.7 # let it paint
mkdir -p docs
import -window "$window" docs/holemap.png
echo "$me: wrote docs/holemap.png"
