# shellcheck shell=bash
# An Xvfb display of a script's own, and the clean-up of what runs on it. Sourced, not run,
# by the screenshot scripts:
#   me=NAME                    (the script's name in messages)
#   . scripts/xvfb-session.sh
#   trap xvfb_stop EXIT        (or a clean-up of the script's own that calls xvfb_stop)
#   xvfb_require TOOL...       (stops with a message naming what is missing)
#   xvfb_start                 (exports DISPLAY)
#   some_program & xvfb_track $!
#   window=$(xvfb_wait_for_window LOG MARKER TITLE TENTHS PID)

: "${me:=$(basename "$0")}"
xvfb_dir=""
xvfb_pid=""
xvfb_tracked=()

xvfb_require() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null || { echo "$me: $tool is missing (scripts/install-deps.sh installs it)" >&2; exit 1; }
  done
}

# Starts Xvfb on a free display (it writes the display's number to fd 3) and waits for it.
# XVFB_SCREEN sets the screen (default 800x600x24).
xvfb_start() {
  xvfb_dir=$(mktemp -d)
  Xvfb -displayfd 3 -screen 0 "${XVFB_SCREEN:-800x600x24}" -nolisten tcp -noreset 3>"$xvfb_dir/display" 2>"$xvfb_dir/xvfb.log" &
  xvfb_pid=$!
  local _
  for _ in $(seq 100); do [ -s "$xvfb_dir/display" ] && break; sleep 0.1; done
  [ -s "$xvfb_dir/display" ] || { echo "$me: Xvfb did not start" >&2; cat "$xvfb_dir/xvfb.log" >&2; exit 1; }
  DISPLAY=":$(head -n1 "$xvfb_dir/display")"
  export DISPLAY
}

# A process on the display, ended by xvfb_stop before the display goes.
xvfb_track() {
  xvfb_tracked+=("$1")
}

# Waits until LOG has a line matching MARKER and a window titled TITLE (both regular
# expressions) is up, for at most TENTHS tenths of a second or until PID ends; prints the
# window's id, or nothing.
xvfb_wait_for_window() {
  local log=$1 marker=$2 title=$3 tenths=$4 pid=$5 window="" _
  for _ in $(seq "$tenths"); do
    if grep -q "$marker" "$log" 2>/dev/null; then
      window=$(xdotool search --name "$title" 2>/dev/null | head -n1 || true)
      [ -n "$window" ] && break
    fi
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  echo "$window"
}

xvfb_stop() {
  local pid
  for pid in ${xvfb_tracked[@]+"${xvfb_tracked[@]}"}; do
    kill "$pid" 2>/dev/null || true
  done
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
  if [ -n "$xvfb_dir" ]; then rm -rf "$xvfb_dir"; fi
}
