#!/usr/bin/python3
"""What a screen reader receives while the bird mode runs, and from the
generator's own key.

Starts the real program on the display and accessibility bus that
scripts/with-accessibility-bus.sh provides and listens to every event it sends,
as a screen reader does, from this separate process. For each of the
generator's modes (set in its window, which is then closed, as a user leaves
it) it runs the bird mode for 10 s at the 300 ms time step: fewer than 50
events may reach the bus, and the notices are the user's F6 ("started",
"stopped"), once each, and nothing of the generator, which the sweep drives
for every band. Then the generator's key, Ctrl+P, is announced once for each
press: "pulse played" in the pulse mode, "generator playing" and "generator
stopped" in the continuous one.

  scripts/with-pulseaudio.sh scripts/with-accessibility-bus.sh \\
      /usr/bin/python3 tests/windows/event_count_probe.py PROGRAM

Prints one line per check and exits 1 if any failed. Every wait has a
generous limit and ends as soon as its condition holds; the only fixed time is
the run's own 10 s.
"""

import os
import subprocess
import sys
import tempfile

import pyatspi

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from screen_reader_probe import (LIMIT, Checks, EventLog, activate, children, find, find_application,  # noqa: E402
                                 focus_on, name_of, press, pump, role_of, showing, start_program, text_of, value_of)

EVENT_LIMIT = 50  # per 10 s bird run
RUN_SECONDS = 10
SETTLE_SECONDS = 2  # for what the run's last sweep still sends
GENERATOR_MODES = ["Pulse", "Continuous"]


class NoticeLog:
    """The texts of the notifications shown, each read as it comes: the notice
    line shows only the newest, which is what a later reading would get."""

    def __init__(self):
        self.texts = []
        pyatspi.Registry.registerEventListener(self._record, "object:state-changed:showing")

    def _record(self, event):
        if event.detail1 == 1 and role_of(event.source) == pyatspi.ROLE_NOTIFICATION:
            self.texts.append(name_of(event.source).rstrip("."))

    def mark(self):
        return len(self.texts)

    def since(self, mark):
        return self.texts[mark:]

    def wait_for(self, mark, text):
        return pump(lambda: text in self.since(mark))


def main():
    program = os.path.abspath(sys.argv[1])
    checks = Checks()
    log = EventLog()
    notices = NoticeLog()
    with tempfile.TemporaryDirectory() as home:
        process = start_program(program, home)
        try:
            run(checks, log, notices)
            checks.expect(process.poll() is None, "the program is still running")
        finally:
            process.terminate()
            try:
                process.wait(timeout=LIMIT)
            except subprocess.TimeoutExpired:
                process.kill()
    print("%d failed" % checks.failed if checks.failed else "all checks passed", flush=True)
    return 1 if checks.failed else 0


def shown_window(app, name):
    holder = [None]

    def shown():
        holder[0] = find(app, name)
        return holder[0] is not None and showing(holder[0])

    return holder[0] if pump(shown) else None


def run(checks, log, notices):
    holder = []
    if not checks.expect(pump(lambda: holder.append(find_application("earsight")) or holder[-1] is not None),
                         "the program is on the accessibility bus"):
        return
    app = holder[-1]
    main_window = shown_window(app, "earsight main window")
    if not checks.expect(main_window is not None and activate(main_window), "the main window is shown and active"):
        return
    step = find(main_window, "Time step, milliseconds", pyatspi.ROLE_SPIN_BUTTON)
    checks.expect(step is not None and value_of(step) == 300, "the time step is 300 ms")
    mode = find(main_window, "Analysis mode")
    entry = [c for c in children(mode) if role_of(c) == pyatspi.ROLE_TEXT] if mode is not None else []
    checks.expect(len(entry) == 1 and text_of(entry[0]).startswith("7 birds"), "the bird mode is chosen")

    for generator_mode in GENERATOR_MODES:
        if not choose_generator_mode(checks, app, main_window, generator_mode):
            return
        count_bird_run(checks, log, notices, app, main_window, generator_mode)
        check_generator_key(checks, notices, app, generator_mode)


def choose_generator_mode(checks, app, main_window, wanted):
    """Opens the generator, chooses its mode by the arrow keys and closes it."""
    press("g", "ctrl")
    generator = shown_window(app, "Sound generator")
    if not checks.expect(generator is not None and activate(generator), "Ctrl+G opens the generator"):
        return False
    mode = find(generator, "Generator mode")
    entry = [c for c in children(mode) if role_of(c) == pyatspi.ROLE_TEXT] if mode is not None else []
    if not checks.expect(len(entry) == 1 and focus_on(mode), "the generator mode takes the focus"):
        return False
    key = "Down" if wanted == GENERATOR_MODES[-1] else "Up"
    if text_of(entry[0]) != wanted:
        press(key)
    checks.expect(pump(lambda: text_of(entry[0]) == wanted), "the generator's mode is %s" % wanted)
    press("Escape")
    checks.expect(pump(lambda: not showing(generator)), "Esc closes the generator window")
    return checks.expect(activate(main_window), "the main window is active again")


def count_bird_run(checks, log, notices, app, window, generator_mode):
    what = "a 10 s bird run with the generator in its %s mode" % generator_mode
    mark = log.mark()
    said = notices.mark()
    press("F6")
    pump(limit=RUN_SECONDS)
    press("F6")
    checks.expect(notices.wait_for(said, "stopped") and pump(lambda: find(window, "Start, repeating run") is not None),
                  "%s stops at F6" % what)
    pump(limit=SETTLE_SECONDS)
    events = log.since(mark)
    kinds = {}
    for kind, _, _, _ in events:
        kinds[kind] = kinds.get(kind, 0) + 1
    checks.expect(len(events) < EVENT_LIMIT,
                  "%s sends %d events (fewer than %d): %r" % (what, len(events), EVENT_LIMIT, kinds))
    heard = notices.since(said)
    checks.expect(heard == ["started", "stopped"], "%s announces F6 twice and nothing else: %r" % (what, heard))
    # The sweep may leave the continuous generator playing its last band.
    if find(app, "Stop, sound generator") is not None:
        press("p", "ctrl")
        pump(lambda: find(app, "Play, sound generator") is not None)


def check_generator_key(checks, notices, app, generator_mode):
    presses = [("pulse played", "Play"), ("pulse played", "Play")] if generator_mode == "Pulse" else \
        [("generator playing", "Stop"), ("generator stopped", "Play")]
    for told, caption in presses:
        said = notices.mark()
        press("p", "ctrl")
        ok = notices.wait_for(said, told)
        pump(lambda: find(app, "%s, sound generator" % caption) is not None)
        pump(limit=SETTLE_SECONDS)  # a second notice would come by now
        heard = notices.since(said)
        checks.expect(ok and heard == [told], "Ctrl+P in the %s mode is announced once as %r: %r"
                      % (generator_mode, told, heard))


if __name__ == "__main__":
    sys.exit(main())
