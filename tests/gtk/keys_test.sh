#!/usr/bin/env bash
# The game's keys in a real window on a private Xvfb with a French (AZERTY) keyboard:
#   keys_test.sh PROGRAM CROSSING.mma KEY_TIMES
# The labyrinth is open along row 0 and column 0, with the figure at (0, 0). The arrow keys step
# their ways; the key in the W place (which types z here) steps up and the one in the A place (q)
# steps left; the keys labelled W and A (in the Z and Q places here) step by their letters; ten
# taps of D at 13 a second make ten steps; presses held 60 to 200 ms, as people press, make one
# step each, and a key held 700 ms walks. A key the X server saw held 250 ms or longer may walk on.
set -u
. "$(dirname "$0")/x11_lib.sh"

program=$1 maze=$2 key_times=$3
start_xvfb
setxkbmap fr && [ "$(setxkbmap -query | awk '/layout/ { print $2 }')" = fr ] ||
    fail "the X server did not take the French layout"

"$program" "$maze" >"$work/stdout" 2>"$work/stderr" &
program_pid=$!
win=$(find_window Qirn)
expect_game_on_file "$win"
xdotool windowfocus --sync "$win"

# The X server's own times of every key press and release: a busy machine can stretch a press past
# the 250 ms after which a held key walks, and a key held that long rightly walks on.
"$key_times" >"$work/keys" 2>&1 &
key_times_pid=$!
wait_until 'grep -q watching "$work/keys"' 10 || fail "the key watcher did not start: $(cat "$work/keys")"
releases() { grep -c '^release' "$work/keys"; }

# A cell shows the figure when it looks neither like a passage nor like a wall. (0, 40) stays a
# passage and (5, 5) a wall throughout.
shot "$win"
passage=$(area $((25 + 15 * 40)) 25 15 15)
wall=$(area 100 100 15 15)
figure_at() {
    local cell
    cell=$(area $((25 + 15 * $2)) $((25 + 15 * $1)) 15 15)
    [ "$cell" != "$passage" ] && [ "$cell" != "$wall" ]
}
# Where the figure stands on the open row and column of the last screenshot.
figure_cells() {
    local k found=""
    for ((k = 0; k < 50; k++)); do figure_at 0 $k && found+=" 0,$k"; done
    for ((k = 1; k < 50; k++)); do figure_at $k 0 && found+=" $k,0"; done
    echo "${found:- nowhere}"
}
# Waits up to 30 s for the figure to stand at row $1, column $2; else fails with $3 and where it is.
wait_figure() {
    local end=$((SECONDS + 30))
    while [ $SECONDS -lt $end ]; do
        shot "$win" && figure_at "$1" "$2" && return 0
        sleep 0.1
    done
    fail "$3 (the figure is at$(figure_cells))"
}
# The key that steps back from key $1's way.
opposite() {
    case $1 in
        Right | a | q) echo Left ;;
        Left | d) echo Right ;;
        Down | s) echo Up ;;
        Up | z | w) echo Down ;;
    esac
}
# Taps key $1 (one xdotool process, well short of a step), or holds it $2 ms as a person does,
# and prints how long the X server saw it held, in ms.
tap() {
    local before
    before=$(releases)
    if [ -n "${2:-}" ]; then
        "$key_times" hold "$1" "$2" || fail "the key $1 could not be held"
    else
        xdotool keydown "$1" sleep 0.03 keyup "$1"
    fi
    wait_until "[ \$(releases) -gt $before ]" 10 || fail "the key watcher saw no release of $1"
    awk '$1 == "press" { down = $3 } $1 == "release" { held = $3 - down } END { print held }' "$work/keys"
}
# How many steps a key held $1 ms (as the X server saw it) makes: one for the press, and from
# 250 ms on one more per 100 ms (10 ms allowed for the clocks' grain).
steps_for() {
    local h=$(($1 + 10))
    [ "$h" -lt 250 ] && echo 1 || echo $((2 + (h - 250) / 100))
}
# Brings the figure back to row $1, column $2 by tapping key $3 (the way back), a few times at most.
back_to() {
    local k
    for k in 1 2 3 4 5 6; do
        sleep 0.5
        shot "$win"
        figure_at "$1" "$2" && return
        tap "$3" >/dev/null
    done
    fail "the figure did not come back to $1 $2; it is at$(figure_cells)"
}
# Taps key $1 (or holds it $4 ms), then waits for the figure to stand at row $2, column $3, and
# checks that it stays there. A press the X server saw held so long that it may walk on: the
# figure is then brought back to where it stood, and the press tried again.
here=(0 0)
step() {
    local held k
    for k in 1 2 3; do
        held=$(tap "$1" "${4:-}")
        if [ "$(steps_for "$held")" = 1 ]; then
            wait_figure "$2" "$3" "after $1 (held $held ms) the figure is not at $2 $3"
            if [ -n "${4:-}" ]; then
                sleep 0.4  # a second step would come 100 ms after the first
                shot "$win"
                figure_at "$2" "$3" || fail "$1 held $held ms made more than one step (the figure is at$(figure_cells))"
                human+=" $4:$held"
            fi
            here=("$2" "$3")
            return
        fi
        echo "note: the X server saw $1 held $held ms"
        back_to "${here[@]}" "$(opposite "$1")"
    done
    fail "three presses of $1 were stretched past the walk's delay"
}
human=""

