"""What a screen reader does with a program, through pyatspi on the
accessibility bus: find its windows and controls by role and name, press
them, read their text and value, hear their change events. Every call on the
bus and every wait is bounded, and the program is started and ended by its
process id.
"""

import os
import signal
import subprocess
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

import pyatspi  # noqa: E402

# An ordinary call on the bus (a name, a state, a child). libatspi's own
# limit is 0.8 s, and 15 s in a program's first seconds; one limit for both
# keeps the waits predictable on a loaded machine.
CALL_MS = 5000
# A press must answer at once and do its work afterwards, as Qt's own
# buttons do (1 to 3 ms); one that opens a window inside the call answers
# only once that window is closed, which this limit turns into a failure.
PRESS_MS = 2000
# Until the program is on the bus with its main window.
START_SECONDS = 30
# Until a window opens or closes, a text shows, the program ends.
CHANGE_SECONDS = 10
# How long something that must not happen is watched for.
QUIET_SECONDS = 1.0
# Deep enough for every window's tree; a bound on a tree gone wrong.
MAX_NODES = 3000

PRESS_NAMES = ("Press", "press", "click")


class Problem(Exception):
    """Something the screen reader user would meet; ends the scenario."""


def role_name(role):
    """As screen readers say it: "push button", "frame"."""
    return Atspi.role_get_name(role) if role is not None else "unknown role"


def bus_error(error):
    """The first sentence of an error from the bus: "Did not receive a
    reply", "Timeout was reached"."""
    message = getattr(error, "message", None) or str(error)
    return message.split(". ")[0].rstrip(".")


def safe(call, default=None):
    """The value of a call on the bus, or `default` when it fails (the
    object went away with its window, the program ended, no answer)."""
    try:
        return call()
    except Problem:
        raise
    except Exception:  # GLib.GError from the bus, or a stale object
        return default


def set_call_limit(milliseconds):
    pyatspi.setTimeout(milliseconds, milliseconds)


def pump(seconds=0.0):
    """Lets libatspi deliver the events that have come, for `seconds`."""
    context = GLib.MainContext.default()
    deadline = time.monotonic() + seconds
    while True:
        while context.iteration(False):
            pass
        if time.monotonic() >= deadline:
            return
        time.sleep(0.01)


def wait_for(condition, seconds=CHANGE_SECONDS, step=0.05):
    """Polls `condition` until it gives a true value or `seconds` pass;
    returns its last value."""
    deadline = time.monotonic() + seconds
    while True:
        value = safe(condition)
        if value or time.monotonic() >= deadline:
            return value
        pump(step)


def states(accessible):
    state_set = safe(accessible.getState)
    if state_set is None:
        return set()
    return set(state_set.getStates())


def showing(accessible):
    return pyatspi.STATE_SHOWING in states(accessible)


def children(accessible):
    count = safe(lambda: accessible.childCount, 0) or 0
    found = []
    for index in range(count):
        child = safe(lambda: accessible.getChildAtIndex(index))
        if child is not None:
            found.append(child)
    return found


def find(root, role, name):
    """The first descendant of `root`, breadth first, with this role (any
    role for None) and name; hidden ones too (a menu's items are hidden
    until it opens)."""
    queue = children(root)
    seen = 0
    while queue and seen < MAX_NODES:
        node = queue.pop(0)
        seen += 1
        if safe(lambda: node.name) == name and (role is None or safe(node.getRole) == role):
            return node
        queue.extend(children(node))
    return None


def find_path(root, path):
    """A control given as a path of (role, name) steps, each found under the
    one before: (menu item "Fichier", menu item "Quitter")."""
    node = root
    for role, name in path:
        node = find(node, role, name)
        if node is None:
            return None
    return node


def describe_path(path):
    return " > ".join(f"{name}" for _, name in path)


def action_names(accessible):
    action = safe(accessible.queryAction)
    if action is None:
        return []
    count = safe(lambda: action.nActions, 0) or 0
    return [safe(lambda: action.getName(i), "") for i in range(count)]


def press(accessible):
    """Presses the control through its Press action, as a screen reader's
    activate command does. Returns None when the call answered within
    PRESS_MS, else what went wrong."""
    names = action_names(accessible)
    index = next((i for i, name in enumerate(names) if name in PRESS_NAMES), None)
    if index is None:
        return f"no Press action (actions: {names})"
    action = accessible.queryAction()
    set_call_limit(PRESS_MS)
    started = time.monotonic()
    try:
        action.doAction(index)
    except Exception as error:
        return f"the press did not answer within {PRESS_MS} ms ({bus_error(error)})"
    finally:
        set_call_limit(CALL_MS)
    elapsed = (time.monotonic() - started) * 1000
    if elapsed > PRESS_MS:
        return f"the press answered after {elapsed:.0f} ms"
    return None


