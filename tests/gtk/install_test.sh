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

app_id=example.qirn.qirn  # the desktop entry is named after the software centres' id
for f in lib/qirn/qirn bin/qirn; do
    [ -x "$prefix/$f" ] || fail "$f is not installed as a program"
done
for f in lib/qirn/other_image/bg.png lib/qirn/other_image/road/r_g.png lib/qirn/role/role-on.png \
         lib/qirn/Icon/logo.ico share/mime/packages/qirn-labyrinth.xml share/applications/$app_id.desktop \
         share/metainfo/$app_id.metainfo.xml \
         share/icons/hicolor/48x48/apps/qirn.png \
         share/icons/hicolor/48x48/mimetypes/application-x-qirn-labyrinth.png; do
    [ -s "$prefix/$f" ] || fail "$f is not installed"
done
if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$prefix/share/applications/$app_id.desktop" ||
        fail "the desktop entry is not valid"
fi

# The software centres' entry names the installed desktop entry and is valid.
if command -v appstreamcli >/dev/null; then
    appstreamcli validate-tree --no-net "$prefix" >"$work/appstream" 2>&1 ||
        { cat "$work/appstream" >&2; fail "appstreamcli finds the installed metainfo invalid"; }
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
[ "$app" = "$app_id.desktop" ] || fail "xdg-mime names the default application '$app'"

# Open the file as a file manager would, from an unrelated working directory.
(cd / && exec xdg-open "$file") >"$work/stdout" 2>"$work/stderr" </dev/null
win=$(find_window Qirn)
# The pictures are found although the game was started from elsewhere.
expect_game_on_file "$win"

xdotool mousemove --window "$win" 860 25 click 1
box=$(find_window Prompt)
xdotool windowfocus --sync "$box"
xdotool key Return
for _ in $(seq 100); do
    xdotool search --onlyvisible --name '^Qirn( |$)' >/dev/null 2>&1 || break
    sleep 0.1
done
xdotool search --onlyvisible --name '^Qirn( |$)' >/dev/null 2>&1 && fail "the game did not end after OK"
echo PASS
