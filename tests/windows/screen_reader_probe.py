#!/usr/bin/python3
"""The windowed program as a screen reader meets it.

Starts the real program on the display and accessibility bus that
scripts/with-accessibility-bus.sh provides, and reads it over AT-SPI from this
separate process, as Orca does: the controls of both windows, their names,
descriptions and values, the status text, and the events that keys raise.
Keys are typed through the accessibility registry, which types them on the X
display like a keyboard.

  scripts/with-pulseaudio.sh scripts/with-accessibility-bus.sh \\
      /usr/bin/python3 tests/windows/screen_reader_probe.py PROGRAM

Prints one line per check and exits 1 if any failed. Every wait has a
generous limit and ends as soon as its condition holds; nothing is timed.
"""

import os
import re
import subprocess
import sys
import tempfile
import time

import pyatspi
from gi.repository import GLib

LIMIT = 60  # seconds any one condition may take on a busy machine

CYRILLIC = re.compile("[\u0400-\u04ff]")

# X keysyms and modifier masks for the keys the checks type.
KEYSYMS = {
    "F5": 0xFFC2, "F6": 0xFFC3, "Up": 0xFF52, "Down": 0xFF54, "Left": 0xFF51, "Right": 0xFF53,
    "Page_Up": 0xFF55, "Page_Down": 0xFF56, "Tab": 0xFF09, "Escape": 0xFF1B, "space": 0x20, "Return": 0xFF0D,
    "F1": 0xFFBE,
    "m": 0x6D, "g": 0x67, "p": 0x70, "e": 0x65, "l": 0x6C,
}
MODIFIERS = {"shift": 1 << 0, "ctrl": 1 << 2, "alt": 1 << 3}

# The controls of each window as a screen reader lists them: name, role, and
# whether it reports a value.
MAIN_CONTROLS = [
    ("Time step in milliseconds", pyatspi.ROLE_LABEL, False),
    ("Time step, milliseconds", pyatspi.ROLE_SPIN_BUTTON, True),
    ("Analysis mode", pyatspi.ROLE_COMBO_BOX, False),
    ("Once, single acquisition", pyatspi.ROLE_PUSH_BUTTON, False),
    ("Start, repeating run", pyatspi.ROLE_PUSH_BUTTON, False),
    ("Output volume", pyatspi.ROLE_LABEL, False),
    ("Volume", pyatspi.ROLE_SPIN_BUTTON, True),
    ("Balance", pyatspi.ROLE_SCROLL_BAR, True),
    ("Tram sound play", pyatspi.ROLE_PUSH_BUTTON, False),
    ("Tram sound pause", pyatspi.ROLE_PUSH_BUTTON, False),
    ("Tram sound stop", pyatspi.ROLE_PUSH_BUTTON, False),
    ("Tram sound back", pyatspi.ROLE_PUSH_BUTTON, False),
    ("Open sound generator", pyatspi.ROLE_PUSH_BUTTON, False),
    ("Analysis chart", pyatspi.ROLE_CHART, False),
    ("Camera", pyatspi.ROLE_PUSH_BUTTON, False),
    ("Status", pyatspi.ROLE_TEXT, False),
]
GENERATOR_CONTROLS = [
    ("Play, sound generator", pyatspi.ROLE_PUSH_BUTTON, False),
    ("First song", pyatspi.ROLE_PANEL, False),
    ("Second song", pyatspi.ROLE_PANEL, False),
    ("First song frequency in hertz", pyatspi.ROLE_LABEL, False),
    ("First song frequency, hertz", pyatspi.ROLE_SPIN_BUTTON, True),
    ("First song signal level, left", pyatspi.ROLE_LABEL, False),
    ("First song left level", pyatspi.ROLE_SPIN_BUTTON, True),
    ("First song right level", pyatspi.ROLE_SPIN_BUTTON, True),
    ("First song waveform", pyatspi.ROLE_PANEL, False),
    ("Second song frequency in hertz", pyatspi.ROLE_LABEL, False),
    ("Second song frequency, hertz", pyatspi.ROLE_SPIN_BUTTON, True),
    ("Second song signal level, left", pyatspi.ROLE_LABEL, False),
    ("Second song left level", pyatspi.ROLE_SPIN_BUTTON, True),
    ("Second song right level", pyatspi.ROLE_SPIN_BUTTON, True),
    ("Second song waveform", pyatspi.ROLE_PANEL, False),
    ("Silence", pyatspi.ROLE_RADIO_BUTTON, False),
    ("Sine", pyatspi.ROLE_RADIO_BUTTON, False),
    ("Square", pyatspi.ROLE_RADIO_BUTTON, False),
    ("Generator mode", pyatspi.ROLE_COMBO_BOX, False),
    ("Pulse chart", pyatspi.ROLE_CHART, False),
    ("Block size, 1024 bytes times the multiplier", pyatspi.ROLE_LABEL, False),
    ("Block size multiplier", pyatspi.ROLE_SPIN_BUTTON, True),
]
# Where Tab goes from Start, all the way round: the tasks' order.
TAB_ORDER = [
    "Start, repeating run", "Once, single acquisition", "Analysis mode", "Volume", "Balance",
    "Time step, milliseconds", "Camera", "Open sound generator", "Status", "Tram sound play", "Tram sound pause",
    "Tram sound stop", "Tram sound back", "Analysis chart", "Start, repeating run",
]
# Which label names which field (label-for / labelled-by).
LABELLED = [
    ("Time step, milliseconds", "Time step in milliseconds"),
    ("Volume", "Output volume"),
    ("First song frequency, hertz", "First song frequency in hertz"),
    ("First song left level", "First song signal level, left"),
    ("Second song frequency, hertz", "Second song frequency in hertz"),
    ("Second song left level", "Second song signal level, left"),
    ("Block size multiplier", "Block size, 1024 bytes times the multiplier"),
]


