#!/usr/bin/env bash
# Idle CPU of the Windows game under wine: the frame loop running, no input, measured over a
# window of seconds from /proc/<pid>/stat (user + system time) of the game's process and of the
# prefix's wineserver. The same build with frame pacing switched off (QIRN_NO_PACING=1) runs in
# the same invocation as the baseline; figures are fractions of one core. The paced game runs at
# 96 dots per inch (the window shows the canvas 1:1) and at 144 (1.5 times, every frame scaled).
#
#   bench/wine/idle_cpu.sh [game.exe] [seconds]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
. "$root/bench/windows_game.sh"
. "$root/bench/wine/session.sh"
bench_game "${1:-}"
seconds=${2:-10}
wine_session 2560x1600

# Runs the game at the given dots per inch with the given environment and prints
# "<game> <wineserver>" core fractions.
measure() {
  local dpi=$1
  shift
  wineserver -f -p >/dev/null 2>&1 &
  server_pid=$!
  wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1
  (cd "$(dirname "$exe")" && env "$@" wine "$exe" >/dev/null 2>&1) &
  local launcher=$!
  local window=""
  wait_game_window 300
  # Looked up again once the start-up has settled.
  sleep 3
  wait_game_window 300
  game_pid=$(xdotool getwindowpid "$window")
  # Leave the rules screen, then park the pointer over the background: the frame loop idles.
  # Canvas points are scaled to the client area, a square at the window's scale.
  local side
  side=$(xdotool getwindowgeometry --shell "$window" | sed -n 's/^WIDTH=//p')
  at() { echo $(($1 * side / 900)) $(($2 * side / 900)); }
  xdotool mousemove --window "$window" $(at 100 750) click 1
  sleep 1
  xdotool mousemove --window "$window" $(at 400 860)
  sleep 2
  local hz g0 s0 g1 s1
  hz=$(getconf CLK_TCK)
  g0=$(ticks "$game_pid"); s0=$(ticks "$server_pid")
  sleep "$seconds"
  g1=$(ticks "$game_pid"); s1=$(ticks "$server_pid")
  end_game "$launcher"
  awk -v g=$((g1 - g0)) -v s=$((s1 - s0)) -v hz="$hz" -v t="$seconds" \
    'BEGIN { printf "%.3f %.3f\n", g / hz / t, s / hz / t }'
}

read -r paced_game paced_server < <(measure 96 QIRN_BENCH=paced)
read -r scaled_game scaled_server < <(measure 144 QIRN_BENCH=paced)
read -r busy_game busy_server < <(measure 96 QIRN_NO_PACING=1)
echo "idle CPU over ${seconds} s, fraction of one core (game process / wineserver):"
echo "  paced (1/120 s), 96 dpi:          $paced_game / $paced_server"
echo "  paced (1/120 s), 144 dpi (1.5x):  $scaled_game / $scaled_server"
echo "  pacing off, 96 dpi:               $busy_game / $busy_server"
awk -v p="$paced_game" -v s="$scaled_game" -v b="$busy_game" 'BEGIN {
  if (b > 0) printf "  paced / unpaced (game): 96 dpi %.3f, 144 dpi %.3f\n", p / b, s / b }'
