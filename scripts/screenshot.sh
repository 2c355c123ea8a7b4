#!/usr/bin/env bash
# Takes docs/screenshot.png: the main window right after examples/plate.dxf was dropped on it
# from /tmp/work, on an Xvfb display of its own. Builds nothing: run it after
# `cmake --build build`.
# Usage: scripts/screenshot.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
me=screenshot.sh
. scripts/xvfb-session.sh
build=${1:-build}
driver=$build/bin/borvane_screenshot_driver
xvfb_require Xvfb xdotool import
[ -x "$driver" ] || { echo "$me: $driver is missing; build first" >&2; exit 1; }
# The window's caption carries the version the build was configured with.
version=$(sed -n 's/^#define BORVANE_VERSION "\(.*\)"$/\1/p' "$build/generated/version.h")
[ -n "$version" ] || { echo "$me: $build/generated/version.h is missing; configure first" >&2; exit 1; }

work=$(mktemp -d)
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
  xvfb_stop
  [ -n "$copied" ] && rm -f "$shot_dir/plate.dxf"
  [ -n "$made_dir" ] && rmdir "$shot_dir" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
cp examples/plate.dxf "$shot_dir/plate.dxf"
copied=1

xvfb_start
QT_QPA_PLATFORM=xcb "$driver" "$shot_dir/plate.dxf" >"$work/driver.out" 2>"$work/driver.err" &
driver_pid=$!
xvfb_track "$driver_pid"
window=$(xvfb_wait_for_window "$work/driver.out" dropped "^Borvane_Form Ver${version//./\\.} \$" 100 "$driver_pid")
[ -n "$window" ] || { echo "$me: the window did not appear" >&2; cat "$work/driver.err" >&2; exit 1; }
sleep 0.5 # let it paint after the drop
mkdir -p docs
import -window "$window" docs/screenshot.png
echo "$me: wrote docs/screenshot.png"
