#!/usr/bin/env bash
# The window's close box ends the program at once with status 0, also while the game runs its
# frame loop on the board.
#   close_box_test.sh GAME MAZE.mma
set -u
here=$(dirname "$0")
. "$here/x11_lib.sh"

game=$1 maze=$2
start_xvfb
"$game" "$maze" >"$work/stdout" 2>"$work/stderr" &
program_pid=$!
win=$(find_window Qirn)
poll "$win" '[ "$(pixel 120 730)" = "0 170 0" ]' "no rules screen"
xdotool mousemove --window "$win" 100 750 click 1
poll "$win" '[ "$(pixel 825 25)" = "170 0 0" ]' "no board after Back"

python3 "$here/../support/close_window.py" "$win" || fail "could not press the close box"
for _ in $(seq 100); do
    kill -0 "$program_pid" 2>/dev/null || break
    sleep 0.1
done
kill -0 "$program_pid" 2>/dev/null && fail "the program still runs after the close box"
wait "$program_pid"
status=$?
program_pid=
[ "$status" -eq 0 ] || fail "exit status $status after the close box, not 0"
echo PASS
