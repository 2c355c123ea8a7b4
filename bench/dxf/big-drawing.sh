#!/usr/bin/env bash
# Prints the path of the benchmark drawing of CIRCLES circles (make_big_dxf.py) in DIR,
# writing it first when it is not there yet; later runs reuse it.
#   bench/dxf/big-drawing.sh DIR CIRCLES
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
dir=$1
circles=$2
mkdir -p "$dir"
drawing="$dir/circles-$circles.dxf"
if [ ! -f "$drawing" ]; then
  echo "Writing $drawing ..." >&2
  /usr/bin/python3 "$here/make_big_dxf.py" "$drawing.part" "$circles"
  mv "$drawing.part" "$drawing"
fi
echo "$drawing"
