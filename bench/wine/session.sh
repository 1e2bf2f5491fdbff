# Sourced by the wine benchmarks: a prefix of their own, a virtual display of the given size
# (wine_session WIDTHxHEIGHT), and a clean-up on exit that ends the game, the prefix's wineserver
# and the display. The scripts keep the game's and the server's process ids in game_pid and
# server_pid. ticks PID prints the clock ticks (user + system) a process has used so far.
# bench_game and wait_game_window find the game to measure and its window.
wine_session() {
  export WINEPREFIX="$root/build/wine-bench-prefix"
  export WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml="
  mkdir -p "$WINEPREFIX"
  [ -f "$WINEPREFIX/system.reg" ] || wineboot -i >/dev/null 2>&1 || true

  local fdfile
  fdfile=$(mktemp)
  Xvfb -displayfd 3 -screen 0 "$1x24" -nolisten tcp 3>"$fdfile" >/dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 100); do [ -s "$fdfile" ] && break; sleep 0.1; done
  export DISPLAY=":$(head -n1 "$fdfile")"
  rm -f "$fdfile"

  server_pid=""
  game_pid=""
  trap wine_session_end EXIT
}

wine_session_end() {
  [ -n "$game_pid" ] && kill "$game_pid" 2>/dev/null || true
  wineserver -k 2>/dev/null || true
  [ -n "$server_pid" ] && wait "$server_pid" 2>/dev/null || true
  kill "$xvfb_pid" 2>/dev/null || true
}

# Ends one run's game (started through the launcher $1) and the prefix's wineserver, and forgets
# their process ids; the display stays for the next run.
end_game() {
  kill "$game_pid" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
  game_pid=""
  wineserver -k 2>/dev/null || true
  wait "$server_pid" 2>/dev/null || true
  server_pid=""
}

ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }

# The game to measure into exe, as an absolute path: $1, or the Windows build's game when $1 is
# empty (bench/windows_game.sh sourced first). Ends the script (status 2) when there is none.
bench_game() {
  exe=$(realpath "${1:-$(windows_game "$root/build/windows")}")
  [ -f "$exe" ] || { echo "no game at $exe (build the Windows preset first)" >&2; exit 2; }
}

# Waits for the game's window (titled "Qirn", or "Qirn" and more) into window, trying $1 times
# 0.2 s apart; ends the script (status 1) when it does not appear.
wait_game_window() {
  window=""
  for _ in $(seq "$1"); do
    window=$(xdotool search --onlyvisible --name "^Qirn( |\$)" 2>/dev/null | head -n1 || true)
    [ -n "$window" ] && return 0
    sleep 0.2
  done
  echo "the game window did not appear" >&2
  exit 1
}
