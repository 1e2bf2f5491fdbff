#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks the desktop integration with XDG data
# folders of its own: the layout, the .mma file type, the default application, and opening a
# labyrinth file the way a file manager does (xdg-open), which must start the game on it.
#   install_test.sh CMAKE BUILD_DIR MAZE.mma
set -u
. "$(dirname "$0")/x11_lib.sh"

cmake=$1 build=$2 maze=$3
start_xvfb
prefix="$work/prefix"

"$cmake" --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 ||
    { cat "$work/install.log" >&2; fail "cmake --install failed"; }

for f in lib/qirn/qirn bin/qirn; do
    [ -x "$prefix/$f" ] || fail "$f is not installed as a program"
done
for f in lib/qirn/other_image/bg.png lib/qirn/other_image/road/r_g.png lib/qirn/role/role-on.png \
         lib/qirn/Icon/logo.ico share/mime/packages/qirn-labyrinth.xml share/applications/qirn.desktop \
         share/icons/hicolor/48x48/apps/qirn.png \
         share/icons/hicolor/48x48/mimetypes/application-x-qirn-labyrinth.png; do
    [ -s "$prefix/$f" ] || fail "$f is not installed"
done
if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$prefix/share/applications/qirn.desktop" ||
        fail "the desktop entry is not valid"
fi

# A desktop session that knows only this prefix (and the system's base types).
export HOME="$work/home"
export XDG_DATA_HOME="$work/home/.local/share"
export XDG_CONFIG_HOME="$work/home/.config"
export XDG_CONFIG_DIRS="$work/config"
export XDG_DATA_DIRS="$prefix/share:/usr/share"
export XDG_CURRENT_DESKTOP=GNOME
mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CONFIG_DIRS"

folder="$work/my mazes"
mkdir -p "$folder"
file="$folder/corridor.mma"
cp "$maze" "$file"

type=$(xdg-mime query filetype "$file")
[ "$type" = application/x-qirn-labyrinth ] || fail "xdg-mime names the type '$type'"
app=$(xdg-mime query default application/x-qirn-labyrinth)
[ "$app" = qirn.desktop ] || fail "xdg-mime names the default application '$app'"

# Open the file as a file manager would, from an unrelated working directory.
(cd / && exec xdg-open "$file") >"$work/stdout" 2>"$work/stderr" </dev/null
win=$(find_window Qirn)

green="0 170 0" red="170 0 0"
poll "$win" '[ "$(pixel 120 730)" = "$green" ]' "the game did not show its rules screen"
xdotool mousemove --window "$win" 100 750 click 1
poll "$win" '[ "$(pixel 825 25)" = "$red" ]' "no board and side bar after Back"
# The background picture was found although the game was started from elsewhere.
[ "$(pixel 800 850)" != "0 0 0" ] || fail "no background picture: the game did not find its pictures"

for _ in $(seq 100); do grep -q . "$work/stdout" && break; sleep 0.1; done
grep -qx '0 0' "$work/stdout" || fail "the game did not open the file (its output: $(head -c 200 "$work/stdout"))"

xdotool mousemove --window "$win" 860 25 click 1
box=$(find_window Prompt)
xdotool windowfocus --sync "$box"
xdotool key Return
for _ in $(seq 100); do
    xdotool search --onlyvisible --name '^Qirn$' >/dev/null 2>&1 || break
    sleep 0.1
done
xdotool search --onlyvisible --name '^Qirn$' >/dev/null 2>&1 && fail "the game did not end after OK"
echo PASS
