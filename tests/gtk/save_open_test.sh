#!/usr/bin/env bash
# The game's file dialogs on the real toolkit: "Save" asks for a folder (the folder picker) and a
# name (the input box) and writes the labyrinth there; "Open" asks for a file in the save-file
# chooser, adds the default extension to a name typed without one, and loads it. Saving onto a
# file that is there asks first: Cancel keeps it, OK replaces it whole, and Open then gives the
# labyrinth saved last. A name that holds a path is refused.
#   save_open_test.sh GAME MAZE.mma
set -u
. "$(dirname "$0")/x11_lib.sh"

game=$1 maze=$2
start_xvfb
export HOME="$work/home"
mkdir -p "$HOME" "$work/saved"

start_on_board "$game" "$maze"

# Clicks the side-bar button at height $1 once the game shows it under the pointer (light grey):
# then its frame loop runs again after a box, and the click is not one made behind the box.
press_button() {
    local fill_y=$(($1 + 15))
    xdotool mousemove --window "$win" 860 "$1"
    poll "$win" "[ \"\$(pixel 826 $fill_y)\" = '170 170 170' ]" "the button at $1 is not highlighted under the pointer"
    xdotool click 1 mousemove --window "$win" 400 400
}

# Save: choose the folder by typing its path, then the name.
save_as() {
    press_button 75
    pick_folder "$work/saved/"
    box=$(find_window Save)
    xdotool windowfocus --sync "$box"
    sleep 0.3
    xdotool type --delay 10 "$1"
    xdotool key Return
}
# Answers the box titled "Prompt" with key $1 (Return: OK, Escape: Cancel); waits till it is gone.
answer_prompt() {
    box=$(find_window Prompt 10)
    xdotool windowfocus --sync "$box"
    sleep 0.2
    xdotool key "$1"
    wait_until "! xdotool search --onlyvisible --name '^Prompt\$' >/dev/null 2>&1" 10 ||
        fail "the box stayed after $1"
}
# Open: the file typed into the chooser.
open_file() {
    press_button 125
    chooser=$(find_window "Save As")
    xdotool windowfocus --sync "$chooser"
    sleep 0.3
    xdotool key ctrl+a
    xdotool type --delay 10 "$1"
    sleep 0.3
    xdotool key Return
}

save_as "maze one"
wait_for_file "$work/saved/maze one.mma"
cmp -s "$maze" "$work/saved/maze one.mma" || fail "the saved file differs from the labyrinth that was loaded"

# Open: a labyrinth with the figure in cell (0, 1), its name typed without the extension.
sed '1s/^0+/+0/' "$maze" >"$work/saved/moved.mma"
open_file "$work/saved/moved"
wait_for_line "$work/stdout" '0 1'  # the file chosen without its extension was loaded

# Saving the moved labyrinth onto "maze one": Cancel keeps the file, OK replaces it whole.
save_as "maze one"
answer_prompt Escape
cmp -s "$maze" "$work/saved/maze one.mma" || fail "Cancel changed the file"
save_as "maze one"
answer_prompt Return
wait_until 'cmp -s "$work/saved/moved.mma" "$work/saved/maze one.mma"' 10 ||
    fail "OK did not replace the file whole with the labyrinth saved ($(stat -c %s "$work/saved/maze one.mma") bytes)"
[ "$(ls "$work/saved")" = "$(printf 'maze one.mma\nmoved.mma')" ] || fail "files left beside: $(ls "$work/saved")"

# Open gives the labyrinth saved last: the figure at (0, 1) once more.
open_file "$work/saved/maze one.mma"
wait_until '[ "$(grep -cx "0 1" "$work/stdout")" -ge 2 ]' 30 || fail "Open did not read the labyrinth saved last"

# A name that leads out of the chosen folder is refused, and nothing is written.
save_as "../escaped"
answer_prompt Return
[ ! -e "$work/escaped.mma" ] || fail "a name with ../ saved outside the chosen folder"
[ "$(ls "$work/saved" | wc -l)" = 2 ] || fail "the refused name wrote a file: $(ls "$work/saved")"
echo PASS
