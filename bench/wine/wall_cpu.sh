#!/usr/bin/env bash
# CPU of the Windows game under wine while S is held against a wall (the figure at the top of a
# corridor whose row below is wall), against the same game idle on the same board, over a window
# of seconds each, from /proc/<pid>/stat (user + system time) of the game's process. Every game
# given is measured in the same run (an older build as the baseline, say); figures are fractions
# of one core.
#   bench/wine/wall_cpu.sh SECONDS GAME.exe [GAME.exe...]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
seconds=$1
shift
maze="$root/tests/gtk/corridor.mma"

. "$root/bench/wine/session.sh"
wine_session 1920x1200

hz=$(getconf CLK_TCK)
share() {
  local t0 t1
  t0=$(ticks "$game_pid")
  sleep "$seconds"
  t1=$(ticks "$game_pid")
  awk -v d=$((t1 - t0)) -v hz="$hz" -v s="$seconds" 'BEGIN { printf "%.3f", d / hz / s }'
}

for exe in "$@"; do
  exe=$(realpath "$exe")
  wineserver -f -p >/dev/null 2>&1 &
  server_pid=$!
  (cd "$(dirname "$exe")" && wine "$exe" "$(winepath -w "$maze")" >/dev/null 2>&1) &
  launcher=$!
  wait_game_window 300
  sleep 3
  window=$(xdotool search --onlyvisible --name "^Qirn( |\$)" | head -n1)
  game_pid=$(xdotool getwindowpid "$window")
  side=$(xdotool getwindowgeometry --shell "$window" | sed -n 's/^WIDTH=//p')
  at() { echo $(($1 * side / 900)) $(($2 * side / 900)); }
  # shellcheck disable=SC2046  # two words: x and y
  xdotool mousemove --window "$window" $(at 100 750) click 1
  sleep 1
  # shellcheck disable=SC2046
  xdotool mousemove --window "$window" $(at 400 860)
  xdotool windowfocus --sync "$window" 2>/dev/null || true
  sleep 2
  idle=$(share)
  xdotool keydown s
  sleep 1
  wall=$(share)
  xdotool keyup s
  end_game "$launcher"
  echo "$exe: idle $idle, S held against a wall $wall of one core (over $seconds s each); ratio wall / idle:" \
       "$(awk -v w="$wall" -v i="$idle" 'BEGIN { if (i > 0) printf "%.2f", w / i; else print "n/a (idle 0)" }')"
done
