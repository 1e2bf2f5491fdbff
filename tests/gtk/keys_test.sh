#!/usr/bin/env bash
# The game's keys in a real window on a private Xvfb:
#   keys_test.sh PROGRAM CROSSING.mma
# The labyrinth is open along row 0 and column 0, with the figure at (0, 0). The arrow keys and
# W, A, S, D step their ways, and ten taps of D at 13 a second make ten steps. (The X server
# here keeps its US keymap whatever setxkbmap or xmodmap ask, so other layouts are covered by
# the key-code tests of the backend's logic.)
set -u
. "$(dirname "$0")/x11_lib.sh"

program=$1 maze=$2
start_xvfb

"$program" "$maze" >"$work/stdout" 2>"$work/stderr" &
program_pid=$!
win=$(find_window Qirn)
expect_game_on_file "$win"
xdotool windowfocus --sync "$win"

# A cell shows the figure when it looks neither like a passage nor like a wall. (0, 40) stays a
# passage and (5, 5) a wall throughout.
shot "$win"
passage=$(area $((25 + 15 * 40)) 25 15 15)
wall=$(area 100 100 15 15)
figure_at() {
    local cell
    cell=$(area $((25 + 15 * $2)) $((25 + 15 * $1)) 15 15)
    [ "$cell" != "$passage" ] && [ "$cell" != "$wall" ]
}
# Presses key $1 briefly (one xdotool process, so a busy machine does not lengthen it), then
# waits for the figure to stand at row $2, column $3.
step() {
    xdotool keydown "$1" sleep 0.06 keyup "$1"
    poll "$win" "figure_at $2 $3" "after $1 the figure is not at $2 $3"
}

figure_at 0 0 || fail "the figure is not at 0 0 at the start"
step Right 0 1
step Left 0 0
step Down 1 0
step Up 0 0
step s 1 0
step w 0 0

# Ten taps of D, 20 ms down and 55 ms up, in one process: ten steps.
taps=()
for _ in $(seq 10); do taps+=(keydown d sleep 0.02 keyup d sleep 0.055); done
xdotool "${taps[@]}"
poll "$win" "figure_at 0 10" "ten quick taps of D did not bring the figure to 0 10"
sleep 0.5
shot "$win"
figure_at 0 11 && fail "ten taps of D made more than ten steps"
step a 0 9
echo "PASS"
