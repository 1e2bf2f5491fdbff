#!/usr/bin/env bash
# Input floods against the Windows game under wine: the time from a click on ">>>" to the exit
# box, alone (the baseline) and right after 10,000 key events or 1000 clicks on Refresh, with each
# one's ratio to the baseline (the Linux game's bench/gtk/flood.py, which drives any X window).
#   bench/wine/flood.sh [game.exe] [REPEAT]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
. "$root/bench/windows_game.sh"
. "$root/bench/wine/session.sh"
bench_game "${1:-}"
repeat=${2:-3}
wine_session 1280x1024
wineserver -f -p >/dev/null 2>&1 &
server_pid=$!
(cd "$(dirname "$exe")" && wine "$exe" >/dev/null 2>&1) &
launcher=$!
# A first run makes the prefix, which takes a while.
wait_game_window 600
game_pid=$(xdotool getwindowpid "$window" 2>/dev/null || true)
# The rules screen's "Back", then the board.
sleep 3
xdotool mousemove --window "$window" 100 750 click 1
sleep 2
python3 "$root/bench/gtk/flood.py" "$window" "$repeat"
end_game "$launcher"
