# Helpers for the real-window tests: a private X display, screenshots and pixel checks.
# Sourced by the test scripts; every helper fails the test with a message when it gives up.

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# Starts Xvfb on a display number of its own choosing and exports DISPLAY; stopped on exit.
start_xvfb() {
    work=$(mktemp -d)
    local fdfile="$work/display"
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$fdfile" >/dev/null 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 100); do [ -s "$fdfile" ] && break; sleep 0.1; done
    [ -s "$fdfile" ] || fail "Xvfb did not start"
    export DISPLAY=":$(head -n1 "$fdfile")"
    unset WAYLAND_DISPLAY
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

# Takes a screenshot of the window into $work/shot.png.
shot() {
    import -window "$1" "$work/shot.png" 2>/dev/null
}

# "R G B" of one pixel of the last screenshot.
pixel() {
    convert "$work/shot.png" -crop "1x1+$1+$2" +repage -depth 8 rgb:- | od -An -tu1 | xargs
}

# A fingerprint of a w x h area at (x, y) of the last screenshot.
area() {
    convert "$work/shot.png" -crop "$3x$4+$1+$2" +repage -depth 8 rgb:- | md5sum | cut -d' ' -f1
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
