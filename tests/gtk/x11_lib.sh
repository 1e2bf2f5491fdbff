# Helpers for the real-window tests: a private X display, screenshots and pixel checks.
# Sourced by the test scripts; every helper fails the test with a message when it gives up,
# naming what it waited for. Waits have deadlines in seconds (a loaded machine slows each try).

# The script's own shell: a helper that fails inside $(...) ends the whole test from there.
test_shell=$$

fail() {
    echo "FAIL: $*" >&2
    if [ -n "${program_pid:-}" ]; then
        kill -0 "$program_pid" 2>/dev/null && echo "(the program still runs)" >&2 ||
            echo "(the program has ended)" >&2
    fi
    [ -s "${work:-}/stderr" ] && { echo "its standard error:"; cat "$work/stderr"; } >&2
    [ -s "${work:-}/shot.rgb" ] && [ -n "${QIRN_TEST_SHOTS:-}" ] &&
        convert -size ${shot_width}x${shot_height} -depth 8 "rgb:$work/shot.rgb" "$QIRN_TEST_SHOTS/failed.png"
    if [ "$BASHPID" != "$test_shell" ]; then
        # In a command substitution: exiting would end only the subshell and leave the test
        # running on an empty answer. End the test's shell (its EXIT trap cleans up).
        kill -TERM "$test_shell"
    fi
    exit 1
}
# A test ended by a failing helper in a subshell still runs its clean-up and fails.
trap 'exit 1' TERM

# Runs the shell condition $1 until it holds, for up to $2 seconds (10 by default), every
# $3 seconds (0.1); false when the deadline passed.
wait_until() {
    local condition=$1 end=$((SECONDS + ${2:-10}))
    until eval "$condition"; do
        [ $SECONDS -lt $end ] || return 1
        sleep "${3:-0.1}"
    done
}

