#!/usr/bin/env bash
# Starts a private Xvfb and prints ":NUMBER PID" once it answers a client, or says on standard
# error what it waited for and exits 1. Used by qirn.sh, the real-window test scripts and the
# wine harness, so that every test display starts the same way.
#   start_xvfb.sh [WIDTHxHEIGHT]     (1280x1024 by default)
#
# - The server picks a free display number itself (-displayfd): the number is only handed out
#   once the server listens on it, so two tests starting at once never get the same one.
# - /tmp/.X11-unix is made first when missing (a new machine, or a package script that set it up
#   anew): a server that cannot make its socket there skips to another number, and clients of
#   this display then find nothing at the name.
# - -noreset: without it the server tears down and rebuilds its whole state (keymap compiled
#   again with xkbcomp) each time its last client leaves, that is between two polls of a test;
#   on a loaded machine a program connecting in that moment waited, or failed.
# - Ready means answering a real client (xdpyinfo), not only a written number; a server that
#   dies on the way is started again, up to three times.
# Deadlines are generous and in seconds, not loop counts: a busy machine slows every step.
set -u
size=${1:-1280x1024}
start_deadline=${QIRN_XVFB_START_SECONDS:-60}
answer_deadline=${QIRN_XVFB_ANSWER_SECONDS:-60}

if [ ! -d /tmp/.X11-unix ]; then
    mkdir -p -m 1777 /tmp/.X11-unix 2>/dev/null && chmod 1777 /tmp/.X11-unix 2>/dev/null
fi

work=$(mktemp -d /tmp/qirn-xvfb.XXXXXX) || { echo "start_xvfb: cannot make a folder in /tmp" >&2; exit 1; }
trap 'rm -rf "$work"' EXIT
reason=""
for attempt in 1 2 3; do
    : >"$work/display"
    # Its output goes to a file, so that a caller reading this script's output is not held open.
    Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp -noreset \
        3>"$work/display" </dev/null >/dev/null 2>"$work/stderr" &
    pid=$!
    end=$((SECONDS + start_deadline))
    while [ ! -s "$work/display" ] && kill -0 "$pid" 2>/dev/null && [ $SECONDS -lt $end ]; do
        sleep 0.05
    done
    number=$(head -n1 "$work/display")
    if [ -z "$number" ]; then
        if kill -0 "$pid" 2>/dev/null; then
            reason="Xvfb (pid $pid) named no display number within ${start_deadline} s"
            kill "$pid" 2>/dev/null
        else
            reason="Xvfb ended before naming a display number: $(tail -n3 "$work/stderr" | tr '\n' ' ')"
        fi
        continue
    fi
    end=$((SECONDS + answer_deadline))
    until xdpyinfo -display ":$number" >/dev/null 2>"$work/client"; do
        if ! kill -0 "$pid" 2>/dev/null; then
            reason="Xvfb on :$number ended before answering a client: $(tail -n3 "$work/stderr" | tr '\n' ' ')"
            continue 2
        fi
        if [ $SECONDS -ge $end ]; then
            reason="Xvfb on :$number (pid $pid) did not answer a client within ${answer_deadline} s: $(head -c 200 "$work/client")"
            kill "$pid" 2>/dev/null
            continue 2
        fi
        sleep 0.1
    done
    echo ":$number $pid"
    exit 0
done
echo "start_xvfb: no display after 3 tries; last: $reason" >&2
exit 1
