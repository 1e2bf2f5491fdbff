#!/usr/bin/env bash
# The playing time in a real window on a private Xvfb:
#   play_clock_test.sh PROGRAM KEY_TIMES
# The finish lies three steps right of the figure. After the first step the player turns away for
# 4 s, then makes the other two; the time the game keeps for the finish (in the bests file under
# XDG_DATA_HOME) leaves out what no one could play:
#   focus    the focus moved to another window: only the first second away counts
#   unmap    the window unmapped, as a window manager hides a minimized window: nothing counts
#   iconify  the window minimized by a window manager (openbox, started here): nothing counts
set -u
. "$(dirname "$0")/x11_lib.sh"

program=$1 key_times=$2
start_xvfb

# Row 0: the figure, two passages and the finish; walls everywhere else.
{
    printf '0++F%s \r\n' "$(printf '*%.0s' $(seq 46))"
    for _ in $(seq 49); do printf '%s \r\n' "$(printf '*%.0s' $(seq 50))"; done
} >"$work/corridor.mma"

xmessage -name other -title Other "another window" >/dev/null 2>&1 &
other=$(find_window Other)

now_ms() { date +%s%3N; }

# Plays the corridor with a 4 s turn away of kind $1 between the first step and the others;
# prints "PLAYED VISIBLE": the time kept, and the time the window was in sight between the first
# step and the finish, by this script's clock.
play() {
    local how=$1 data="$work/data-$1" win t0 t1 t2 t3 played
    mkdir -p "$data"
    XDG_DATA_HOME=$data "$program" "$work/corridor.mma" >"$work/stdout" 2>"$work/stderr" &
    program_pid=$!
    win=$(find_window Qirn)
    expect_game_on_file "$win" >&2
    xdotool windowactivate --sync "$win" 2>/dev/null || xdotool windowfocus --sync "$win"
    "$key_times" hold d 90 || fail "no key press"
    t0=$(now_ms)  # the step came 90 ms before, at the press, and started the clock
    sleep 0.3
    case $how in
        focus) xdotool windowfocus --sync "$other" ;;
        unmap) xdotool windowunmap --sync "$win" ;;
        iconify) xdotool windowminimize --sync "$win" ;;
    esac
    t1=$(now_ms)
    sleep 4
    case $how in
        focus) xdotool windowfocus --sync "$win" ;;
        unmap) xdotool windowmap --sync "$win" && xdotool windowfocus --sync "$win" ;;
        iconify) xdotool windowactivate --sync "$win" ;;
    esac
    t2=$(now_ms)
    sleep 0.3
    "$key_times" hold d 90 || fail "no key press"
    sleep 0.3
    "$key_times" hold d 90 || fail "no key press"
    t3=$(now_ms)  # the finish came 90 ms before
    wait_until "grep -q '^f[0-9a-f]* 3 ' '$data/qirn/bests.txt' 2>/dev/null" 20 ||
        fail "$how: no best of 3 steps kept (the store holds: $(cat "$data/qirn/bests.txt" 2>/dev/null))"
    played=$(awk '/^f[0-9a-f]+ 3 / { print $3 }' "$data/qirn/bests.txt")
    wait_program_end 20 "$how: the game did not end after its finish" >&2
    echo "$played $((t1 - t0 + t3 - t2))"
}

# Played PLAYED ms with VISIBLE ms in sight: $3 is the time away that counts (0 or the second's
# grace); 500 ms are allowed for the events' way to the game.
check() {
    local how=$1 grace=$2 played visible
    read -r played visible < <(play "$how")
    echo "$how: $played ms played, $visible ms in sight and 4 s away"
    [ "$played" -ge $((visible + grace - 500)) ] && [ "$played" -le $((visible + grace + 500)) ] ||
        fail "$how: $played ms kept, not $((visible + grace)) +- 500 ms"
}

check focus 1000
check unmap 0

if command -v openbox >/dev/null; then
    openbox --sm-disable >/dev/null 2>&1 &
    wait_until 'xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q window' 20 ||
        fail "the window manager did not start"
    check iconify 0
else
    echo "note: no window manager here (openbox); minimizing is not tried"
fi
echo "PASS"
