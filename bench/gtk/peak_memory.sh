#!/usr/bin/env bash
# Peak memory of a whole game of the Linux program on a private Xvfb: the rules screen, "Back",
# a few steps with D, then ">>>" and OK. The game is played three times in the same run: as
# started (the toolkit's OpenGL kept out), with GDK_GL set empty by the user (the toolkit's own
# choice, which loads the system's GL stack where the display offers it), and at GDK_SCALE=2
# (an 1800 x 1800 window). The peak resident size (VmHWM, from /usr/bin/time -v) of each and
# the ratio of the first two are printed.
#   bench/gtk/peak_memory.sh GAME MAZE.mma
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../../tests/gtk/x11_lib.sh"

game=$1 maze=$2
[ -x /usr/bin/time ] || { echo "/usr/bin/time is missing (package: time)" >&2; exit 1; }
start_xvfb 2000x2000

# Plays one game with the environment given as arguments; prints the peak resident size in KiB.
play() {
    env "$@" /usr/bin/time -v -o "$work/time" "$game" "$maze" >"$work/stdout" 2>"$work/stderr" &
    program_pid=$!
    local win box
    win=$(find_window Qirn)
    read -r shot_width shot_height <<<"$(window_size "$win")"
    fit "$shot_width" "$shot_height"
    poll "$win" '[ "$(cpixel 120 730)" = "0 170 0" ]' "no rules screen"
    xdotool mousemove --window "$win" "$(cx 100)" "$(cy 750)" click 1
    poll "$win" '[ "$(cpixel 825 25)" = "170 0 0" ]' "no board after Back"
    xdotool windowfocus --sync "$win"
    for _ in 1 2 3; do
        xdotool keydown d
        sleep 0.06
        xdotool keyup d
        sleep 0.2
    done
    xdotool mousemove --window "$win" "$(cx 860)" "$(cy 25)" click 1
    box=$(find_window Prompt)
    xdotool windowfocus --sync "$box"
    xdotool key Return
    wait "$program_pid" || fail "the game did not end with status 0"
    program_pid=
    awk -F': ' '/Maximum resident set size/ { print $2 }' "$work/time"
}

# Each game runs in a subshell: a failure there ends only the subshell, so stop on an empty result.
kept_out=$(play) && [ -n "$kept_out" ] || exit 1
toolkit_choice=$(play GDK_GL=) && [ -n "$toolkit_choice" ] || exit 1
doubled=$(play GDK_SCALE=2) && [ -n "$doubled" ] || exit 1
echo "peak memory, GL kept out:          $((kept_out / 1024)) MiB (${kept_out} KiB)"
echo "peak memory, GDK_GL set empty:     $((toolkit_choice / 1024)) MiB (${toolkit_choice} KiB)"
echo "peak memory, GDK_SCALE=2:          $((doubled / 1024)) MiB (${doubled} KiB)"
awk -v a="$kept_out" -v b="$toolkit_choice" 'BEGIN { if (b > 0) printf "ratio kept out / toolkit choice: %.2f\n", a / b }'
