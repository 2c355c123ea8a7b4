#!/usr/bin/env bash
# Takes the pictures of the README and the user guide, on an Xvfb display of its own, at the
# scale factors 1 and 2: the main window right after examples/plate.dxf was dropped on it
# from /tmp/work (docs/screenshot.png), the same with the NC panel open, and the result of a
# run (text report and NC programs) in the program's message dialog (docs/guide/images/); at
# scale 1 also the tool table's editor, the hole map of examples/bracket.dxf read with the tool
# table, the first page of its setup sheet and the hole map of examples/plate.dxf with the NC
# set's backplot (docs/guide/images/tool-table.png, feature-map.png, setup-sheet.png, nc-map.png). Builds nothing: run it after `cmake --build build`.
# Usage: scripts/screenshot.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
me=screenshot.sh
. scripts/xvfb-session.sh
build=${1:-build}
driver=$build/bin/borvane_screenshot_driver
xvfb_require Xvfb xdotool import pdftoppm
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
elif [ ! -d "$shot_dir" ] || [ ! -w "$shot_dir" ] || [ -e "$shot_dir/plate.dxf" ] || [ -e "$shot_dir/plate.TXT" ] || [ -e "$shot_dir/NcData" ]; then
  shot_dir=$work/work
  mkdir "$shot_dir"
fi
cleanup() {
  xvfb_stop
  [ -n "$copied" ] && rm -rf "$shot_dir/plate.dxf" "$shot_dir/plate.TXT" "$shot_dir/NcData"
  [ -n "$made_dir" ] && rmdir "$shot_dir" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
cp examples/plate.dxf "$shot_dir/plate.dxf"
cp examples/bracket.dxf "$work/bracket.dxf"
copied=1
mkdir -p docs/guide/images

# shoot SCALE MODE MARKER TITLE OUT: one picture of one window.
shoot() {
  local scale=$1 mode=$2 marker=$3 title=$4 out=$5 pid window
  rm -rf "$shot_dir/plate.TXT" "$shot_dir/NcData"
  : >"$work/driver.out"
  # A settings folder of its own: the window shows as on a first start.
  rm -rf "$work/config"
  XDG_CONFIG_HOME=$work/config QT_SCALE_FACTOR=$scale QT_QPA_PLATFORM=xcb \
    "$driver" "$shot_dir/plate.dxf" $mode >"$work/driver.out" 2>"$work/driver.err" &
  pid=$!
  xvfb_track "$pid"
  window=$(xvfb_wait_for_window "$work/driver.out" "$marker" "$title" 150 "$pid")
  [ -n "$window" ] || { echo "$me: no window for $out" >&2; cat "$work/driver.err" >&2; exit 1; }
  sleep 0.7 # let it paint
  import -window "$window" "$out"
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  echo "$me: wrote $out"
}

# shoot_drawing DRAWING MODE MARKER TITLE OUT: one picture of a window the driver opens for
# another drawing, at scale 1.
shoot_drawing() {
  local drawing=$1 mode=$2 marker=$3 title=$4 out=$5 pid window
  rm -rf "$work/config"
  XDG_CONFIG_HOME=$work/config QT_SCALE_FACTOR=1 QT_QPA_PLATFORM=xcb \
    "$driver" "$drawing" "$mode" >"$work/driver.out" 2>"$work/driver.err" &
  pid=$!
  xvfb_track "$pid"
  window=$(xvfb_wait_for_window "$work/driver.out" "$marker" "$title" 150 "$pid")
  [ -n "$window" ] || { echo "$me: no window for $out" >&2; cat "$work/driver.err" >&2; exit 1; }
  sleep 0.7 # let it paint
  import -window "$window" "$out"
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  echo "$me: wrote $out"
}

main_title="^Borvane_Form Ver${version//./\\.} \$"
for scale in 1 2; do
  if [ "$scale" = 1 ]; then XVFB_SCREEN=800x600x24; suffix=""; else XVFB_SCREEN=1600x1200x24; suffix="-x2"; fi
  export XVFB_SCREEN
  xvfb_start
  if [ "$scale" = 1 ]; then
    shoot 1 "" dropped "$main_title" docs/screenshot.png
  else
    shoot 2 "" dropped "$main_title" docs/guide/images/window-x2.png
  fi
  shoot "$scale" --nc '^nc' "$main_title" "docs/guide/images/nc-panel$suffix.png"
  shoot "$scale" --result '^result' '^Message$' "docs/guide/images/result$suffix.png"
  if [ "$scale" = 1 ]; then
    XVFB_SCREEN=1280x800x24
    xvfb_stop
    xvfb_start
    shoot_drawing "$work/bracket.dxf" --tools '^tools' '^工具表$' docs/guide/images/tool-table.png
    shoot_drawing "$work/bracket.dxf" --feature-map '^map' '^穴位置図$' docs/guide/images/feature-map.png
    cp examples/plate.dxf "$work/plate.dxf"
    shoot_drawing "$work/plate.dxf" --nc-map '^map' '^穴位置図$' docs/guide/images/nc-map.png
    # The setup sheet is a PDF: its page as the printer would have it, at 60 dpi.
    rm -rf "$work/config"
    XDG_CONFIG_HOME=$work/config QT_QPA_PLATFORM=xcb "$driver" "$work/bracket.dxf" --setup-sheet "$work/sheet.pdf" \
      >"$work/driver.out" 2>"$work/driver.err" || { cat "$work/driver.err" >&2; exit 1; }
    pdftoppm -png -r 60 -f 1 -l 1 -singlefile "$work/sheet.pdf" docs/guide/images/setup-sheet
    echo "$me: wrote docs/guide/images/setup-sheet.png"
  fi
  xvfb_stop
done
