#!/usr/bin/env bash
# The window as a user works it, with real X input (xdotool) on an Xvfb display of the test's
# own: a drawing opened through the ファイル menu and the file dialog is read at once, and before
# anything is pressed the line under the path counts its holes, the hole map (Ctrl+M) draws them
# and nothing is written beside the drawing; a click on the start button then writes what
# borvane-batch writes for the same drawing and options. Then the tool table's editor (工具表…)
# takes digits typed in full width, as a Japanese input method gives them, and saves them as the
# file's ASCII.
# borvane_window_driver reports what the window shows in a state file; every wait here is on a
# condition of that file, with a time limit.
# Usage: window_real_input.sh BIN_DIR SOURCE_DIR   (exit 77: Xvfb or xdotool is missing)
set -euo pipefail
bin=$1
src=$2
me=window_real_input
for tool in Xvfb xdotool xmodmap; do
  command -v "$tool" >/dev/null || { echo "$me: $tool is not installed; skipped"; exit 77; }
done
# shellcheck source=scripts/xvfb-session.sh
. "$src/scripts/xvfb-session.sh"

work=$(mktemp -d)
pid=""
cleanup() {
  xvfb_stop
  rm -rf "$work"
}
trap cleanup EXIT
state=$work/state

fail() {
  echo "$me: FAIL: $*" >&2
  if [ -f "$state" ]; then
    echo "--- what the window shows:" >&2
    cat "$state" >&2
  fi
  if [ -s "$work/driver.err" ]; then
    echo "--- the driver's errors:" >&2
    cat "$work/driver.err" >&2
  fi
  exit 1
}

# value KEY: what the window shows for KEY.
value() {
  sed -n "s/^$1=//p" "$state" 2>/dev/null | head -n1
}

# wait_for KEY VALUE [TENTHS]: until the window shows VALUE for KEY (default limit 30 s).
wait_for() {
  local key=$1 want=$2 tenths=${3:-300} _
  for _ in $(seq "$tenths"); do
    [ "$(value "$key")" = "$want" ] && return 0
    kill -0 "$pid" 2>/dev/null || fail "the window ended while waiting for $key=$want"
    sleep 0.1
  done
  fail "waited for $key=$want, but $key=$(value "$key")"
}

# give_keyboard WID NAME: window WID on top with the X keyboard focus (there is no window
# manager to do it), until Qt has NAME active.
give_keyboard() {
  xdotool windowraise "$1" || fail "xdotool could not raise window $1"
  xdotool windowfocus --sync "$1" || fail "xdotool could not focus window $1"
  wait_for active "$2"
}

# click KEY: a real click in the middle of the control whose place the window shows as KEY.
click() {
  local at
  at=$(value "$1")
  if [ -z "$at" ] || [ "$at" = - ]; then fail "$1 is not on screen"; fi
  # shellcheck disable=SC2086 # "X Y"
  xdotool mousemove --sync $at click 1
}

# The drawing, alone in a folder of its own; the window starts with a fresh settings folder.
mkdir "$work/drawing" "$work/batch" "$work/config"
drawing=$work/drawing/plate.dxf
cp "$src/examples/plate.dxf" "$drawing"

# The smallest screen the window is laid out for (the layout tests); on a smaller one the options
# scroll, and a click needs them scrolled into sight first.
XVFB_SCREEN=${XVFB_SCREEN:-1366x768x24}
xvfb_start
# The full-width digits typed into the tool table get keys of their own before the program
# starts: xdotool would otherwise remap a spare key for each and type it at once, a race with
# the program reading the new keyboard map (a digit then comes out wrong or not at all).
spare=($(xmodmap -pke | awk 'NF == 3 { print $2 }'))
[ "${#spare[@]}" -ge 3 ] || fail "the X server has no three spare keys for the full-width digits"
xmodmap -e "keycode ${spare[0]} = UFF10" -e "keycode ${spare[1]} = UFF11" -e "keycode ${spare[2]} = UFF12" ||
  fail "xmodmap could not map the full-width digits"
XDG_CONFIG_HOME=$work/config QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR=1 LANG=ja_JP.UTF-8 \
  "$bin/borvane_window_driver" "$state" >"$work/driver.out" 2>"$work/driver.err" &
pid=$!
xvfb_track "$pid"
wait_for visible 1
give_keyboard "$(value window.wid)" Borvane_Form
# A fresh start: the text report and the workbook, no NC programs.
wait_for text.checked 1
wait_for excel.checked 1
wait_for nc.checked 0

