#!/usr/bin/env bash
# The game's window fits the screen it opens on, shows the canvas scaled and maps the pointer back:
#   fit_test.sh exact  GAME MAZE CANVAS_SHOT   on 1280x1024: a 900x900 client that is the canvas,
#                                              pixel for pixel; no GL library in the process
#                                              unless the user sets GDK_GL
#   fit_test.sh double GAME MAZE CANVAS_SHOT   GDK_SCALE=2 on 2000x2000: 1800x1800 device pixels,
#                                              each canvas pixel a 2x2 block; "Back" clicked at
#                                              its doubled position shows the board, as sharp
#   fit_test.sh small  GAME MAZE               on 1366x768: the whole window on screen, "Back" and
#                                              D work at the scaled positions; resized, a press in
#                                              a bar does nothing and the Rules button still hits
set -u
. "$(dirname "$0")/x11_lib.sh"

mode=$1 game=$2 maze=$3 canvas_shot=${4:-}

start_game() {
    env "$@" "$game" "$maze" >"$work/stdout" 2>"$work/stderr" &
    program_pid=$!
    win=$(find_window Qirn)
}

stop_game() {
    kill "$program_pid" 2>/dev/null
    wait "$program_pid" 2>/dev/null
    program_pid=
}

gl_mapped() {
    grep -qE '/lib(GL|EGL|GLX)[^/]*\.so' "/proc/$program_pid/maps"
}

green="0 170 0" red="170 0 0" yellow="255 255 85" black="0 0 0"

case $mode in
exact)
    start_xvfb 1280x1024
    "$canvas_shot" "$game" "$maze" "$work/canvas.rgb" || fail "no reference picture of the canvas"
    start_game
    [ "$(window_size "$win")" = "900 900" ] || fail "the client is $(window_size "$win"), not 900 x 900"
    poll "$win" 'cmp -s "$work/shot.rgb" "$work/canvas.rgb"' "the window does not show the canvas pixel for pixel"
    ! gl_mapped || fail "a GL library is mapped into the game: $(grep -oE '/[^ ]*lib(GL|EGL|GLX)[^/ ]*' "/proc/$program_pid/maps" | sort -u | xargs)"
    stop_game
    # The user's own GDK_GL is kept: set empty, the toolkit loads its GL stack on this display.
    start_game GDK_GL=
    for _ in $(seq 50); do gl_mapped && break; sleep 0.1; done
    gl_mapped || fail "with GDK_GL set by the user, the toolkit's GL was not loaded (the check sees nothing)"
    ;;
double)
    start_xvfb 2000x2000
    "$canvas_shot" "$game" "$maze" "$work/canvas.rgb" || fail "no reference picture of the canvas"
    convert -size 900x900 -depth 8 "rgb:$work/canvas.rgb" -sample 200% -depth 8 "rgb:$work/doubled.rgb"
    start_game GDK_SCALE=2
    [ "$(window_size "$win")" = "1800 1800" ] || fail "the client is $(window_size "$win") device pixels, not 1800 x 1800"
    shot_width=1800 shot_height=1800
    poll "$win" 'cmp -s "$work/shot.rgb" "$work/doubled.rgb"' "the window does not show each canvas pixel as a 2 x 2 block"
    # The pointer maps through the scale factor, and the changed areas are drawn as sharply.
    fit 1800 1800
    xdotool mousemove --window "$win" "$(cx 100)" "$(cy 750)" click 1
    poll "$win" '[ "$(cpixel 825 25)" = "$red" ] && [ "$(cpixel 825 75)" = "$yellow" ]' "no side bar after the click on Back"
    convert -size 1800x1800 -depth 8 "rgb:$work/shot.rgb" -sample 50% -sample 200% -depth 8 "rgb:$work/blocks.rgb"
    cmp -s "$work/shot.rgb" "$work/blocks.rgb" || fail "the board is not drawn in 2 x 2 blocks"
    ;;
small)
    start_xvfb 1366x768
    start_game
    read -r width height <<<"$(window_size "$win")"
    read -r x y <<<"$(window_position "$win")"
    [ "$width" = 768 ] && [ "$height" = 768 ] || fail "the client is ${width} x ${height}, not 768 x 768"
    [ "$x" -ge 0 ] && [ "$y" -ge 0 ] && [ $((x + width)) -le 1366 ] && [ $((y + height)) -le 768 ] ||
        fail "the window at $x,$y (${width} x ${height}) is not wholly on the 1366 x 768 screen"
    fit "$width" "$height"
    shot_width=$width shot_height=$height

    poll "$win" '[ "$(cpixel 120 730)" = "$green" ]' "the first screen with its green Back button was not shown"
    xdotool mousemove --window "$win" "$(cx 100)" "$(cy 750)" click 1
    poll "$win" '[ "$(cpixel 825 25)" = "$red" ] && [ "$(cpixel 825 75)" = "$yellow" ]' "no side bar after the click on Back"

    # D held walks the figure along the open first row.
    sleep 0.3
    shot "$win"
    row_before=$(carea 25 25 60 15)
    xdotool windowfocus --sync "$win"
    xdotool keydown d
    poll "$win" '[ "$(carea 25 25 60 15)" != "$row_before" ]' "the figure did not move with D"
    xdotool keyup d

    # Wider than high: the picture in the middle, bars on both sides.
    xdotool windowsize "$win" 1000 600
    for _ in $(seq 50); do [ "$(window_size "$win")" = "1000 600" ] && break; sleep 0.1; done
    [ "$(window_size "$win")" = "1000 600" ] || fail "the window was not resized to 1000 x 600"
    fit 1000 600
    shot_width=1000 shot_height=600
    poll "$win" '[ "$(cpixel 825 25)" = "$red" ] && [ "$(pixel 5 300)" != "$(cpixel 825 25)" ]' \
        "the board was not redrawn at the new size"
    rules_fill=$(cpixel 825 275)
    # Pointed at and pressed in the right bar beside the Rules button: neither lit nor pressed.
    xdotool mousemove --window "$win" $((pic_left + pic_side + 50)) "$(cy 275)" click 1
    sleep 1
    shot "$win"
    [ "$(cpixel 825 275)" = "$rules_fill" ] || fail "a pointer in the bar lit the Rules button"
    [ "$(cpixel 825 25)" = "$red" ] || fail "a press in the bar left the board"
    # From the lit button into the bar: it goes out again.
    xdotool mousemove --window "$win" "$(cx 860)" "$(cy 275)"
    poll "$win" '[ "$(cpixel 825 275)" != "$rules_fill" ]' "the pointer over the Rules button did not light it"
    xdotool mousemove --window "$win" $((pic_left + pic_side + 50)) "$(cy 275)"
    poll "$win" '[ "$(cpixel 825 275)" = "$rules_fill" ]' "the Rules button stayed lit with the pointer in the bar"
    # On the button itself: the rules screen.
    xdotool mousemove --window "$win" "$(cx 860)" "$(cy 275)" click 1
    poll "$win" '[ "$(cpixel 120 730)" = "$green" ] && [ "$(cpixel 825 25)" = "$black" ]' \
        "a click on the Rules button of the resized window did not show the rules"
    ;;
*)
    fail "unknown mode $mode"
    ;;
esac
echo PASS
