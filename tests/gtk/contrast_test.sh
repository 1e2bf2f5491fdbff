#!/usr/bin/env bash
# The platform's contrast preference on GTK, on a private Xvfb: the theme named by GTK_THEME when it
# is set, else the theme configured in the user's settings.ini.
#   contrast_test.sh PROBE
set -u
. "$(dirname "$0")/x11_lib.sh"
probe=$1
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
echo "PASS"
