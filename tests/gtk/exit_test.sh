#!/usr/bin/env bash
# The ways the program ends, one per run, each while another process sends paced key presses and
# pointer moves to the window: the program ends in time, with the status the game asked for
# (1 for a lost display, said on standard error), and without a toolkit critical or warning or an
# X error there.
#   exit_test.sh CASE GAME MAZE_DIR
#
#   case                 the end                                            status
#   exit_ok              ">>>", then OK in the box                          0
#   close_box            the close box, on the board                        0
#   close_box_in_box     the close box while the exit box is open           0
#   destroyed            the window destroyed by another client             0
#   destroyed_in_box     the same while the exit box is open                0
#   display_lost         the program's display connection killed            1, said on stderr
#   finish               the figure reaches the finish, the countdown ends  0
#   close_box_in_finish  the close box during the finish countdown          0
set -u
here=$(dirname "$0")
. "$here/x11_lib.sh"

end=$1 game=$2 mazes=$3
case $end in
finish | close_box_in_finish) maze=$mazes/near_finish.mma ;;  # the figure stands above the finish
exit_ok | close_box | close_box_in_box | destroyed | destroyed_in_box | display_lost) maze=$mazes/corridor.mma ;;
*) echo "unknown case $end" >&2; exit 2 ;;
esac

start_xvfb
start_on_board "$game" "$maze"
red="170 0 0"

# The other process: pointer moves every 16 ms across the board and presses of X (a key the game
# reads, that moves nothing) lasting 100 ms, until the test ends. It holds still while
# $work/quiet exists, so that the test's own clicks land where they are aimed.
noise() {
    local x=60
    while :; do
        if [ -e "$work/quiet" ]; then
            touch "$work/quiet.seen"
            sleep 0.05
            continue
        fi
        xdotool mousemove --window "$win" $x 400 sleep 0.016 mousemove --window "$win" $((x + 5)) 405 \
            sleep 0.016 mousemove --window "$win" $((x + 10)) 410 sleep 0.016 \
            keydown x sleep 0.1 keyup x 2>/dev/null
        x=$(((x + 37) % 700 + 40))
    done
}
noise &
noise_pid=$!
trap 'kill $noise_pid 2>/dev/null; cleanup' EXIT

# Runs the command with the other process holding still.
quietly() {
    rm -f "$work/quiet.seen"
    touch "$work/quiet"
    wait_until '[ -e "$work/quiet.seen" ]' 10 0.02 || fail "the input process did not pause"
    "$@"
    rm -f "$work/quiet"
}

sleep 1  # the input runs for a while before the end

open_exit_box() {
    quietly xdotool mousemove --window "$win" 860 25 click 1
    box=$(find_window Prompt)
}

case $end in
exit_ok)
    open_exit_box
    quietly bash -c "xdotool windowfocus --sync $box && xdotool key Return"
    expected=0
    ;;
close_box)
    python3 "$here/../support/close_window.py" "$win" || fail "could not press the close box"
    expected=0
    ;;
close_box_in_box)
    open_exit_box
    python3 "$here/../support/close_window.py" "$win" || fail "could not press the close box"
    expected=0
    ;;
destroyed)
    python3 "$here/../support/close_window.py" "$win" --destroy || fail "could not destroy the window"
    expected=0
    ;;
destroyed_in_box)
    open_exit_box
    python3 "$here/../support/close_window.py" "$win" --destroy || fail "could not destroy the window"
    # The box is the program's too: Cancel there must find no freed window behind it.
    xdotool search --name '^Prompt$' >/dev/null 2>&1 && quietly xdotool key --window "$box" Escape 2>/dev/null
    expected=0
    ;;
display_lost)
    xdotool windowkill "$win" || fail "could not kill the display connection"
    expected=lost
    ;;
finish | close_box_in_finish)
    quietly bash -c "xdotool windowfocus --sync $win && xdotool keydown s sleep 0.1 keyup s"
    # The praise picture covers the side bar during the countdown.
    poll "$win" '[ "$(pixel 825 25)" != "$red" ]' "no finish screen after S"
    # At once: the countdown lasts five seconds, and finding the picture can take a few on a busy
    # machine.
    if [ "$end" = close_box_in_finish ]; then
        python3 "$here/../support/close_window.py" "$win" 2>/dev/null ||
            fail "could not press the close box during the countdown (did it end first?)"
    fi
    expected=0
    ;;
esac

# The countdown takes five seconds; every other end is at once. Slow sanitized builds get room.
wait_program_end 30 "the program still runs 30 s after the end ($end)"
if [ "$expected" = lost ]; then
    [ "$status" -eq 1 ] || fail "exit status $status after the display connection was lost, not 1"
    grep -q 'the connection to the display was lost' "$work/stderr" ||
        fail "no word of the lost display on standard error"
else
    [ "$status" -eq "$expected" ] || fail "exit status $status after $end, not $expected"
fi
if grep -q 'CRITICAL' "$work/stderr"; then
    fail "a toolkit critical on standard error after $end"
fi
# A window closed or destroyed from outside ends quietly.
if grep -Eq 'WARNING|X Window System error|BadWindow|BadDrawable' "$work/stderr"; then
    fail "a toolkit warning or an X error on standard error after $end"
fi
echo PASS