class Checks:
    def __init__(self):
        self.failed = 0

    def expect(self, ok, what):
        print(("ok   " if ok else "FAIL ") + what, flush=True)
        if not ok:
            self.failed += 1
        return ok


def pump(condition=lambda: False, limit=LIMIT):
    """Dispatches AT-SPI events until the condition holds or the limit passes."""
    context = GLib.MainContext.default()
    deadline = time.monotonic() + limit
    while True:
        while context.pending():
            context.iteration(False)
        try:
            if condition():
                return True
        except Exception:  # an object went away while it was read; ask again
            pass
        if time.monotonic() >= deadline:
            return False
        time.sleep(0.05)


class EventLog:
    """Every event the program sends, in order. Listening for all of them makes
    the program send all of them: the most a screen reader can get."""

    def __init__(self):
        self.events = []
        pyatspi.Registry.registerEventListener(self._record, "object", "window", "focus")

    def _record(self, event):
        data = event.any_data if isinstance(event.any_data, str) else None
        self.events.append((event.type, event.source, event.detail1, data))

    def mark(self):
        return len(self.events)

    def since(self, mark):
        return self.events[mark:]


def name_of(node):
    try:
        return node.name or ""
    except Exception:
        return ""


def role_of(node):
    try:
        return node.getRole()
    except Exception:
        return None


def children(node):
    try:
        return [c for c in node if c is not None]
    except Exception:
        return []


def walk(node):
    yield node
    for child in children(node):
        yield from walk(child)


def find(root, name, role=None):
    for node in walk(root):
        if name_of(node) == name and (role is None or role_of(node) == role):
            return node
    return None


def showing(node):
    try:
        return node.getState().contains(pyatspi.STATE_SHOWING)
    except Exception:
        return False


def value_of(node):
    try:
        return node.queryValue().currentValue
    except Exception:
        return None


def text_of(node):
    try:
        text = node.queryText()
        return text.getText(0, text.characterCount)
    except Exception:
        return None


def focused(root):
    for node in walk(root):
        try:
            if node.getState().contains(pyatspi.STATE_FOCUSED):
                return node
        except Exception:
            pass
    return None


def press(key, *modifiers):
    mask = sum(MODIFIERS[m] for m in modifiers)
    if mask:
        pyatspi.Registry.generateKeyboardEvent(mask, None, pyatspi.KEY_LOCKMODIFIERS)
    pyatspi.Registry.generateKeyboardEvent(KEYSYMS[key], None, pyatspi.KEY_SYM)
    if mask:
        pyatspi.Registry.generateKeyboardEvent(mask, None, pyatspi.KEY_UNLOCKMODIFIERS)
    pump(limit=0.2)


