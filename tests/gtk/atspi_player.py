#!/usr/bin/python3
"""What a screen reader hears of the game over the AT-SPI bus, and a player who goes by it alone.

    atspi_player.py listen OUT SECONDS
        Writes to OUT, a line each, as they come: "listening" once registered; "focus NAME|ROLE"
        when an object takes the focus; "heard TEXT" for a description change of the object that
        has the focus, taken only when it differs from the one before (as the strictest screen
        readers speak it); "unfocused TEXT" for a description change of any other object. Ends after SECONDS.

    atspi_player.py play OUT SECONDS
        The same lines, and a player that finishes the labyrinth in the focused window by what it
        hears: it reads the rules screen (the focused object's description, as a screen reader
        reads the object it comes to), presses the key they name to go back and hears the board's
        place; it asks where it is and where the finish lies (P), pushes twice against a wall there
        (each push is said "Wall.", the second one too), then walks the open ways it is told
        (arrow keys held 60-200 ms, as people press them), keeping a map of what it heard and
        going to the nearest place not yet heard, the one nearest the finish first. Writes "moved KEY" for each press, and at the end "finished" (it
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
# How the rules say to leave them: "Press Return, Escape or Space to go back."
GO_BACK = re.compile(r"Press (\w+)(?:, \w+)*(?: or \w+)? to go back\.$")
KEYS = {"Return": "Return", "Escape": "Escape", "Space": "space"}


def focused_description():
    """The description of the focused object of any application on the desktop, or None."""

    def search(node, depth):
        if node is None or depth > 12:
            return None
        try:
            if node.get_state_set().contains(Atspi.StateType.FOCUSED):
                return node.get_description() or ""
            for i in range(node.get_child_count()):
                found = search(node.get_child_at_index(i), depth + 1)
                if found is not None:
                    return found
        except GLib.Error:  # the object went away meanwhile
            return None
        return None

    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        found = search(desktop.get_child_at_index(i), 0)
        if found is not None:
            return found
    return None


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
    """Walks by what it hears, keeping a map as a blind player would: the cells whose open ways it
    was told, the cells it walked through, and the ways between them. Each press goes toward the
    nearest place not yet heard, the one nearest the finish first."""

    def __init__(self, ear):
        self.ear = ear
        self.finish = None
        self.here = None
        self.told = {}         # cell -> the open ways said there
        self.links = {}        # cell -> the cells known to be a step away through a passage
        self.rng = random.Random(31)

    def press(self, key):
        hold = self.rng.randint(60, 200) / 1000
        subprocess.run(["xdotool", "keydown", key, "sleep", "%.3f" % hold, "keyup", key], check=True)
        self.ear.write("moved " + key)

    def next_text(self, seconds=10):
        try:
            return self.ear.heard.get(timeout=seconds)
        except queue.Empty:
            return None

    def hear(self):
        """Everything said after a press: the first text within 10 s, then whatever follows it
        closely (a press held into a walk says the first step and where the walk stops)."""
        first = self.next_text()
        if first is None:
            return []
        texts = [first]
        while True:
            more = self.next_text(0.4)
            if more is None:
                return texts
            texts.append(more)

    def link(self, a, b):
        self.links.setdefault(a, set()).add(b)
        self.links.setdefault(b, set()).add(a)

    def hear_position(self, text):
        """Takes in a position text: where the figure is and its open ways."""
        m = POSITION.match(text or "")
        if not m:
            return False
        self.here = (int(m.group(1)) - 1, int(m.group(2)) - 1)
        ways = [w.strip() for w in m.group(3).split(",") if w.strip() in WAYS]
        self.told[self.here] = ways
        for way in ways:
            self.link(self.here, (self.here[0] + WAYS[way][0], self.here[1] + WAYS[way][1]))
        return True

    def ask_where(self):
        """P: the position and where the finish lies."""
        for _ in range(3):
            self.press("p")
            texts = self.hear()
            if len(texts) == 1 and self.hear_position(texts[0]):
                f = FINISH.search(texts[0])
                if f is None:
                    return "no finish in: " + texts[0]
                rows = int(f.group(1) or 0) * (-1 if f.group(2) == "up" else 1)
                columns = int(f.group(3) or 0) * (-1 if f.group(4) == "left" else 1)
                self.finish = (self.here[0] + rows, self.here[1] + columns)
                return None
            if texts:
                return "P said %r" % (texts,)
        return "P said nothing"

    def next_way(self):
        """The first way toward the nearest cell not yet heard (the finish itself when it is
        known to be reachable), by the known passages; None when every known place was heard."""
        start = self.here
        first = {start: None}
        frontier = [start]
        goals = []
        while frontier and not goals:
            following = []
            for cell in frontier:
                for other in sorted(self.links.get(cell, ())):
                    if other in first:
                        continue
                    first[other] = first[cell] or other
                    if other not in self.told:
                        goals.append(other)
                    following.append(other)
            frontier = following
        if not goals:
            return None
        goal = min(goals, key=lambda c: (c != self.finish, abs(c[0] - self.finish[0]) + abs(c[1] - self.finish[1])))
        step = first[goal]
        for way, (dr, dc, _) in WAYS.items():
            if (start[0] + dr, start[1] + dc) == step:
                return way
        return None

    def step(self, way):
        """One press of the way; where it led, from what was said. A press held past the walk's
        delay walks on: the first step is said and where the walk stopped, along the same way."""
        dr, dc, key = WAYS[way]
        start = self.here
        cells = [(start[0] + k * dr, start[1] + k * dc) for k in range(1, 50)]
        for _ in range(3):
            self.press(key)
            texts = self.hear()
            if not texts:
                continue  # a press that went unheard is tried again
            for text in texts:
                if POSITION.match(text):
                    self.hear_position(text)
                    if self.here not in cells:
                        return "after %s from %s a position said is %s: %r" % (way, start, self.here, texts)
            others = [t for t in texts if not POSITION.match(t) and t != "Wall."]
            reached = cells[:cells.index(self.here) + 1] if self.here in cells else []
            if self.finish in reached or (not reached and others):
                # The finish's lines follow the step onto it.
                if not others:
                    others = [t for t in self.hear() if not POSITION.match(t)]
                self.ear.write("at finish: %r" % (others,))
                return "finished" if others and self.finish in cells else "after %s from %s: %r" % (way, start, texts)
            if not reached:
                return "a wall where the way was said to be open: %s from %s: %r" % (way, start, texts)
            if others:
                return "after %s from %s: %r" % (way, start, texts)
            previous = start
            for cell in reached:
                self.link(previous, cell)
                previous = cell
            return None
        return "nothing heard after three presses of " + key

    def bump(self):
        """Two pushes against a wall from the start: each is said, the second too."""
        walls = [way for way in WAYS if way not in self.told[self.here]]
        if not walls:
            return None
        for _ in range(2):
            self.press(WAYS[walls[0]][2])
            texts = self.hear()
            if texts != ["Wall."]:
                return "a push %s against the wall at %s was said as %r" % (walls[0], self.here, texts)
        return None

    def leave_rules(self):
        """The rules screen, read where the focus is, left by the key it names; the new board's
        place is said then."""
        rules = None
        until = time.monotonic() + 30
        while time.monotonic() < until and rules is None:
            for how, text in (("heard", self.next_text(0.5)), ("read", focused_description())):
                if rules is None and (text or "").startswith("Game Rules."):
                    rules = text
                    self.ear.write("%s rules where the focus is" % how)
        if rules is None:
            return "no rules where the focus is"
        m = GO_BACK.search(rules)
        if m is None or m.group(1) not in KEYS:
            return "the rules do not say how to go back: %r" % (rules,)
        self.press(KEYS[m.group(1)])
        texts = [t for t in self.hear() if not t.startswith("Game Rules.")]
        if not texts or not self.hear_position(texts[-1]):
            return "after %s on the rules: %r" % (m.group(1), texts)
        return None

    def play(self, deadline):
        time.sleep(1)  # the game's bridge learns of the new listener over the bus
        problem = self.leave_rules() or self.ask_where() or self.bump()
        if problem:
            return problem
        while time.monotonic() < deadline:
            way = self.next_way()
            if way is None:
                return "every open way walked, no finish at %s" % (self.finish,)
            problem = self.step(way)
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
    seconds = float(sys.argv[3])
    result = {}

    def run():
        try:
            result["end"] = Player(ear).play(time.monotonic() + seconds)
        except Exception as error:  # noqa: BLE001 - said in the output, the test fails on it
            result["end"] = "error %r" % (error,)
        GLib.idle_add(Atspi.event_quit)

    threading.Thread(target=run, daemon=True).start()
    Atspi.event_main()
    ear.write("finished" if result.get("end") == "finished" else "gave up %s" % result.get("end"))
    return 0 if result.get("end") == "finished" else 1


if __name__ == "__main__":
    sys.exit(main())
