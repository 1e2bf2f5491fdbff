#!/usr/bin/env bash
# The file argument in the real window. "relative": a relative path is taken from the folder the
# game was started in, and the labyrinth there opens. "fifo", "device": a pipe without a writer
# and a device that never ends are refused with the box at once (a hang guard of 5 s), and the
# game goes on.
#   file_argument_test.sh relative|fifo|device GAME MAZE.mma
set -u
. "$(dirname "$0")/x11_lib.sh"

mode=$1 game=$2 maze=$3
start_xvfb
export HOME="$work/home"
mkdir -p "$HOME" "$work/here"
case $mode in
    relative) cp "$maze" "$work/here/maze.mma" && argument=maze.mma ;;
    fifo) mkfifo "$work/here/pipe.mma" && argument=pipe.mma ;;
    device) argument=/dev/zero ;;
    *) fail "no such case: $mode" ;;
esac

game=$(realpath "$game")
(cd "$work/here" && exec "$game" "$argument") >"$work/stdout" 2>"$work/stderr" &
program_pid=$!
win=$(find_window Qirn)
if [ "$mode" = relative ]; then
    expect_game_on_file "$win"
else
    poll "$win" '[ "$(pixel 120 730)" = "0 170 0" ]' "no rules screen"
    xdotool mousemove --window "$win" 100 750 click 1
    box=$(find_window Prompt 5)  # the box, within 5 s of Back
    xdotool windowfocus --sync "$box"
    sleep 0.2
    xdotool key Return
    poll "$win" '[ "$(pixel 825 25)" = "170 0 0" ]' "no side bar after the box"
    [ -s "$work/stdout" ] && fail "a position was read from $argument: $(head -c 100 "$work/stdout")"
fi
kill -0 "$program_pid" 2>/dev/null || fail "the game ended"
echo PASS
