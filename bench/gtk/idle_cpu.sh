#!/usr/bin/env bash
# Idle CPU of the Linux game on a private Xvfb: the board shown, no input, over a quiet period
# (10 s by default). For scale, a busy loop is measured the same way in the same run; the game's
# share of one core and its ratio to the busy loop are printed, with the X server's share.
#   bench/gtk/idle_cpu.sh GAME [SECONDS]
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../../tests/gtk/x11_lib.sh"

game=$1 seconds=${2:-10}
hz=$(getconf CLK_TCK)

# CPU time of a process so far, in clock ticks (user + system).
ticks() {
    awk '{ print $14 + $15 }' "/proc/$1/stat"
}

# Share of one core that process $1 used over the next $seconds seconds, in percent.
share() {
    local before after
    before=$(ticks "$1")
    sleep "$seconds"
    after=$(ticks "$1")
    awk -v d=$((after - before)) -v hz="$hz" -v s="$seconds" 'BEGIN { printf "%.2f", 100 * d / (hz * s) }'
}

start_xvfb
"$game" >"$work/stdout" 2>"$work/stderr" &
program_pid=$!
win=$(find_window Qirn)
poll "$win" '[ "$(pixel 120 730)" = "0 170 0" ]' "no rules screen"
xdotool mousemove --window "$win" 100 750 click 1
poll "$win" '[ "$(pixel 825 25)" = "170 0 0" ]' "no board after Back"
sleep 1

xvfb_before=$(ticks "$xvfb_pid")
game_share=$(share "$program_pid")
xvfb_after=$(ticks "$xvfb_pid")
xvfb_share=$(awk -v d=$((xvfb_after - xvfb_before)) -v hz="$hz" -v s="$seconds" \
    'BEGIN { printf "%.2f", 100 * d / (hz * s) }')
kill "$program_pid" 2>/dev/null
wait "$program_pid" 2>/dev/null
program_pid=

bash -c 'while :; do :; done' &
busy_pid=$!
busy_share=$(share "$busy_pid")
kill "$busy_pid"
wait "$busy_pid" 2>/dev/null

echo "idle game:  ${game_share} % of one core over ${seconds} s (X server meanwhile: ${xvfb_share} %)"
echo "busy loop:  ${busy_share} % of one core over ${seconds} s"
awk -v g="$game_share" -v b="$busy_share" 'BEGIN { if (b > 0) printf "ratio game / busy loop: %.4f\n", g / b }'