# ファイル (Alt+F) → 図面を開く (O): the file dialog.
xdotool key --clearmodifiers alt+f
wait_for popup mnuFile
xdotool key --clearmodifiers o
wait_for modal OpenDrawingDialog
give_keyboard "$(value modal.wid)" OpenDrawingDialog
# The file name box has the keyboard: the drawing's whole path, then Enter.
wait_for focus fileNameEdit
xdotool type --delay 15 "$drawing"
wait_for focus.text "$drawing"
# Enter accepts the dialog, unless a completion list showed below the box: then the first
# Enter only closes the list. Each Enter is waited for until the window has handled it.
first=$(value enters)
enters=$first
while [ "$(value modal)" = OpenDrawingDialog ]; do
  [ "$enters" -lt $((first + 3)) ] || fail "the file dialog stayed open after three Enter presses"
  enters=$((enters + 1))
  xdotool key --clearmodifiers Return
  wait_for enters "$enters"
done
wait_for modal -

# Read at once: the path and the counts under it; nothing written.
wait_for path "$drawing"
wait_for running 0 600
wait_for summary "穴 9 個・穴径 3 種類"
wait_for unassigned ""
wait_for start 円座標取出し
[ "$(ls -A "$work/drawing")" = plate.dxf ] || fail "reading the drawing wrote: $(ls -A "$work/drawing")"

# The hole map (Ctrl+M) draws the nine holes.
give_keyboard "$(value window.wid)" Borvane_Form
xdotool key --clearmodifiers ctrl+m
wait_for map 9
[ "$(ls -A "$work/drawing")" = plate.dxf ] || fail "the hole map wrote: $(ls -A "$work/drawing")"

# Back in front of the map: NcData ticked with a click, then the start button clicked; the
# run writes.
give_keyboard "$(value window.wid)" Borvane_Form
click nc.at
wait_for nc.checked 1
click start.at
wait_for running 0 600
wait_for modal qMessageDlg
case "$(value message)" in
  円情報を書き出しました。*) ;;
  *) fail "the run ended with: $(value message)" ;;
esac
give_keyboard "$(value modal.wid)" qMessageDlg
xdotool key --clearmodifiers Return
wait_for modal -
wait_for memo.lines 9

# What borvane-batch writes for the same drawing and options.
cp "$src/examples/plate.dxf" "$work/batch/plate.dxf"
"$bin/borvane-batch" --nc "$work/batch/plate.dxf" >"$work/batch.out" 2>&1 || fail "borvane-batch: $(cat "$work/batch.out")"
window_files=$(cd "$work/drawing" && find . -type f | sort)
batch_files=$(cd "$work/batch" && find . -type f | sort)
[ "$window_files" = "$batch_files" ] || fail "the window wrote $window_files; borvane-batch wrote $batch_files"
while read -r file; do
  case "$file" in
    *.xlsx)
      # The workbook part by part; only the creation date stamp may differ.
      /usr/bin/python3 - "$work/drawing/$file" "$work/batch/$file" <<'EOF' || fail "the workbooks differ"
import sys, zipfile
a, b = (zipfile.ZipFile(p) for p in sys.argv[1:3])
names = a.namelist()
if names != b.namelist():
    sys.exit(f"parts {names} and {b.namelist()}")
for name in names:
    if name != "docProps/core.xml" and a.read(name) != b.read(name):
        sys.exit(f"{name} differs")
EOF
      ;;
    *) cmp "$work/drawing/$file" "$work/batch/$file" || fail "$file differs from borvane-batch's" ;;
  esac
done <<<"$window_files"

# 工具表…: the spot drill's speed typed as １２００ in full width, Tab, then 保存.
give_keyboard "$(value window.wid)" Borvane_Form
click tools.at
wait_for modal ToolTableDialog
give_keyboard "$(value modal.wid)" ToolTableDialog
wait_for toolcell.text 1000
click toolcell.at
xdotool type --delay 60 "１２００"
xdotool key --clearmodifiers Tab
wait_for toolcell.text 1200
click toolsave.at
wait_for modal -
saved=$work/config/borvane/tools.csv
[ -f "$saved" ] || fail "the tool table was not saved at $saved"
grep -q '^spot,10,,,3,3,G81,-2,3,,,1200,' "$saved" || fail "the saved table has no spot row of S 1200: $(grep '^spot' "$saved")"
# Past the byte-order mark, the values of every row (the names are Japanese) are ASCII.
if tail -c +4 "$saved" | grep -v '^#' | cut -d, -f1-13 | LC_ALL=C grep -qP '[^\x00-\x7F]'; then
  fail "the saved table's values are not ASCII"
fi

# Ctrl+Q closes the window and the program ends.
give_keyboard "$(value window.wid)" Borvane_Form
xdotool key --clearmodifiers ctrl+q
for _ in $(seq 100); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$pid" 2>/dev/null && fail "the program did not end after Ctrl+Q"
wait "$pid" || fail "the program ended with status $?"
echo "$me: passed"
