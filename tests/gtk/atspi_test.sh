#!/usr/bin/env bash
# The game as a screen reader meets it on Linux: the toolkit's accessibility over the AT-SPI bus of
# a private session (its own D-Bus session bus, which starts the accessibility bus and registry),
# on a private Xvfb, heard by an AT-SPI listener (atspi_player.py).
#   atspi_test.sh CASE GAME MAZE
#
#   case   what is checked
#   names  the drawing area takes the focus named "Qirn" with the drawing-area role, and the exit
#          box's text reaches the bus as the area's description when the box shows
set -u
here=$(cd "$(dirname "$0")" && pwd)

# A session bus of the test's own, ended with the test.
if [ -z "${QIRN_ATSPI_SESSION:-}" ]; then
    command -v dbus-run-session >/dev/null || { echo "FAIL: dbus-run-session is missing (dbus-bin)" >&2; exit 1; }
    QIRN_ATSPI_SESSION=1 exec dbus-run-session -- bash "$0" "$@"
fi

. "$here/x11_lib.sh"
case=$1 game=$2 maze=$3
# The listener uses the system's Python, where the AT-SPI bindings are installed.
python=/usr/bin/python3
"$python" -c 'import gi; gi.require_version("Atspi", "2.0")' 2>/dev/null ||
    { echo "FAIL: $python cannot load the AT-SPI bindings (python3-gi, gir1.2-atspi-2.0)" >&2; exit 1; }

start_xvfb
# The toolkit's bridge to the accessibility bus is on here (x11_lib.sh turns it off elsewhere).
unset NO_AT_BRIDGE

# Starts the listener in mode $1 with the rest of its arguments; waits until it listens.
start_listener() {
    "$python" "$here/atspi_player.py" "$1" "$work/heard" "${@:2}" 2>"$work/listener.err" &
    listener_pid=$!
    wait_for_line "$work/heard" listening
}
trap '[ -n "${listener_pid:-}" ] && kill "$listener_pid" 2>/dev/null; cleanup' EXIT

heard_so_far() { sed 's/^/  /' "$work/heard"; cat "$work/listener.err" >&2; }

# Waits up to 30 s for a line of what was heard matching the extended regular expression $1.
wait_heard() {
    wait_until "grep -qE -- \"$1\" \"$work/heard\"" 30 ||
        fail "nothing matching '$1' reached the listener; it got:
$(heard_so_far)"
}

case $case in
names)
    start_listener listen 120
    "$game" "$maze" >"$work/stdout" 2>"$work/stderr" &
    program_pid=$!
    win=$(find_window Qirn)
    expect_game_on_file "$win"
    wait_heard '^focus Qirn\|drawing area$'
    xdotool mousemove --window "$win" 860 25 click 1  # Exit
    box=$(find_window Prompt)
    wait_heard '^(heard|unfocused) Are you sure you want to exit\?$'
    ;;
*) echo "unknown case $case" >&2; exit 2 ;;
esac
echo "PASS"
