#!/usr/bin/python3
"""What a screen reader hears of the game over the AT-SPI bus, and a player who goes by it alone.

    atspi_player.py listen OUT SECONDS
        Writes to OUT, a line each, as they come: "listening" once registered; "focus NAME|ROLE"
        when an object takes the focus; "heard TEXT" for a description change of the object that
        has the focus, said only when it differs from the one before (as a screen reader speaks
        it); "unfocused TEXT" for a description change of any other object. Ends after SECONDS.

    atspi_player.py play OUT WINDOW SECONDS
        The same lines, and a player that finishes the labyrinth in X window WINDOW by what it
        hears: it asks where it is and where the finish lies (P), walks the open ways it is told
        (arrow keys held 60-200 ms, as people press them), remembers where it has been and goes
        back from dead ends. Writes "moved KEY" for each press, and at the end "finished" (it
        stepped onto the finish and heard what followed) or "gave up REASON". Exit status 0 when
        finished.

Only what the AT-SPI events carry is used: no screenshot, no file, no pixel.
"""
import queue
import random
import re
import subprocess
import sys
import threading
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

POSITION = re.compile(r"^Row (\d+), column (\d+)\. Open: ([a-z, ]+)\.( Dead end\.| Junction\.)?")
FINISH = re.compile(r"The finish is (?:(\d+) rows? (up|down))?(?: and )?(?:(\d+) columns? (left|right))?\.")
WAYS = {"up": (-1, 0, "Up"), "down": (1, 0, "Down"), "left": (0, -1, "Left"), "right": (0, 1, "Right")}
BACK = {"up": "down", "down": "up", "left": "right", "right": "left"}


class Ear:
    """The AT-SPI listener: runs GLib's loop on the main thread and queues what it hears."""

    def __init__(self, out):
        self.out = out
        self.heard = queue.Queue()
        self.last = {}
        self.lock = threading.Lock()
        self.listener = Atspi.EventListener.new(self.on_event)
        for kind in ("object:property-change:accessible-description", "object:state-changed:focused"):
            self.listener.register(kind)
        self.write("listening")

    def write(self, line):
        with self.lock:
            self.out.write(line + "\n")
            self.out.flush()

    def on_event(self, event):
        try:
            source = event.source
            if event.type.startswith("object:state-changed:focused"):
                if event.detail1:
                    self.write("focus %s|%s" % (source.get_name(), source.get_role_name()))
                return
            text = event.any_data or ""
            focused = source.get_state_set().contains(Atspi.StateType.FOCUSED)
            key = source.get_name(), source.get_role_name(), source.get_index_in_parent()
            if not focused:
                if text:
                    self.write("unfocused " + text)
                self.last[key] = text
                return
            if self.last.get(key) == text:
                return
            self.last[key] = text
            if text:
                self.write("heard " + text)
                self.heard.put(text)
        except GLib.Error as error:  # the object went away meanwhile
            self.write("error " + str(error))


class Player:
    """Walks by what it hears: a depth-first search that prefers the ways toward the finish."""

    def __init__(self, ear, window):
        self.ear = ear
        self.window = window
        self.finish = None
        self.here = None
        self.open = []
        self.seen = set()
        self.path = []  # the ways taken from the start to here, to go back by
        self.rng = random.Random(31)

    def press(self, key):
        hold = self.rng.randint(60, 200) / 1000
        subprocess.run(["xdotool", "keydown", "--window", self.window, key, "sleep", "%.3f" % hold,
                        "keyup", "--window", self.window, key], check=True)
        self.ear.write("moved " + key)

    def next_text(self, seconds=10):
        try:
            return self.ear.heard.get(timeout=seconds)
        except queue.Empty:
            return None

    def hear_position(self, text):
        m = POSITION.match(text or "")
        if not m:
            return False
        self.here = (int(m.group(1)) - 1, int(m.group(2)) - 1)
        self.open = [w.strip() for w in m.group(3).split(",") if w.strip() in WAYS]
        return True

    def ask_where(self):
        """P: the position and where the finish lies."""
        for _ in range(3):
            self.press("p")
            text = self.next_text()
            if text and self.hear_position(text):
                f = FINISH.search(text)
                if f is None:
                    return "no finish in: " + text
                rows = int(f.group(1) or 0) * (-1 if f.group(2) == "up" else 1)
                columns = int(f.group(3) or 0) * (-1 if f.group(4) == "left" else 1)
                self.finish = (self.here[0] + rows, self.here[1] + columns)
                return None
        return "P said no position"

    def choose(self):
        """The next way: an open way to a cell not yet seen, nearest the finish first; else back."""
        fresh = []
        for way in self.open:
            dr, dc, _ = WAYS[way]
            cell = (self.here[0] + dr, self.here[1] + dc)
            if cell not in self.seen:
                fresh.append((abs(cell[0] - self.finish[0]) + abs(cell[1] - self.finish[1]), way))
        if fresh:
            return min(fresh)[1], False
        if not self.path:
            return None, False
        return BACK[self.path[-1]], True

    def step(self, way, back):
        """One press of the way; the position it led to, from what was said."""
        dr, dc, key = WAYS[way]
        target = (self.here[0] + dr, self.here[1] + dc)
        for _ in range(3):
            self.press(key)
            text = self.next_text()
            if text is None:
                continue  # a press that went unheard is tried again
            if text == "Wall.":
                return "a wall where the way was said to be open: %s from %s" % (way, self.here)
            if target == self.finish:
                self.ear.write("at finish: " + text)
                return "finished"
            if not self.hear_position(text):
                return "not a position after %s: %s" % (way, text)
            if self.here != target:
                return "after %s from %s the position said is %s" % (way, (target[0] - dr, target[1] - dc),
                                                                     self.here)
            self.seen.add(self.here)
            if back:
                self.path.pop()
            else:
                self.path.append(way)
            return None
        return "nothing heard after three presses of " + key

    def play(self, deadline):
        problem = self.ask_where()
        if problem:
            return problem
        self.seen.add(self.here)
        while time.monotonic() < deadline:
            way, back = self.choose()
            if way is None:
                return "every open way walked, no finish at %s" % (self.finish,)
            problem = self.step(way, back)
            if problem:
                return problem
        return "out of time at %s" % (self.here,)


def main():
    mode, out_path = sys.argv[1], sys.argv[2]
    out = open(out_path, "w", encoding="utf-8")
    ear = Ear(out)
    if mode == "listen":
        GLib.timeout_add(int(float(sys.argv[3]) * 1000), Atspi.event_quit)
        Atspi.event_main()
        return 0
    window, seconds = sys.argv[3], float(sys.argv[4])
    result = {}

    def run():
        try:
            result["end"] = Player(ear, window).play(time.monotonic() + seconds)
        except Exception as error:  # noqa: BLE001 - said in the output, the test fails on it
            result["end"] = "error %r" % (error,)
        GLib.idle_add(Atspi.event_quit)

    threading.Thread(target=run, daemon=True).start()
    Atspi.event_main()
    ear.write("finished" if result.get("end") == "finished" else "gave up %s" % result.get("end"))
    return 0 if result.get("end") == "finished" else 1


if __name__ == "__main__":
    sys.exit(main())