def notices_since(log, mark):
    """The texts of notifications shown since the mark: what Orca speaks for a
    change the user did not focus."""
    return [name_of(source) for kind, source, detail, _ in log.since(mark)
            if kind.startswith("object:state-changed:showing") and detail == 1
            and role_of(source) == pyatspi.ROLE_NOTIFICATION]


def wait_for_notice(log, mark, pattern):
    found = []

    def heard():
        found[:] = notices_since(log, mark)
        return any(re.search(pattern, text, re.IGNORECASE) for text in found)

    ok = pump(heard)
    return ok, found


def focus_on(node):
    try:
        node.queryComponent().grabFocus()
    except Exception:
        return False
    return pump(lambda: node.getState().contains(pyatspi.STATE_FOCUSED))


def activate(window):
    """Clicks an empty corner of the window, as a user gives it the keyboard
    (the virtual display has no window manager to do so)."""
    try:
        x, y, _, _ = window.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    except Exception:
        return False
    pyatspi.Registry.generateMouseEvent(x + 12, y + 12, "b1c")
    return pump(lambda: window.getState().contains(pyatspi.STATE_ACTIVE))


def english(text):
    return not CYRILLIC.search(text)


def check_controls(checks, window, table):
    for name, role, has_value in table:
        node = find(window, name)
        if not checks.expect(node is not None, "%r is in the window" % name):
            continue
        checks.expect(role_of(node) == role, "%r has role %s (has %s)" % (name, role, role_of(node)))
        description = node.description or ""
        checks.expect(description.strip() != "", "%r has a description" % name)
        checks.expect(english(description), "%r's description is English: %r" % (name, description))
        if has_value:
            try:
                value = node.queryValue()
                checks.expect(value.minimumValue <= value.currentValue <= value.maximumValue
                              and value.minimumValue < value.maximumValue and value.minimumIncrement > 0,
                              "%r reports a value %g in %g..%g by %g" % (name, value.currentValue, value.minimumValue,
                                                                         value.maximumValue, value.minimumIncrement))
            except NotImplementedError:
                checks.expect(False, "%r reports a value" % name)
            text = text_of(node)
            checks.expect(text is None or text == text.strip(), "%r's text has no blanks around it: %r" % (name, text))
    # Whatever else the tree holds, a screen reader reads no Russian from it,
    # and its object navigation stops on nothing without a name, shown or not
    # (the inner parts of a combo box speak through it), nor on a scroll bar
    # that cannot scroll.
    nodes = 0
    for node in walk(window):
        nodes += 1
        name = name_of(node)
        if showing(node) and not english(name):
            checks.expect(False, "name %r is English" % name)
        description = node.description or ""
        if not english(description):
            checks.expect(False, "description %r of %r is English" % (description, name))
        try:
            in_part = role_of(node.parent) == pyatspi.ROLE_COMBO_BOX
        except Exception:
            continue
        if not in_part and not name.strip():
            checks.expect(False, "the %s in %r has a name" % (node.getRoleName(), name_of(node.parent)))
        if role_of(node) == pyatspi.ROLE_SCROLL_BAR:
            try:
                value = node.queryValue()
                idle = value.minimumValue >= value.maximumValue
            except Exception:
                idle = True
            if idle:
                checks.expect(False, "the scroll bar %r in %r can scroll" % (name, name_of(node.parent)))
    checks.expect(nodes > len(table), "the tree was walked: %d objects" % nodes)


def check_window(checks, app, name, table):
    """Waits for the window to show, makes it active and checks its controls."""
    holder = [None]

    def shown():
        holder[0] = find(app, name)
        return holder[0] is not None and showing(holder[0])

    if not checks.expect(pump(shown), "%r is shown" % name):
        return None
    window = holder[0]
    checks.expect(role_of(window) == pyatspi.ROLE_FRAME, "%r is a frame" % name)
    checks.expect(activate(window), "a click makes %r active" % name)
    check_controls(checks, window, table)
    check_labels(checks, window, LABELLED)
    return window


