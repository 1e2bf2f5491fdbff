#!/usr/bin/env bash
# The game's help in a real window on a private Xvfb: G draws the way to F in magenta over the
# cells, and Shift with D runs along the first row to its junction at column 10, where the way
# then begins.
#   help_test.sh PROGRAM junction.mma
set -u
. "$(dirname "$0")/x11_lib.sh"

program=$1 maze=$2
start_xvfb
"$program" "$maze" >"$work/stdout" 2>"$work/stderr" &
program_pid=$!
win=$(find_window Qirn)
expect_game_on_file "$win"
xdotool windowfocus --sync "$win"

magenta="255 0 255"
# The middle of cell (row i, column j).
mid() { pixel $((25 + 15 * $2 + 7)) $((25 + 15 * $1 + 7)); }

xdotool key --delay 90 g
poll "$win" '[ "$(mid 0 5)" = "$magenta" ] && [ "$(mid 30 10)" = "$magenta" ] && [ "$(mid 49 48)" = "$magenta" ]' \
    "G did not draw the way along the first row, down column 10 and along the last row"
[ "$(mid 0 12)" != "$magenta" ] || fail "the way runs into the first row's dead end"
[ "$(mid 0 0)" != "$magenta" ] || fail "the way covers the figure"

sleep 0.2
shot "$win"
beyond=$(area 190 25 15 15)  # cell (0, 11), past the junction
xdotool keydown shift keydown d sleep 0.1 keyup d keyup shift
# The figure stands at the junction (0, 10): the way begins there, (0, 9) shows its passage again.
poll "$win" '[ "$(mid 0 9)" != "$magenta" ] && [ "$(mid 0 5)" != "$magenta" ] && [ "$(mid 1 10)" = "$magenta" ] && [ "$(mid 0 10)" != "$magenta" ]' \
    "Shift+D did not run to the junction at column 10"
sleep 0.5
shot "$win"
[ "$(area 190 25 15 15)" = "$beyond" ] || fail "the run went on past the junction"
[ "$(mid 0 10)" != "$magenta" ] || fail "the figure is not at the junction"

xdotool mousemove --window "$win" 860 25 click 1
box=$(find_window Prompt)
xdotool windowfocus --sync "$box"
xdotool key Return
wait_program_end 10 "the program still runs after OK on the exit box"
[ "$status" -eq 0 ] || fail "exit status $status, not 0"
echo "PASS"
