#!/usr/bin/env bash
# The platform's contrast preference on GTK, on a private Xvfb: the theme named by GTK_THEME when it
# is set, else the theme configured in the user's settings.ini. The probe answers it; the game,
# before its player chose a look, draws its high-contrast look by it (solid dark red walls).
#   contrast_test.sh PROBE GAME CORRIDOR.mma
set -u
. "$(dirname "$0")/x11_lib.sh"
probe=$1 game=$2 maze=$3
start_xvfb
mkdir -p "$work/high/gtk-3.0" "$work/plain/gtk-3.0"
printf '[Settings]\ngtk-theme-name=HighContrastInverse\n' >"$work/high/gtk-3.0/settings.ini"
printf '[Settings]\ngtk-theme-name=Adwaita\n' >"$work/plain/gtk-3.0/settings.ini"

# case: GTK_THEME (- for unset), settings folder, expected "before" and "open" answers. Before the
# window opens only GTK_THEME is known.
failures=0
while read -r theme config before open; do
    env=(env -u GTK_THEME XDG_CONFIG_HOME="$work/$config")
    [ "$theme" != - ] && env+=(GTK_THEME="$theme")
    got=$("${env[@]}" "$probe" 2>"$work/stderr" | tr '\n' ' ')
    want="before $before open $open "
    if [ "$got" != "$want" ]; then
        echo "FAIL: GTK_THEME=$theme, settings $config: got '$got', expected '$want'" >&2
        cat "$work/stderr" >&2
        failures=$((failures + 1))
    fi
done <<'CASES'
- plain 0 0
- high 0 1
HighContrast plain 1 1
HighContrastInverse:dark plain 1 1
Adwaita high 0 0
Adwaita:dark plain 0 0
CASES
[ "$failures" -eq 0 ] || exit 1

# The game: GTK_THEME (- for unset), settings folder, the look its walls show. (5, 5) is a wall of
# the corridor labyrinth; each run has a home of its own, where no look was chosen yet.
high_wall="70 0 0"
while read -r theme config look; do
    env=(env -u GTK_THEME XDG_CONFIG_HOME="$work/$config" HOME="$work/home-$theme-$config")
    [ "$theme" != - ] && env+=(GTK_THEME="$theme")
    "${env[@]}" "$game" "$maze" >"$work/stdout" 2>"$work/stderr" &
    program_pid=$!
    win=$(find_window Qirn)
    poll "$win" '[ "$(pixel 120 730)" = "0 170 0" ]' "the game did not show its rules screen"
    xdotool mousemove --window "$win" 100 750 click 1
    poll "$win" '[ "$(pixel 825 25)" = "170 0 0" ]' "no board after Back"
    if [ "$look" = high ]; then
        poll "$win" '[ "$(cpixel 107 107)" = "$high_wall" ]' \
            "GTK_THEME=$theme, settings $config: the walls are not the high-contrast look's"
    else
        sleep 1.5  # past the game's next look at the preference
        shot "$win"
        [ "$(cpixel 107 107)" != "$high_wall" ] ||
            fail "GTK_THEME=$theme, settings $config: the high-contrast look without a high-contrast theme"
    fi
    kill "$program_pid"
    wait "$program_pid" 2>/dev/null
    program_pid=
done <<'CASES'
- plain usual
- high high
HighContrast plain high
CASES
echo "PASS"
