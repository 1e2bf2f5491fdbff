# Helpers for the real-window tests: a private X display, screenshots and pixel checks.
# Sourced by the test scripts; every helper fails the test with a message when it gives up.

fail() {
    echo "FAIL: $*" >&2
    if [ -n "${program_pid:-}" ]; then
        kill -0 "$program_pid" 2>/dev/null && echo "(the program still runs)" >&2 ||
            echo "(the program has ended)" >&2
    fi
    [ -s "${work:-}/stderr" ] && { echo "its standard error:"; cat "$work/stderr"; } >&2
    [ -s "${work:-}/shot.rgb" ] && [ -n "${QIRN_TEST_SHOTS:-}" ] &&
        convert -size ${shot_width}x${shot_height} -depth 8 "rgb:$work/shot.rgb" "$QIRN_TEST_SHOTS/failed.png"
    exit 1
}

# Starts Xvfb (screen size $1, 1280x1024 by default) on a display number of its own choosing and
# exports DISPLAY; stopped on exit.
start_xvfb() {
    work=$(mktemp -d)
    local fdfile="$work/display"
    Xvfb -displayfd 3 -screen 0 "${1:-1280x1024}x24" -nolisten tcp 3>"$fdfile" >/dev/null 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 100); do [ -s "$fdfile" ] && break; sleep 0.1; done
    [ -s "$fdfile" ] || fail "Xvfb did not start"
    export DISPLAY=":$(head -n1 "$fdfile")"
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

# Waits until a window with this exact title is shown; prints its id.
find_window() {
    local title=$1 id
    for _ in $(seq 150); do
        id=$(xdotool search --onlyvisible --name "^${title}\$" 2>/dev/null | head -n1)
        [ -n "$id" ] && { echo "$id"; return 0; }
        sleep 0.1
    done
    fail "no window titled '$title' appeared"
}

# Takes a screenshot of window $1 (shot_width x shot_height, 900 x 900 unless set) into
# $work/shot.rgb: raw RGB bytes, row by row.
shot_width=900 shot_height=900
shot() {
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

# Retakes screenshots of window $1 until the shell condition $2 holds, for up to 15 s.
poll() {
    local window=$1 condition=$2 what=$3
    for _ in $(seq 150); do
        shot "$window" && eval "$condition" && return 0
        sleep 0.1
    done
    fail "$what (last check: $condition)"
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
    for _ in $(seq 100); do grep -q . "$work/stdout" && break; sleep 0.1; done
    grep -qx '0 0' "$work/stdout" || fail "the game did not open the file (its output: $(head -c 200 "$work/stdout"))"
}
