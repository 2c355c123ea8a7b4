#!/usr/bin/env bash
# Takes docs/screenshot.png: the main window right after examples/plate.dxf was dropped on it
# from /tmp/work, on an Xvfb display of its own. Builds nothing: run it after
# `cmake --build build`.
# Usage: scripts/screenshot.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
driver=$build/bin/borvane_screenshot_driver
for tool in Xvfb xdotool import; do
  command -v "$tool" >/dev/null || { echo "screenshot.sh: $tool is missing (scripts/install-deps.sh installs it)" >&2; exit 1; }
done
[ -x "$driver" ] || { echo "screenshot.sh: $driver is missing; build first" >&2; exit 1; }
# The window's caption carries the version the build was configured with.
version=$(sed -n 's/^#define BORVANE_VERSION "\(.*\)"$/\1/p' "$build/generated/version.h")
[ -n "$version" ] || { echo "screenshot.sh: $build/generated/version.h is missing; configure first" >&2; exit 1; }

work=$(mktemp -d)
xvfb_pid=""
driver_pid=""
# The drawing is dropped from a neutral folder, so the picture shows no checkout's path. An
# existing /tmp/work or plate.dxf in it is left alone: then a private folder is used instead.
shot_dir=/tmp/work
made_dir=""
copied=""
if [ ! -e "$shot_dir" ] && mkdir "$shot_dir" 2>/dev/null; then
  made_dir=1
elif [ ! -d "$shot_dir" ] || [ ! -w "$shot_dir" ] || [ -e "$shot_dir/plate.dxf" ]; then
  shot_dir=$work/work
  mkdir "$shot_dir"
fi
cleanup() {
  [ -n "$driver_pid" ] && kill "$driver_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  [ -n "$copied" ] && rm -f "$shot_dir/plate.dxf"
  [ -n "$made_dir" ] && rmdir "$shot_dir" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
cp examples/plate.dxf "$shot_dir/plate.dxf"
copied=1

# Xvfb picks a free display and writes its number to fd 3.
Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp -noreset 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "screenshot.sh: Xvfb did not start" >&2; cat "$work/xvfb.log" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$work/display")"

QT_QPA_PLATFORM=xcb "$driver" "$shot_dir/plate.dxf" >"$work/driver.out" 2>"$work/driver.err" &
driver_pid=$!
window=""
for _ in $(seq 100); do
  if grep -q dropped "$work/driver.out" 2>/dev/null; then
    window=$(xdotool search --name "^Borvane_Form Ver${version//./\\.} \$" 2>/dev/null | head -n1 || true)
    [ -n "$window" ] && break
  fi
  kill -0 "$driver_pid" 2>/dev/null || break
  sleep 0.1
done
[ -n "$window" ] || { echo "screenshot.sh: the window did not appear" >&2; cat "$work/driver.err" >&2; exit 1; }
sleep 0.5 # let it paint after the drop
mkdir -p docs
import -window "$window" docs/screenshot.png
echo "screenshot.sh: wrote docs/screenshot.png"
