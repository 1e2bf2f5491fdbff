#!/usr/bin/env bash
# Without any display the program must say so on standard error and end with a failure status.
set -u
program=$1
err=$(mktemp)
trap 'rm -f "$err"' EXIT
env -u DISPLAY -u WAYLAND_DISPLAY timeout 20 "$program" </dev/null >/dev/null 2>"$err"
status=$?
[ "$status" -ne 0 ] || { echo "FAIL: status 0 without a display" >&2; exit 1; }
[ "$status" -ne 124 ] || { echo "FAIL: hung without a display" >&2; exit 1; }
grep -qi 'display' "$err" || { echo "FAIL: no message about the display:"; cat "$err"; exit 1; } >&2
echo "PASS (status $status): $(head -n1 "$err")"
