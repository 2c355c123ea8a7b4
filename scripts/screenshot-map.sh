#!/usr/bin/env bash
# Takes docs/holemap.png: the hole map of examples/plate.dxf in the shortest drilling order,
# on an Xvfb display of its own. Builds nothing: run it after `cmake --build build`.
# Usage: scripts/screenshot-map.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
driver=$build/bin/borvane_screenshot_driver
for tool in Xvfb xdotool import; do
  command -v "$tool" >/dev/null || { echo "screenshot-map.sh: $tool is missing (scripts/install-deps.sh installs it)" >&2; exit 1; }
done
[ -x "$driver" ] || { echo "screenshot-map.sh: $driver is missing; build first" >&2; exit 1; }

work=$(mktemp -d)
xvfb_pid=""
driver_pid=""
cleanup() {
  [ -n "$driver_pid" ] && kill "$driver_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
cp examples/plate.dxf "$work/plate.dxf"

Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp -noreset 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "screenshot-map.sh: Xvfb did not start" >&2; cat "$work/xvfb.log" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$work/display")"

QT_QPA_PLATFORM=xcb "$driver" "$work/plate.dxf" --map >"$work/driver.out" 2>"$work/driver.err" &
driver_pid=$!
window=""
for _ in $(seq 150); do
  if grep -q '^map' "$work/driver.out" 2>/dev/null; then
    window=$(xdotool search --name '^穴位置図$' 2>/dev/null | head -n1 || true)
    [ -n "$window" ] && break
  fi
  kill -0 "$driver_pid" 2>/dev/null || break
  sleep 0.1
done
[ -n "$window" ] || { echo "screenshot-map.sh: the map did not appear" >&2; cat "$work/driver.err" >&2; exit 1; }
sleep 0.7 # let it paint
mkdir -p docs
import -window "$window" docs/holemap.png
echo "screenshot-map.sh: wrote docs/holemap.png"