def check_labels(checks, window, pairs):
    for field_name, label_name in pairs:
        field = find(window, field_name, pyatspi.ROLE_SPIN_BUTTON)
        if field is None:
            continue
        labels = []
        for relation in field.getRelationSet():
            if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY:
                labels += [name_of(relation.getTarget(i)) for i in range(relation.getNTargets())]
        checks.expect(label_name in labels, "%r is labelled by %r (%r)" % (field_name, label_name, labels))


def start_program(program, home):
    env = dict(os.environ)
    # The user's settings stay untouched: a fresh one starts at full volume.
    env["XDG_CONFIG_HOME"] = os.path.join(home, "config")
    env["EARSIGHT_SNAPSHOT_DIR"] = os.path.join(home, "snapshots")
    os.makedirs(env["EARSIGHT_SNAPSHOT_DIR"])
    # No camera here: the program analyses its fallback frame.
    return subprocess.Popen([program, "--no-speech"], env=env, cwd=home)


def find_application(name):
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and name_of(app) == name:
            return app
    return None


def main():
    program = os.path.abspath(sys.argv[1])
    checks = Checks()
    log = EventLog()
    with tempfile.TemporaryDirectory() as home:
        process = start_program(program, home)
        try:
            run(checks, log, process, home)
        finally:
            process.terminate()
            try:
                process.wait(timeout=LIMIT)
            except subprocess.TimeoutExpired:
                process.kill()
    print("%d failed" % checks.failed if checks.failed else "all checks passed", flush=True)
    return 1 if checks.failed else 0


def run(checks, log, process, home):
    holder = []
    if not checks.expect(pump(lambda: holder.append(find_application("earsight")) or holder[-1] is not None),
                         "the program is on the accessibility bus"):
        return
    app = holder[-1]
    description = app.description or ""
    checks.expect(description.strip() != "" and not description.startswith("/") and english(description),
                  "the application describes itself: %r" % description)

    main_window = check_window(checks, app, "earsight main window", MAIN_CONTROLS)
    if main_window is None:
        return

    status = find(main_window, "Status")
    checks.expect(status is not None and "Latency" in (text_of(status) or ""),
                  "the status text is readable: %r" % (text_of(status) if status else None))
    mode = find(main_window, "Analysis mode")
    if mode is not None:
        entry = [c for c in children(mode) if role_of(c) == pyatspi.ROLE_TEXT]
        checks.expect(mode.getState().contains(pyatspi.STATE_EDITABLE), "the analysis mode is an editable combo box")
        checks.expect(len(entry) == 1 and text_of(entry[0]) == "7 birds (max&min horisontal gradient)",
                      "the analysis mode's value is the selected mode")

    check_greeting(checks, log)
    check_tab_order(checks, main_window)
    check_return(checks, log, main_window)
    check_help(checks, log, app, main_window)
    check_keys(checks, log, main_window)
    check_balance(checks, main_window)
    check_camera_menu(checks, log, app, main_window)
    check_bird_run(checks, log, main_window)
    check_snapshot(checks, log, main_window, home)
    check_generator(checks, log, app, main_window)
    checks.expect(process.poll() is None, "the program is still running")


def check_greeting(checks, log):
    ok, heard = wait_for_notice(log, 0, r"^earsight\. Mode 4, 7 birds .*\. F1 says the keys\.$")
    checks.expect(ok, "the start names the program, the mode and the help key: %r" % heard)


def check_tab_order(checks, window):
    start = find(window, TAB_ORDER[0], pyatspi.ROLE_PUSH_BUTTON)
    if not checks.expect(start is not None and focus_on(start), "Start takes the focus"):
        return
    visited = [TAB_ORDER[0]]
    for expected in TAB_ORDER[1:]:
        press("Tab")
        now = []
        pump(lambda: now.append(focused(window)) or name_of(now[-1]) == expected)
        visited.append(name_of(now[-1]) if now else None)
    checks.expect(visited == TAB_ORDER, "Tab follows the tasks: %r" % visited)