# Starts Xvfb (screen size $1, 1280x1024 by default) on a display number of its own choosing and
# exports DISPLAY; stopped on exit. The shared start makes sure it answers clients first.
start_xvfb() {
    work=$(mktemp -d)
    local started
    started=$(bash "$(dirname "${BASH_SOURCE[0]}")/../support/start_xvfb.sh" "${1:-1280x1024}") ||
        fail "no X display (Xvfb did not start or answer; its reason is above)"
    export DISPLAY=${started% *}
    xvfb_pid=${started#* }
    unset WAYLAND_DISPLAY
    # No session bus here: keep the toolkit's settings in memory and leave accessibility off.
    export GSETTINGS_BACKEND=memory NO_AT_BRIDGE=1
    trap cleanup EXIT
}

cleanup() {
    [ -n "${program_pid:-}" ] && kill "$program_pid" 2>/dev/null
    [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null
    [ -n "${work:-}" ] && rm -rf "$work"
}

# Waits up to 60 s until a window with this exact title is shown; prints its id. When the
# program started by the test ($program_pid) ends first, says so at once.
find_window() {
    local title=$1 id end=$((SECONDS + ${2:-60}))
    while :; do
        id=$(xdotool search --onlyvisible --name "^${title}\$" 2>/dev/null | head -n1)
        [ -n "$id" ] && { echo "$id"; return 0; }
        if [ -n "${program_pid:-}" ] && ! kill -0 "$program_pid" 2>/dev/null; then
            fail "no window titled '$title' on $DISPLAY: the program ended before showing it"
        fi
        [ $SECONDS -lt $end ] || fail "no window titled '$title' appeared on $DISPLAY within ${2:-60} s"
        sleep 0.1
    done
}

# Starts game $1 on labyrinth $2 (its standard output and error in $work/stdout and
# $work/stderr) and leaves its rules screen by "Back": program_pid is the game's process, win its
# window, which then shows the board.
start_on_board() {
    "$1" "$2" >"$work/stdout" 2>"$work/stderr" &
    program_pid=$!
    win=$(find_window Qirn)
    poll "$win" '[ "$(pixel 120 730)" = "0 170 0" ]' "no rules screen"
    xdotool mousemove --window "$win" 100 750 click 1
    poll "$win" '[ "$(pixel 825 25)" = "170 0 0" ]' "no board after Back"
}

# Answers the folder picker ("Select Folder") with the folder $1, typed into its location field.
pick_folder() {
    local picker
    picker=$(find_window "Select Folder")
    xdotool windowfocus --sync "$picker"
    sleep 0.3
    xdotool key ctrl+l
    xdotool type --delay 10 "$1"
    sleep 0.3
    xdotool key Return
}

# Waits up to $2 seconds (30) until file $1 is there and not empty.
wait_for_file() {
    wait_until "[ -s \"$1\" ]" "${2:-30}" || fail "no file $1 within ${2:-30} s"
}

# Waits up to $3 seconds (30) until file $1 has a line that is exactly $2.
wait_for_line() {
    wait_until "grep -qx -- \"$2\" \"$1\" 2>/dev/null" "${3:-30}" ||
        fail "no line '$2' in $1 within ${3:-30} s (it holds: $(head -c 200 "$1" 2>/dev/null))"
}

# Takes a screenshot of window $1 (shot_width x shot_height, 900 x 900 unless set) into
# $work/shot.rgb: raw RGB bytes, row by row.
shot_width=900 shot_height=900
shot() {
    # import without a window waits for a click on one: never let it.
    [ -n "$1" ] || fail "a screenshot of no window was asked for"
    import -window "$1" -depth 8 "rgb:$work/shot.rgb" 2>/dev/null &&
        [ "$(stat -c %s "$work/shot.rgb")" -eq $((shot_width * shot_height * 3)) ]
}

# "WIDTH HEIGHT" of window $1, in device pixels.
window_size() {
    xdotool getwindowgeometry "$1" | awk '/Geometry/ { sub("x", " ", $2); print $2 }'
}

# "X Y" of window $1's top-left corner on the screen.
window_position() {
    xwininfo -id "$1" | awk '/Absolute upper-left X/ { x = $4 } /Absolute upper-left Y/ { y = $4 } END { print x, y }'
}

# "R G B" of pixel (x, y) of the last screenshot.
pixel() {
    od -An -tu1 -j $((($2 * shot_width + $1) * 3)) -N3 "$work/shot.rgb" | xargs
}

# A fingerprint of the w x h area at (x, y) of the last screenshot.
area() {
    local y
    for ((y = $2; y < $2 + $4; y++)); do
        dd if="$work/shot.rgb" bs=1 skip=$(((y * shot_width + $1) * 3)) count=$(($3 * 3)) status=none
    done | md5sum | cut -d' ' -f1
}

# Where the square 900 x 900 canvas lies in a client of $1 x $2 device pixels: sets pic_left,
# pic_top and pic_side.
fit() {
    pic_side=$(($1 < $2 ? $1 : $2))
    pic_left=$((($1 - pic_side) / 2)) pic_top=$((($2 - pic_side) / 2))
}
fit 900 900
# Client coordinates of the centre of canvas pixel (x, y), and the colour shown there.
cx() { echo $((pic_left + (2 * $1 + 1) * pic_side / 1800)); }
cy() { echo $((pic_top + (2 * $1 + 1) * pic_side / 1800)); }
cpixel() { pixel "$(cx "$1")" "$(cy "$2")"; }
# A fingerprint of the client pixels that show canvas rectangle (x, y, w, h).
carea() {
    local left top
    left=$(cx "$1") top=$(cy "$2")
    area "$left" "$top" $(($(cx $(($1 + $3))) - left)) $(($(cy $(($2 + $4))) - top))
}

# Retakes screenshots of window $1 until the shell condition $2 holds, for up to 30 s.
poll() {
    local window=$1 condition=$2 what=$3 end=$((SECONDS + 30))
    until shot "$window" && eval "$condition"; do
        [ $SECONDS -lt $end ] || fail "$what within 30 s (window $window on $DISPLAY; last check: $condition)"
        sleep 0.1
    done
}

# The game in window $1, started on a labyrinth file whose player stands at 0 0 with its
# standard output in $work/stdout: it shows its rules, "Back" leads to the board with the side
# bar and the background picture (so it found its pictures), and it reported reading the file.
expect_game_on_file() {
    local green="0 170 0" red="170 0 0"
    poll "$1" '[ "$(pixel 120 730)" = "$green" ]' "the game did not show its rules screen"
    xdotool mousemove --window "$1" 100 750 click 1
    poll "$1" '[ "$(pixel 825 25)" = "$red" ]' "no board and side bar after Back"
    [ "$(pixel 800 850)" != "0 0 0" ] || fail "no background picture: the game did not find its pictures"
    wait_for_line "$work/stdout" '0 0'  # the game reports the position read from the file
}

# Waits up to $1 seconds for the program the test started ($program_pid) to end; fails with $2
# when it still runs. Sets status to its exit status.
wait_program_end() {
    local k
    for ((k = 0; k < $1 * 10; k++)); do
        kill -0 "$program_pid" 2>/dev/null || break
        sleep 0.1
    done
    kill -0 "$program_pid" 2>/dev/null && fail "$2"
    wait "$program_pid"
    status=$?
    program_pid=
}
