#!/usr/bin/env bash
# The game as a screen reader meets it on Linux: the toolkit's accessibility over the AT-SPI bus of
# a private session (its own D-Bus session bus, which starts the accessibility bus and registry),
# on a private Xvfb, heard by an AT-SPI listener (atspi_player.py).
#   atspi_test.sh CASE GAME MAZE_DIR
#
#   case   what is checked
#   names  the drawing area takes the focus named "Qirn" with the drawing-area role, and the exit
#          box's text reaches the bus as the area's description when the box shows
#   walk   a player who hears only the AT-SPI events leaves the rules screen by the key they name
#          and finishes short_way.mma (two junctions, a dead end on the side of the finish) with
#          the arrow keys and P, pushing twice against a wall on the way; the game then counts
#          down and ends with status 0
#   orca   the desktop's screen reader itself (Orca, its speech as its debug log records it) speaks
#          the rules as they show (how to leave them by a key too), the place of the new board
#          after Return, a step, where the finish lies (P) and each of two pushes against a wall
#   number the same player finishes labyrinth number 75 (--labyrinth=75), one whose finish it reaches
#          in about 150 presses
set -u
here=$(cd "$(dirname "$0")" && pwd)

# A session bus of the test's own, ended with the test, and a runtime folder of its own: the
# accessibility bus puts its socket there (in ~/.cache without one, where tests side by side would
# take each other's).
if [ -z "${QIRN_ATSPI_SESSION:-}" ]; then
    command -v dbus-run-session >/dev/null || { echo "FAIL: dbus-run-session is missing (dbus-bin)" >&2; exit 1; }
    runtime=$(mktemp -d) || exit 1
    chmod 700 "$runtime"
    XDG_RUNTIME_DIR=$runtime QIRN_ATSPI_SESSION=1 dbus-run-session -- bash "$0" "$@"
    status=$?
    rm -rf "$runtime"
    exit $status
fi

. "$here/x11_lib.sh"
case=$1 game=$2 mazes=$3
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
trap '[ -n "${listener_pid:-}" ] && kill "$listener_pid" 2>/dev/null
      [ -n "${orca_pid:-}" ] && kill "$orca_pid" 2>/dev/null; cleanup' EXIT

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
    "$game" "$mazes/corridor.mma" >"$work/stdout" 2>"$work/stderr" &
    program_pid=$!
    win=$(find_window Qirn)
    expect_game_on_file "$win"
    wait_heard '^focus Qirn\|drawing area$'
    xdotool mousemove --window "$win" 860 25 click 1  # Exit
    box=$(find_window Prompt)
    wait_heard '^(heard|unfocused) Are you sure you want to exit\?$'
    ;;
walk | number)
    if [ "$case" = walk ]; then
        "$game" "$mazes/short_way.mma" >"$work/stdout" 2>"$work/stderr" &
    else
        "$game" --labyrinth=75 >"$work/stdout" 2>"$work/stderr" &
    fi
    program_pid=$!
    win=$(find_window Qirn)
    # The player reads the rules where the focus is and leaves them by the key they name.
    poll "$win" '[ "$(pixel 120 730)" = "0 170 0" ]' "the game did not show its rules screen"
    xdotool windowfocus --sync "$win"
    start_listener play 360
    wait "$listener_pid"
    played=$?
    listener_pid=
    grep -qx finished "$work/heard" && [ "$played" = 0 ] ||
        fail "the player did not finish (status $played); it heard and did:
$(heard_so_far)"
    # It left the rules by a key, never with the mouse.
    grep -qxE 'moved (Return|Escape|space)' "$work/heard" || fail "the rules were not left by a key:
$(heard_so_far)"
    # What the fixture makes it hear on the way: its junctions and dead ends. (The player itself
    # checks that both pushes against the wall were heard.)
    if [ "$case" = walk ]; then
        for said in ' Junction\.$' ' Dead end\.$' 'The finish is 5 rows down and 1 column right\.$'; do
            grep -qE "^heard .*$said" "$work/heard" || fail "nothing heard ending in '$said':