def check_return(checks, log, window):
    start = find(window, "Start, repeating run", pyatspi.ROLE_PUSH_BUTTON)
    if not checks.expect(start is not None and focus_on(start), "Start takes the focus for Return"):
        return
    mark = log.mark()
    press("Return")
    ok, heard = wait_for_notice(log, mark, r"\bstarted\b")
    checks.expect(ok, "Return on Start starts the run: %r" % heard)
    stop = []
    checks.expect(pump(lambda: stop.append(focused(window)) or name_of(stop[-1]) == "Stop, repeating run"),
                  "the focused button is now Stop")
    mark = log.mark()
    press("Return")
    ok, heard = wait_for_notice(log, mark, r"\bstopped\b")
    checks.expect(ok, "Return on Stop stops the run: %r" % heard)


def check_help(checks, log, app, window):
    volume = find(window, "Volume", pyatspi.ROLE_SPIN_BUTTON)
    if not checks.expect(volume is not None and focus_on(volume), "the volume takes the focus for F1"):
        return
    mark = log.mark()
    press("F1")
    ok, heard = wait_for_notice(log, mark, r"^Volume\. Up and Down .*Alt\+Up, volume up\..*F6, start or stop the "
                                           r"repeating run\..*F1 again shows all keys\.$")
    checks.expect(ok, "F1 on the volume says its keys, then the window's, then the way to all: %r" % heard)
    press("F1")
    holder = [None]

    def listed():
        holder[0] = find(app, "earsight keys")
        return holder[0] is not None and showing(holder[0])

    if not checks.expect(pump(listed), "F1 again shows the list of keys"):
        return
    text = find(holder[0], "List of keys")
    checks.expect(text is not None and pump(lambda: text.getState().contains(pyatspi.STATE_FOCUSED)),
                  "the list has the keyboard")
    content = text_of(text) or "" if text is not None else ""
    checks.expect("F5: single acquisition" in content and "Ctrl+P: play or stop the sound generator" in content,
                  "the list names the keys of both windows")
    checks.expect(text is not None and text.getState().contains(pyatspi.STATE_READ_ONLY) if text else False,
                  "the list is a read-only text")
    press("Escape")
    checks.expect(pump(lambda: not showing(holder[0])), "Escape closes the list of keys")
    checks.expect(pump(lambda: volume.getState().contains(pyatspi.STATE_FOCUSED)), "the focus is back on the volume")


def check_snapshot(checks, log, window, home):
    focus_on(find(window, "Open sound generator"))
    mark = log.mark()
    press("F5")
    folder = os.path.join(home, "snapshots")
    ok, heard = wait_for_notice(log, mark, r"^Snapshot saved as .+\.bmp, in the folder %s\.$" % re.escape(folder))
    checks.expect(ok, "F5 says where its snapshot went: %r" % heard)
    status = find(window, "Status")
    checks.expect(pump(lambda: "Snapshot: " in (text_of(status) or "")) if status else False,
                  "the status line shows the snapshot: %r" % (text_of(status) if status else None))


