#!/usr/bin/env bash
# A drawing larger than the memory the program may use is reported as a drawing that could
# not be read (status 2, the file named), and nothing is written beside it.
set -u
batch=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
truncate -s 400M "$work/huge.dxf" # sparse: costs no disk
out=$( (ulimit -v 300000; exec "$batch" --nc --yes "$work/huge.dxf") 2>&1)
status=$?
fail() { echo "FAIL: $*"; echo "$out"; exit 1; }
[ "$status" -eq 2 ] || fail "status $status, expected 2"
grep -q "not enough memory to read the DXF file $work/huge.dxf" <<<"$out" || fail "the message does not name the drawing"
[ "$(ls "$work")" = "huge.dxf" ] || fail "something was written: $(ls "$work")"