figure_at 0 0 || fail "the figure is not at 0 0 at the start"
step Right 0 1
step Left 0 0
step Down 1 0
step Up 0 0
step s 1 0
step z 0 0      # the W place: up
step s 1 0
step w 0 0      # the key labelled W, in the Z place here: up by its letter
step Right 0 1
step a 0 0      # the key labelled A, in the Q place here: left by its letter

# Ten taps of D, 20 ms down and 55 ms up, in one process: ten steps, and one more for each 100 ms
# the X server saw a tap held.
mark=$(wc -l <"$work/keys")
taps=()
for _ in $(seq 10); do taps+=(keydown d sleep 0.02 keyup d sleep 0.055); done
xdotool "${taps[@]}"
sleep 0.5
# A tap held h ms may step more only from 250 ms on (10 ms for the clocks' grain), as steps_for.
read -r taps_seen held extra < <(awk '
    $1 == "press" { down = $3 }
    $1 == "release" && down != "" { n++; h = $3 - down + 10; if (h >= 250) extra += 1 + int((h - 250) / 100); if (h > most) most = h - 10; down = "" }
    END { printf "%d %d %d\n", n, most, extra }' <(tail -n +$((mark + 1)) "$work/keys"))
[ "$taps_seen" = 10 ] || fail "the key watcher saw $taps_seen taps, not 10: $(cat "$work/keys")"
last=$((10 + extra))
[ "$extra" -gt 0 ] && echo "note: the X server saw a tap held $held ms; up to $last steps allowed"
# The figure comes to rest between 0 10 and 0 $last.
end=$((SECONDS + 30))
until shot "$win" && for ((k = 10; k <= last; k++)); do figure_at 0 "$k" && break; done && [ "$k" -le "$last" ]; do
    [ $SECONDS -lt $end ] || fail "ten quick taps of D did not bring the figure to 0 10 (the figure is at$(figure_cells))"
    sleep 0.1
done
sleep 0.5
shot "$win"
for ((k = last + 1; k < 50; k++)); do
    figure_at 0 "$k" && fail "ten taps of D made $k steps, more than $last (longest tap $held ms)"
done
# Back to 0 10 where a stretched tap walked on.
at=10
for ((k = 11; k <= last; k++)); do figure_at 0 "$k" && at=$k; done
here=(0 "$at")
while [ "$at" -gt 10 ]; do at=$((at - 1)); step Left 0 "$at"; done
step q 0 9      # the A place: left

# Presses as people make them, 60 to 200 ms: one step each, right with D and back with the arrow.
col=9
for ms in 60 90 120 150 200; do col=$((col + 1)); step d 0 $col $ms; done
for ms in 60 90 120 150 200; do col=$((col - 1)); step Left 0 $col $ms; done
echo "presses (ms asked:seen by the X server), one step each:$human"

# A key held 700 ms walks: one step for the press and, from 250 ms on, one every 100 ms.
held=$(tap d 700)
expected=$(steps_for "$held")
# Where the figure stands on row 0 from column $col on, once it has stood still for half a second.
resting_column() {
    local k at=-1 last=-2 end=$((SECONDS + 30))
    while [ $SECONDS -lt $end ]; do
        shot "$win" && at=-1 && for ((k = col; k < 50; k++)); do figure_at 0 "$k" && at=$k; done
        [ "$at" -ge 0 ] && [ "$at" = "$last" ] && { echo "$at"; return; }
        last=$at
        sleep 0.5
    done
    fail "the figure did not come to rest on row 0 after D held $held ms (it is at$(figure_cells))"
}
walked=$(($(resting_column) - col))
echo "D held $held ms: $walked steps (at most $expected)"
[ "$walked" -ge 4 ] && [ "$walked" -le "$expected" ] ||
    fail "D held $held ms made $walked steps, not 4 to $expected (the figure is at$(figure_cells))"
echo "PASS"