def check_keys(checks, log, window):
    # The keys act on the whole window, wherever the focus is.
    elsewhere = find(window, "Open sound generator")
    checks.expect(elsewhere is not None and focus_on(elsewhere), "the generator's button takes the focus")

    mark = log.mark()
    press("F6")
    ok, heard = wait_for_notice(log, mark, r"\bstarted\b")
    checks.expect(ok, "F6 is announced: %r" % heard)
    button = find(window, "Stop, repeating run", pyatspi.ROLE_PUSH_BUTTON)
    checks.expect(button is not None and any(kind.startswith("object:property-change:accessible-name") and source == button
                                             for kind, source, _, _ in log.since(mark)),
                  "the run's button is renamed to Stop")
    mark = log.mark()
    press("F6")
    ok, heard = wait_for_notice(log, mark, r"\bstopped\b")
    checks.expect(ok, "F6 again is announced: %r" % heard)
    checks.expect(pump(lambda: find(window, "Start, repeating run") is not None), "the run's button is Start again")

    status = find(window, "Status")
    mark = log.mark()
    press("m", "ctrl")
    ok, heard = wait_for_notice(log, mark, r"\bmuted\b")
    checks.expect(ok, "Ctrl+M is announced: %r" % heard)
    checks.expect(pump(lambda: "muted" in (text_of(status) or "").lower()), "the status line shows the mute")
    checks.expect(pump(lambda: any(kind.startswith("object:text-changed") and source == status
                                   for kind, source, _, _ in log.since(mark))),
                  "the status line's change is sent as a text change")
    mark = log.mark()
    press("m", "ctrl")
    ok, heard = wait_for_notice(log, mark, r"sound on")
    checks.expect(ok, "Ctrl+M again is announced: %r" % heard)

    volume = find(window, "Volume", pyatspi.ROLE_SPIN_BUTTON)
    mark = log.mark()
    press("Up", "alt")
    ok, heard = wait_for_notice(log, mark, r"volume at maximum")
    checks.expect(ok, "Alt+Up at the top is announced: %r" % heard)
    mark = log.mark()
    press("Down", "alt")
    ok, heard = wait_for_notice(log, mark, r"volume 97 percent")
    checks.expect(ok, "Alt+Down is announced: %r" % heard)
    checks.expect(value_of(volume) == 63535, "the volume went down a step")
    checks.expect(any("value" in kind and source == volume for kind, source, _, _ in log.since(mark)),
                  "the volume field sends its new value")
    press("Up", "alt")

    mode = find(window, "Analysis mode")
    mark = log.mark()
    press("Page_Down", "ctrl")
    ok, heard = wait_for_notice(log, mark, r"mode 1, Trams \(2 halves of brightness\)")
    checks.expect(ok, "Ctrl+PgDown is announced: %r" % heard)
    entry = [c for c in children(mode) if role_of(c) == pyatspi.ROLE_TEXT]
    checks.expect(pump(lambda: text_of(entry[0]) == "Trams (2 halves of brightness)") if entry else False,
                  "the mode's value follows")
    checks.expect(name_of(mode) == "Analysis mode", "the mode list keeps its name: %r" % name_of(mode))
    mark = log.mark()
    press("e", "ctrl")
    ok, heard = wait_for_notice(log, mark, r"tram|no .* cue")
    checks.expect(ok, "Ctrl+E is announced: %r" % heard)
    mark = log.mark()
    press("l", "ctrl")
    ok, heard = wait_for_notice(log, mark, r"latency")
    checks.expect(ok, "Ctrl+L is announced: %r" % heard)
    press("Page_Up", "ctrl")
    checks.expect(pump(lambda: text_of(entry[0]) == "7 birds (max&min horisontal gradient)") if entry else False,
                  "Ctrl+PgUp goes back to the bird mode")


def check_balance(checks, window):
    balance = find(window, "Balance", pyatspi.ROLE_SCROLL_BAR)
    if not checks.expect(balance is not None and focus_on(balance), "the balance bar takes the focus"):
        return
    start = value_of(balance)
    steps = [("Right", (), 1), ("Page_Up", (), 1), ("Left", (), -1), ("Page_Down", (), -1), ("Right", ("alt",), 10),
             ("Left", ("alt",), -10)]
    for key, modifiers, direction in steps:
        before = value_of(balance)
        press(key, *modifiers)
        moved = pump(lambda: value_of(balance) != before)
        after = value_of(balance)
        checks.expect(moved and (after - before) * direction > 0,
                      "%s moves the balance %s (%s -> %s)" % ("+".join(modifiers + (key,)),
                                                              "right" if direction > 0 else "left", before, after))
    checks.expect(value_of(balance) == start, "the balance is back where it was")


def tab_to(node, presses=40):
    """Tabs along the window's order until the node has the focus."""
    for _ in range(presses):
        if node.getState().contains(pyatspi.STATE_FOCUSED):
            return True
        press("Tab")
    return pump(lambda: node.getState().contains(pyatspi.STATE_FOCUSED))


