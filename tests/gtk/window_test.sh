#!/usr/bin/env bash
# The program in a real window on a private Xvfb, driven by real pointer and key events:
#   window_test.sh demo PROGRAM             the backend's test program
#   window_test.sh game PROGRAM MAZE.mma    the game, opening a labyrinth whose cell (0, 1) is open
# First screen: green "Back"; a click on it shows the side bar; a D press moves the figure from
# cell (0, 0) to (0, 1); a D held while the window loses the focus stops counting; a click on
# ">>>" and Return in the box titled "Prompt" end the program with status 0.
set -u
. "$(dirname "$0")/x11_lib.sh"

mode=$1 program=$2 maze=${3:-}
start_xvfb

if [ "$mode" = game ]; then
    "$program" "$maze" >"$work/stdout" 2>"$work/stderr" &
else
    "$program" >"$work/stdout" 2>"$work/stderr" &
fi
program_pid=$!

win=$(find_window Qirn)
geometry=$(xdotool getwindowgeometry "$win" | grep Geometry | awk '{print $2}')
[ "$geometry" = 900x900 ] || fail "window is $geometry, not 900x900"

green="0 170 0" red="170 0 0" yellow="255 255 85"
# Colours on flat parts of the buttons, clear of their labels and rounded corners.
poll "$win" '[ "$(pixel 120 730)" = "$green" ] && [ "$(pixel 825 75)" != "$yellow" ]' \
    "the first screen with its green Back button was not shown"

xdotool mousemove --window "$win" 100 750 click 1
poll "$win" '[ "$(pixel 825 25)" = "$red" ] && [ "$(pixel 825 75)" = "$yellow" ]' \
    "no side bar after the click on Back"

# Cell (0, 0) holds the figure, cell (0, 1) an open passage.
sleep 0.3
shot "$win"
start_before=$(area 25 25 15 15)
next_before=$(area 40 25 15 15)
after_before=$(area 55 25 15 15)
xdotool windowfocus --sync "$win"
# One xdotool process for the whole tap: a second process may start late on a busy machine and
# make the press longer than a step.
# Every press is a step, also one that comes and goes between two looks of the program at its keys.
xdotool keydown d sleep 0.06 keyup d
poll "$win" '[ "$(area 25 25 15 15)" != "$start_before" ] && [ "$(area 40 25 15 15)" != "$next_before" ]' \
    "the figure did not move after D"
# One short press, one step: the cell after the next is as it was.
sleep 0.5
shot "$win"
[ "$(area 55 25 15 15)" = "$after_before" ] || fail "one D press moved the figure more than one cell"

# A key held while the window loses the focus counts as released: its release goes elsewhere.
row_before=$(area 25 25 750 15)
xdotool keydown d
poll "$win" '[ "$(area 25 25 750 15)" != "$row_before" ]' "the figure did not walk on while D was held"
xdotool mousemove 1200 1000
xdotool windowfocus "$(xwininfo -root | awk '/Window id/ { print $4 }')"
xdotool keyup d
sleep 0.3
shot "$win"
row_then=$(area 25 25 750 15)
sleep 0.5
shot "$win"
[ "$(area 25 25 750 15)" = "$row_then" ] || fail "the figure walked on after the window lost the focus"

xdotool mousemove --window "$win" 860 25 click 1
box=$(find_window Prompt)
xdotool windowfocus --sync "$box"
xdotool key Return

wait_program_end 10 "the program still runs after OK on the exit box"
[ "$status" -eq 0 ] || { cat "$work/stderr" >&2; fail "exit status $status, not 0"; }

if [ "$mode" = game ]; then
    grep -qx '0 0' "$work/stdout" || fail "the game did not report the figure at 0 0 on loading the file"
fi
echo "PASS"
