#!/usr/bin/env bash
# Key press to changed pixels, median of ten steps, for the Linux game and the Windows game under
# wine, each in a real window on a private Xvfb opened on a labyrinth whose first row is open.
#   bench/x11/key_latency.sh [linux|wine ...]
set -u
root=$(cd "$(dirname "$0")/../.." && pwd)
. "$root/tests/gtk/x11_lib.sh"
. "$root/bench/windows_game.sh"
tool=$root/build/linux/bench/x11/key_latency
maze=$root/tests/gtk/corridor.mma
[ -x "$tool" ] || { echo "build the linux preset first (no $tool)" >&2; exit 2; }
start_xvfb

run_on() {
    local name=$1 win
    win=$(find_window Qirn)
    xdotool mousemove --window "$win" 100 750 click 1
    poll "$win" '[ "$(pixel 825 25)" = "170 0 0" ]' "$name: no board after Back"
    xdotool mousemove --window "$win" 450 880 windowfocus --sync "$win"
    sleep 0.5
    echo "$name:"
    # Cell (0, k) has its middle at (32 + 15 k, 32).
    "$tool" "$win" d 10 47 32 15
}

for which in "${@:-linux wine}"; do
    for w in $which; do
        case $w in
        linux)
            "$root/build/linux/out/linux/qirn" "$maze" >/dev/null 2>&1 &
            program_pid=$!
            run_on "Linux (GTK)"
            kill "$program_pid"; wait "$program_pid" 2>/dev/null; program_pid=
            ;;
        wine)
            export WINEPREFIX="$root/build/wine-bench-prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
            mkdir -p "$WINEPREFIX"
            [ -f "$WINEPREFIX/system.reg" ] || wineboot -i >/dev/null 2>&1
            game=$(windows_game "$root/build/windows") || exit 2
            (cd "$(dirname "$game")" && wine "$(basename "$game")" "Z:${maze//\//\\}" >/dev/null 2>&1) &
            run_on "Windows under wine"
            wineserver -k 2>/dev/null
            ;;
        esac
    done
done