def check_camera_menu(checks, log, app, window):
    camera = find(window, "Camera", pyatspi.ROLE_PUSH_BUTTON)
    if not checks.expect(camera is not None and tab_to(camera), "Tab reaches the camera button"):
        return
    mark = log.mark()
    press("space")
    items = []

    def menu_read():
        items[:] = [name_of(source) for kind, source, detail, _ in log.since(mark)
                    if kind.startswith("object:state-changed:focused") and detail == 1
                    and role_of(source) in (pyatspi.ROLE_MENU_ITEM, pyatspi.ROLE_CHECK_MENU_ITEM)]
        return any(items)

    checks.expect(pump(menu_read), "the camera menu opens with a focused item: %r" % items)
    pump(limit=1)
    activated = [name_of(source) for kind, source, _, _ in log.since(mark) if kind.startswith("window:")]
    checks.expect(not activated, "the opened menu makes no window be read out: %r" % activated)
    if items and items[-1] == "No camera found":
        mark = log.mark()
        press("Return")
        ok, heard = wait_for_notice(log, mark, r"^No camera found\. Connect a camera and open the camera menu again\.$")
        checks.expect(ok, "Return on 'No camera found' says what to do: %r" % heard)
        checks.expect(pump(lambda: camera.getState().contains(pyatspi.STATE_FOCUSED)), "the camera button has the focus back")
        press("space")
        checks.expect(pump(menu_read), "the camera menu opens again")
    press("Escape")
    checks.expect(pump(lambda: camera.getState().contains(pyatspi.STATE_FOCUSED)), "Esc closes the camera menu")


def check_bird_run(checks, log, window):
    focus_on(find(window, "Open sound generator"))
    mark = log.mark()
    press("F6")
    pump(lambda: False, limit=10)
    press("F6")
    checks.expect(pump(lambda: find(window, "Start, repeating run") is not None), "the bird run stopped")
    pump(lambda: False, limit=2)
    events = log.since(mark)
    kinds = {}
    for kind, _, _, _ in events:
        kinds[kind] = kinds.get(kind, 0) + 1
    checks.expect(len(events) < 200, "a 10 s bird run sends %d events (fewer than 200): %r" % (len(events), kinds))


def check_generator(checks, log, app, main_window):
    press("g", "ctrl")
    generator = check_window(checks, app, "Sound generator", GENERATOR_CONTROLS)
    if generator is None:
        return

    # Tab lands on the checked waveform; the arrows choose another one.
    left_level = find(generator, "First song left level")
    if checks.expect(left_level is not None and focus_on(left_level), "the first song's left level takes the focus"):
        press("Tab")
        now = []
        checks.expect(pump(lambda: now.append(focused(generator)) or name_of(now[-1]) == "Square"),
                      "Tab lands on the checked waveform (%r)" % (name_of(now[-1]) if now else None))
        press("Up")
        sine = []

        def sine_chosen():
            sine[:] = [focused(generator)]
            return name_of(sine[0]) == "Sine" and sine[0].getState().contains(pyatspi.STATE_CHECKED)

        checks.expect(pump(sine_chosen), "Up chooses the sine")
        press("Down")

    mode = find(generator, "Generator mode")
    if checks.expect(mode is not None and focus_on(mode), "the generator mode takes the focus"):
        press("Down")
        entry = [c for c in children(mode) if role_of(c) == pyatspi.ROLE_TEXT]
        checks.expect(pump(lambda: text_of(entry[0]) == "Continuous") if entry else False,
                      "Down chooses continuous play")
    play = find(generator, "Play, sound generator")
    if checks.expect(play is not None and focus_on(play), "the play button takes the focus"):
        mark = log.mark()
        press("p", "ctrl")
        checks.expect(pump(lambda: name_of(play) == "Stop, sound generator"), "Ctrl+P renames Play to Stop")
        checks.expect(any(kind.startswith("object:property-change:accessible-name") and source == play
                          for kind, source, _, _ in log.since(mark)), "the rename is sent")
        ok, heard = wait_for_notice(log, mark, r"generator playing")
        checks.expect(ok, "Ctrl+P is announced: %r" % heard)
        # Orca 43 cannot speak a Qt rename (Qt sends no name with it): the
        # button's own key is announced too.
        mark = log.mark()
        press("space")
        checks.expect(pump(lambda: name_of(play) == "Play, sound generator"), "Space on Stop renames it back to Play")
        ok, heard = wait_for_notice(log, mark, r"generator stopped")
        checks.expect(ok, "Space on Stop is announced: %r" % heard)
    press("Escape")
    checks.expect(pump(lambda: not showing(generator)), "Esc closes the generator window")


if __name__ == "__main__":
    sys.exit(main())