$(heard_so_far)"
        done
    fi
    wait_program_end 30 "the game did not end after its finish"
    [ "$status" = 0 ] || fail "the game ended with status $status after its finish"
    echo "heard $(grep -c '^heard ' "$work/heard") texts for $(grep -c '^moved ' "$work/heard") presses"
    ;;
orca)
    command -v orca >/dev/null || fail "orca is missing"
    # Its settings in a home of the test's own. Orca writes its log in blocks: it is read once
    # Orca has ended.
    mkdir -p "$work/home"
    HOME=$work/home orca --replace --debug-file="$work/orca.log" >"$work/orca.out" 2>&1 &
    orca_pid=$!
    # Ready once it is on the accessibility bus's desktop, and its scripts had a moment.
    wait_until "\"$python\" -c 'import gi; gi.require_version(\"Atspi\", \"2.0\"); from gi.repository import Atspi
d = Atspi.get_desktop(0)
raise SystemExit(0 if any((d.get_child_at_index(i).get_name() or \"\").lower() == \"orca\" for i in range(d.get_child_count())) else 1)' 2>/dev/null" 60 0.5 ||
        fail "Orca did not come onto the accessibility bus: $(tail -n 5 "$work/orca.out")"
    sleep 3
    "$game" "$mazes/short_way.mma" >"$work/stdout" 2>"$work/stderr" &
    program_pid=$!
    win=$(find_window Qirn)
    poll "$win" '[ "$(pixel 120 730)" = "0 170 0" ]' "the game did not show its rules screen"
    sleep 2
    # The rules are left as they say, by Return, without a mouse.
    xdotool windowfocus --sync "$win" 2>/dev/null
    xdotool keydown Return sleep 0.1 keyup Return
    poll "$win" '[ "$(pixel 825 25)" = "170 0 0" ]' "no board and side bar after Return"
    # A player's pace: a press of 100 ms, then the time to listen.
    for k in Right p Up Up; do
        sleep 1.5
        xdotool keydown "$k" sleep 0.1 keyup "$k"
    done
    sleep 2
    kill "$orca_pid"
    wait_until '! kill -0 "$orca_pid" 2>/dev/null' 30 || fail "Orca did not end"
    orca_pid=
    # What Orca spoke, in order: the text of each "SPEECH OUTPUT: 'text'" line of its log, with what
    # it says of itself, its echo of typed keys and the window's title left out.
    # When Orca comes to the window's focus after the rules were said (a slow machine), it reads
    # them with the focused area and then hears them said: they count once.
    sed -nE "s/^.* - SPEECH OUTPUT: '(.*)'[{].*$/\1/p" "$work/orca.log" |
        grep -vE '^(Screen reader (on|off)\.|p |Qirn frame\.|Qirn — .*)$' |
        awk '!(/^Game Rules\. / && $0 == last) { print } { last = $0 }' >"$work/spoken"
    # Each line a pattern for one spoken text, in order.
    cat >"$work/expected" <<'SPOKEN'
Qirn drawing area.
Game Rules. 1. The game is in English mode. * Press Return, Escape or Space to go back.
Row 1, column 1. Open: right. Dead end.
Row 1, column 2. Open: left, right.
Row 1, column 2. Open: left, right. The finish is 5 rows down.
Wall.
Wall.
SPOKEN
    spoke_as_expected() {
        local want got
        [ "$(wc -l <"$work/spoken")" = "$(wc -l <"$work/expected")" ] || return 1
        while IFS= read -r want <&3 && IFS= read -r got <&4; do
            # shellcheck disable=SC2053 # the expected line is a pattern
            [[ "$got" == $want ]] || return 1
        done 3<"$work/expected" 4<"$work/spoken"
    }
    spoke_as_expected || fail "Orca spoke:
$(sed 's/^/  /' "$work/spoken")
expected:
$(sed 's/^/  /' "$work/expected")"
    ;;
*) echo "unknown case $case" >&2; exit 2 ;;
esac
echo "PASS"
