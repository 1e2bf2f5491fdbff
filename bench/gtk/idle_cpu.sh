#!/usr/bin/env bash
# Idle CPU of the Linux game on a private Xvfb: the board shown, no input, over a quiet period
# (10 s by default), in three windows: as it opens at scale 1 (900 x 900, the canvas 1:1), at
# GDK_SCALE=2 (1800 x 1800 device pixels) and resized to 720 x 720 (0.8x). For scale, a busy loop
# is measured the same way in the same run; each share of one core and its ratio to the busy
# loop are printed, with the X server's share meanwhile.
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

percent() {
    awk -v d="$1" -v hz="$hz" -v s="$seconds" 'BEGIN { printf "%.2f", 100 * d / (hz * s) }'
}

# Share of one core that process $1 used over the next $seconds seconds, in percent.
share() {
    local before after
    before=$(ticks "$1")
    sleep "$seconds"
    after=$(ticks "$1")
    percent $((after - before))
}

# Starts the game with the environment given after $2, resized to $2 x $2 device pixels unless
# $2 is "-", shows the board and measures it idle. Prints "game_share xvfb_share".
idle() {
    local side=$1 size xvfb_before xvfb_after game_share
    shift
    env "$@" "$game" >"$work/stdout" 2>"$work/stderr" &
    program_pid=$!
    win=$(find_window Qirn)
    if [ "$side" != - ]; then
        xdotool windowsize "$win" "$side" "$side"
        for _ in $(seq 50); do [ "$(window_size "$win")" = "$side $side" ] && break; sleep 0.1; done
    fi
    size=$(window_size "$win")
    read -r shot_width shot_height <<<"$size"
    fit "$shot_width" "$shot_height"
    poll "$win" '[ "$(cpixel 120 730)" = "0 170 0" ]' "no rules screen ($size)"
    xdotool mousemove --window "$win" "$(cx 100)" "$(cy 750)" click 1
    poll "$win" '[ "$(cpixel 825 25)" = "170 0 0" ]' "no board after Back ($size)"
    # The pointer off the window, so that no hover changes anything.
    xdotool mousemove 1990 1990
    sleep 1
    xvfb_before=$(ticks "$xvfb_pid")
    game_share=$(share "$program_pid")
    xvfb_after=$(ticks "$xvfb_pid")
    kill "$program_pid" 2>/dev/null
    wait "$program_pid" 2>/dev/null
    program_pid=
    echo "$game_share $(percent $((xvfb_after - xvfb_before))) $size"
}

start_xvfb 2000x2000
results=()
for run in "- " "- GDK_SCALE=2" "720 "; do
    # shellcheck disable=SC2086  # the run's words: a side, then the environment
    results+=("$(idle $run)")
done

bash -c 'while :; do :; done' &
busy_pid=$!
busy_share=$(share "$busy_pid")
kill "$busy_pid"
wait "$busy_pid" 2>/dev/null

labels=("scale 1, as opened" "GDK_SCALE=2" "resized to 720 x 720")
for i in 0 1 2; do
    read -r game_share xvfb_share w h <<<"${results[$i]}"
    printf 'idle game, %-21s %s %% of one core over %s s (%sx%s device pixels; X server meanwhile: %s %%); ratio to the busy loop: %s\n' \
        "${labels[$i]}:" "$game_share" "$seconds" "$w" "$h" "$xvfb_share" \
        "$(awk -v g="$game_share" -v b="$busy_share" 'BEGIN { if (b > 0) printf "%.4f", g / b; else print "n/a" }')"
done
echo "busy loop: ${busy_share} % of one core over ${seconds} s"
