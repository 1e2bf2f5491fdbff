#!/usr/bin/env bash
# The game's file dialogs on the real toolkit: "Save" asks for a folder (the folder picker) and a
# name (the input box) and writes the labyrinth there; "Open" asks for a file in the save-file
# chooser, adds the default extension to a name typed without one, and loads it.
#   save_open_test.sh GAME MAZE.mma
set -u
. "$(dirname "$0")/x11_lib.sh"

game=$1 maze=$2
start_xvfb
export HOME="$work/home"
mkdir -p "$HOME" "$work/saved"

"$game" "$maze" >"$work/stdout" 2>"$work/stderr" &
program_pid=$!
win=$(find_window Qirn)
poll "$win" '[ "$(pixel 120 730)" = "0 170 0" ]' "no rules screen"
xdotool mousemove --window "$win" 100 750 click 1
poll "$win" '[ "$(pixel 825 25)" = "170 0 0" ]' "no board after Back"

# Save: choose the folder by typing its path, then the name.
xdotool mousemove --window "$win" 860 75 click 1 mousemove --window "$win" 400 400
picker=$(find_window "Select Folder")
xdotool windowfocus --sync "$picker"
sleep 0.3
xdotool key ctrl+l
xdotool type --delay 10 "$work/saved/"
sleep 0.3
xdotool key Return
box=$(find_window Save)
xdotool windowfocus --sync "$box"
sleep 0.3
xdotool type --delay 10 "maze one"
xdotool key Return
wait_for_file "$work/saved/maze one.mma"
cmp -s "$maze" "$work/saved/maze one.mma" || fail "the saved file differs from the labyrinth that was loaded"

# Open: a labyrinth with the figure in cell (0, 1), its name typed without the extension.
sed '1s/^0+/+0/' "$maze" >"$work/saved/moved.mma"
xdotool mousemove --window "$win" 860 125 click 1 mousemove --window "$win" 400 400
chooser=$(find_window "Save As")
xdotool windowfocus --sync "$chooser"
sleep 0.3
xdotool key ctrl+a
xdotool type --delay 10 "$work/saved/moved"
sleep 0.3
xdotool key Return
wait_for_line "$work/stdout" '0 1'  # the file chosen without its extension was loaded
echo PASS
