#!/usr/bin/env bash
# Input floods against the Linux game on a private Xvfb: the time from a click on ">>>" to the exit
# box, alone (the baseline) and right after 10,000 key events or 1000 clicks on Refresh, with each
# one's ratio to the baseline (flood.py).
#   bench/gtk/flood.sh GAME [REPEAT]
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../../tests/gtk/x11_lib.sh"

game=$1 repeat=${2:-3}
start_xvfb
start_on_board "$game" "$here/../../tests/gtk/corridor.mma"
python3 "$here/flood.py" "$win" "$repeat" || fail "the flood benchmark did not finish"