def text_of(accessible):
    """The text a screen reader reads from the control's Text interface;
    None without one."""
    try:
        text = accessible.queryText()
    except NotImplementedError:
        return None
    return text.getText(0, -1)


def value_of(accessible):
    """The number of the control's Value interface; None without one."""
    try:
        value = accessible.queryValue()
    except NotImplementedError:
        return None
    return value.currentValue


class EventLog:
    """The change events a screen reader speaks from, as they come."""

    TYPES = (
        "object:text-changed",
        "object:value-changed",
        "object:property-change:accessible-value",
    )

    def __init__(self):
        self.events = []
        pyatspi.Registry.registerEventListener(self._heard, *self.TYPES)

    def _heard(self, event):
        self.events.append((str(event.type), event.source))

    def mark(self):
        pump()
        return len(self.events)

    def heard_from(self, accessible, since):
        """The types of the events from `accessible` since `mark()`."""
        pump()
        return [kind for kind, source in self.events[since:] if same_object(source, accessible)]


def same_object(first, second):
    """Whether two objects are one: the same object path in the same
    program."""
    if first is None or second is None:
        return False
    path = safe(lambda: first.path)
    process = safe(first.get_process_id)
    return (path is not None and process is not None and path == safe(lambda: second.path) and
            process == safe(second.get_process_id))


class Program:
    """The program under test, started with accessibility on, found on the
    bus by its process id, and ended by that id."""

    def __init__(self, path, logdir, environment=None):
        self.path = path
        self.logdir = logdir
        self.environment = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", **(environment or {}))
        self.process = None
        self.application = None
        self.starts = 0
        self.log_path = None
        # Bad ends found when the program was started again, which the
        # scenario running then reports.
        self.incidents = []

    def start(self):
        self.stop()
        self.starts += 1
        self.log_path = os.path.join(self.logdir, f"program-{self.starts}.log")
        with open(self.log_path, "wb") as log:
            self.process = subprocess.Popen([self.path], stdin=subprocess.DEVNULL, stdout=log,
                                            stderr=subprocess.STDOUT, env=self.environment,
                                            cwd=self.logdir)
        self.application = wait_for(self._find_application, START_SECONDS)
        if self.application is None:
            raise Problem(f"the program (pid {self.process.pid}) did not appear on the accessibility bus "
                          f"within {START_SECONDS} s" + self.log_tail())
        # Every property asked afresh: a cached child list or state could
        # hide a window that opened or closed.
        safe(lambda: self.application.set_cache_mask(Atspi.Cache.NONE))
        if wait_for(lambda: self.window("Tapirel XP"), START_SECONDS) is None:
            raise Problem(f"the main window did not show within {START_SECONDS} s" + self.log_tail())

    def _find_application(self):
        if self.process.poll() is not None:
            raise Problem(f"the program ended at start, status {self.process.returncode}" + self.log_tail())
        desktop = pyatspi.Registry.getDesktop(0)
        for application in children(desktop):
            if safe(application.get_process_id) == self.process.pid:
                return application
        return None

    def running(self):
        return self.process is not None and self.process.poll() is None

    def exit_status(self, seconds=CHANGE_SECONDS):
        """The status the program ended with, or None if it runs on."""
        try:
            return self.process.wait(timeout=seconds)
        except subprocess.TimeoutExpired:
            return None

    def ended_badly(self):
        """Why the program ended, if it ended by a signal or a failure status
        rather than by the user's "Quitter" (status 0) or by stop()."""
        status = self.process.poll() if self.process is not None else None
        if status is None or status == 0:
            return None
        how = f"signal {signal.Signals(-status).name}" if status < 0 else f"status {status}"
        return f"the program (pid {self.process.pid}) ended by {how}" + self.log_tail()

    def stop(self, note=True):
        """Ends the program by its id; with `note`, a bad end found here is
        kept in `incidents`."""
        if self.process is None:
            return
        ended = self.ended_badly()
        if ended and note:
            self.incidents.append(ended + " (found on starting it again)")
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait(timeout=10)
        self.process = None
        self.application = None

    def windows(self):
        """The program's windows on screen, as (role, name) pairs."""
        if not self.running() or self.application is None:
            return []
        return [(safe(w.getRole), safe(lambda: w.name)) for w in children(self.application) if showing(w)]

    def window(self, name):
        """The window on screen with this title, or None."""
        if not self.running() or self.application is None:
            return None
        for window in children(self.application):
            if safe(lambda: window.name) == name and showing(window):
                return window
        return None

    def log_tail(self, lines=15):
        try:
            with open(self.log_path, encoding="utf-8", errors="replace") as log:
                tail = log.read().splitlines()[-lines:]
        except OSError:
            return ""
        return "".join(f"\n      program: {line}" for line in tail)
