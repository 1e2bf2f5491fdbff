#!/usr/bin/env bash
# CPU of the Linux game on a private Xvfb while S is held against a wall (the figure at the top
# of a corridor whose row below is wall), against the same game idle on the same board, over a
# quiet period each (10 s by default). Every game given is measured in the same run (an older
# build as the baseline, say); each share of one core and the ratio wall / idle are printed.
#   bench/gtk/wall_cpu.sh SECONDS GAME [GAME...]
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../../tests/gtk/x11_lib.sh"

seconds=$1
shift
maze="$here/../../tests/gtk/corridor.mma"
hz=$(getconf CLK_TCK)

ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }

# Share of one core that process $1 used over the next $seconds seconds, in percent.
share() {
    local before after
    before=$(ticks "$1")
    sleep "$seconds"
    after=$(ticks "$1")
    awk -v d=$((after - before)) -v hz="$hz" -v s="$seconds" 'BEGIN { printf "%.2f", 100 * d / (hz * s) }'
}

start_xvfb 1280x1024
for game in "$@"; do
    "$game" "$(realpath "$maze")" >"$work/stdout" 2>"$work/stderr" &
    program_pid=$!
    win=$(find_window Qirn)
    expect_game_on_file "$win"
    xdotool windowfocus --sync "$win"
    xdotool mousemove 1270 1010  # off the window: no hover changes anything
    sleep 1
    idle=$(share "$program_pid")
    xdotool keydown s
    sleep 1
    wall=$(share "$program_pid")
    xdotool keyup s
    kill "$program_pid" 2>/dev/null
    wait "$program_pid" 2>/dev/null
    program_pid=
    printf '%s: idle %s %% of one core, S held against a wall %s %% (over %s s each); ratio wall / idle: %s\n' \
        "$game" "$idle" "$wall" "$seconds" \
        "$(awk -v w="$wall" -v i="$idle" 'BEGIN { if (i > 0) printf "%.2f", w / i; else print "n/a (idle 0)" }')"
done
