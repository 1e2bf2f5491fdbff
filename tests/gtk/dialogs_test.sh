#!/usr/bin/env bash
# The game's boxes and dialogs when another program closes them (the WM_DELETE_WINDOW message a
# window manager sends for the close box) or destroys them (xdotool windowclose): each ends as its
# Cancel, the game goes on (">>>" brings up the exit box, and OK there ends it with status 0), and
# standard error holds no toolkit warning or critical and no X error. And ten quick clicks on ">>>"
# bring up one exit box: the clicks made while it is open are dropped when it closes.
#   dialogs_test.sh CASE GAME MAZE.mma
#
#   CASE                 what is open when it ends                what is checked besides
#   box-close/destroy    the exit box                             the game did not end
#   picker-close/destroy the folder picker of Save                no name box follows
#   name-close/destroy   the name box of Save, after the picker   nothing is saved
#   chooser-close/destroy  the file chooser of Open                the labyrinth stays as it was
#   ten_clicks           ten clicks of 90 ms, 60 ms apart, on ">>>", then Cancel: one box only
set -u
here=$(dirname "$0")
. "$here/x11_lib.sh"

case=$1 game=$2 maze=$3
what=${case%-*} how=${case##*-}
[ "$case" = ten_clicks ] && how=Cancel
case $case in
box-close | box-destroy | picker-close | picker-destroy | name-close | name-destroy | chooser-close | \
    chooser-destroy | ten_clicks) ;;
*) echo "unknown case $case" >&2; exit 2 ;;
esac

start_xvfb
export HOME="$work/home"
mkdir -p "$HOME" "$work/saved"
start_on_board "$game" "$maze"
wait_for_line "$work/stdout" '0 0'

# Clicks as people make them: the button held about 90 ms.
click_at() {
    xdotool mousemove --window "$win" "$1" "$2" mousedown 1 sleep 0.09 mouseup 1
}

# How many shown windows have exactly this title.
count_windows() {
    xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | wc -l
}

# Waits until no window titled $1 is shown.
wait_gone() {
    wait_until "[ \"\$(count_windows '$1')\" -eq 0 ]" 15 || fail "the window '$1' is still shown after its $how"
}

# Ends window $1 from outside, as the case says.
end_from_outside() {
    if [ "$how" = close ]; then
        python3 "$here/../support/close_window.py" "$1" || fail "could not send the close message"
    else
        xdotool windowclose "$1" || fail "could not destroy the window"
    fi
}

if [ "$case" = ten_clicks ]; then
    for k in 1 2 3 4 5 6 7 8 9 10; do
        click_at 860 25
        sleep 0.06
    done
    box=$(find_window Prompt 30)
    sleep 1  # a second box would follow at once
    [ "$(count_windows Prompt)" -eq 1 ] || fail "$(count_windows Prompt) exit boxes shown at once"
    xdotool windowfocus --sync "$box" && xdotool key Escape
    wait_gone Prompt
    # The clicks made behind the box must not bring up another one.
    sleep 2
    [ "$(count_windows Prompt)" -eq 0 ] || fail "another exit box came after Cancel: a click made behind the box acted"
    kill -0 "$program_pid" 2>/dev/null || fail "the game ended after Cancel"
else
    case $what in
    box)
        click_at 860 25
        title=Prompt
        ;;
    picker)
        click_at 860 75
        title="Select Folder"
        ;;
    name)
        click_at 860 75
        pick_folder "$work/saved/"
        title=Save
        ;;
    chooser)
        sed '1s/^0+/+0/' "$maze" >"$work/saved/moved.mma"
        click_at 860 125
        title="Save As"
        ;;
    esac
    # Just after it shows, while the toolkit may still be drawing it.
    dialog=$(find_window "$title")
    end_from_outside "$dialog"
    wait_gone "$title"
    kill -0 "$program_pid" 2>/dev/null || fail "the game ended when its '$title' window was ended from outside"
    if [ "$what" = picker ]; then
        sleep 1
        [ "$(count_windows Save)" -eq 0 ] || fail "a name box followed the folder picker's $how"
    fi
fi

# The game goes on: ">>>" brings up the exit box, and OK ends the game.
click_at 860 25
box=$(find_window Prompt 30)
xdotool windowfocus --sync "$box" && xdotool key Return
wait_program_end 30 "the game still runs 30 s after OK in the exit box"
[ "$status" -eq 0 ] || fail "exit status $status after OK, not 0"
case $what in
name) [ -z "$(ls "$work/saved")" ] || fail "the name box's $how saved a file: $(ls "$work/saved")" ;;
chooser) grep -qx '0 1' "$work/stdout" && fail "the chooser's $how opened the file it showed" ;;
esac
if grep -Eq 'CRITICAL|WARNING|X Window System error|BadWindow|BadDrawable' "$work/stderr"; then
    fail "a toolkit warning or an X error on standard error after the $how"
fi
echo PASS
