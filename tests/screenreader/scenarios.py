"""Tapirel XP used as a blind user uses it: through the accessibility bus
only, with the calls a screen reader makes (pyatspi). Each scenario prints
one line, PASS or FAIL with what went wrong; the test stage counts them.

    /usr/bin/python3 scenarios.py x11|wayland PROGRAM OUTDIR

The date window's "Date" button, which would set the system clock, is never
pressed.
"""

import datetime
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import traceback
from dataclasses import dataclass

import pyatspi

from screenreader import (CALL_MS, CHANGE_SECONDS, PRESS_MS, PRESS_NAMES, QUIET_SECONDS, EventLog, Problem, Program,
                          action_names, describe_path, find, find_path, press, pump, role_name, safe, set_call_limit,
                          text_of, value_of, wait_for)

BUTTON = pyatspi.ROLE_PUSH_BUTTON
MENU_ITEM = pyatspi.ROLE_MENU_ITEM
FRAME = pyatspi.ROLE_FRAME
DIALOG = pyatspi.ROLE_DIALOG

MAIN = "Tapirel XP"
ABOUT = "À propos de Tapirel XP"
PICTURES = ("Calculatrice", "Date et Heure", "Utilitaire de Windows XP")


@dataclass(frozen=True)
class Opening:
    """A window and how a user opens and closes it."""
    window: str  # its title
    owner: str  # the window holding the control that opens it
    control: tuple  # that control, as a path of (role, name)
    close: str  # the window's own button that closes it


def button(name):
    return (BUTTON, name)


def menu_item(name):
    return (MENU_ITEM, name)


CALCULATOR = Opening("Calculatrice", MAIN, (button("Calculatrice"),), "Quitter")
DATE = Opening("Date et Heure", MAIN, (button("Date et Heure"),), "Quitter")
TOOLS = Opening("Utilitaire de Windows XP", MAIN, (button("Utilitaire de Windows XP"),), "Quitter")
ABOUT_FROM_MAIN = Opening(ABOUT, MAIN, (menu_item("Aide"), menu_item("A Propos de")), "OK")


def about_from(owner):
    return Opening(ABOUT, owner.window, (menu_item("A Propos de"),), "OK")


# What a user can press on the main window.
MAIN_CONTROLS = tuple((MAIN, (button(name),)) for name in PICTURES) + (
    (MAIN, (button("Quitter"),)),
    (MAIN, (menu_item("Fichier"), menu_item("Quitter"))),
    (MAIN, (menu_item("Aide"), menu_item("A Propos de"))),
)


class Desk:
    """The program brought to a known state: the main window alone, or a
    chain of windows opened over it the way a user opens them."""

    def __init__(self, kind, program, events, outdir):
        self.kind = kind
        self.program = program
        self.events = events
        self.outdir = outdir

    def titles(self):
        return [name for _, name in self.program.windows()]

    def fresh(self):
        """The main window alone, the program started again if it ended or
        a window was left open."""
        if not self.program.running() or self.titles() != [MAIN]:
            self.program.start()
        return self.program.window(MAIN)

    def window(self, title):
        window = self.program.window(title)
        if window is None:
            raise Problem(f'the window "{title}" is not on screen (windows: {self.titles()})')
        return window

    def control(self, title, path):
        control = find_path(self.window(title), path)
        if control is None:
            raise Problem(f'no control "{describe_path(path)}" in "{title}"')
        return control

    def open(self, opening, problems=None):
        """Opens the window by its control. A press that misbehaves but
        opens the window anyway goes to `problems`; None when the scenario
        is about something else (the scenarios "... opens ... and closes"
        report it)."""
        before = self.titles()
        trouble = press(self.control(opening.owner, opening.control))
        if trouble and problems is not None:
            problems.append(f'"{describe_path(opening.control)}": {trouble}')
        if wait_for(lambda: self.program.window(opening.window)) is None:
            raise Problem(f'"{describe_path(opening.control)}" did not open "{opening.window}" within '
                          f"{CHANGE_SECONDS} s (windows before: {before}, after: {self.titles()})")
        return self.program.window(opening.window)

    def open_chain(self, chain, problems=None):
        """Opens the chain unless it is what is on screen already."""
        wanted = [MAIN] + [opening.window for opening in chain]
        if self.program.running() and self.titles() == wanted:
            return
        self.fresh()
        for opening in chain:
            self.open(opening, problems)

    def close(self, opening, problems):
        trouble = press(self.control(opening.window, (button(opening.close),)))
        if trouble:
            problems.append(f'"{opening.close}" of "{opening.window}": {trouble}')
        if not wait_for(lambda: self.program.window(opening.window) is None):
            raise Problem(f'"{opening.close}" did not close "{opening.window}" within {CHANGE_SECONDS} s')
        if not self.program.running():
            raise Problem(f'"{opening.close}" of "{opening.window}" ended the program')

    def screenshot(self, name):
        """The screen as the compositor shows it, into wayland-NAME.png: the
        title bars there are Qt's own."""
        if self.kind != "wayland":
            return
        pump(0.5)  # the last change painted
        scratch = tempfile.mkdtemp(dir=self.outdir)
        try:
            subprocess.run(["weston-screenshooter"], cwd=scratch, timeout=10, check=True,
                           stdout=subprocess.DEVNULL, stderr=subprocess.STDOUT)
            taken = [f for f in os.listdir(scratch) if f.endswith(".png")]
            if len(taken) == 1:
                shutil.move(os.path.join(scratch, taken[0]), os.path.join(self.outdir, f"wayland-{name}.png"))
        except (subprocess.SubprocessError, OSError) as error:
            print(f"    (no screenshot {name}: {error})")
        finally:
            shutil.rmtree(scratch, ignore_errors=True)


def readout_shows(readout):
    """What the readout shows, for following the calculation: through its
    Text interface, else through its description, which holds the same."""
    text = safe(lambda: text_of(readout))
    return text if text is not None else safe(lambda: readout.description)


# The scenarios. Each takes the desk and a list to which it adds what it
# finds wrong, and raises Problem when it cannot go on.

def application_and_main_window(desk, problems):
    desk.fresh()
    application = desk.program.application
    if safe(lambda: application.name) != MAIN:
        problems.append(f'the application is named "{safe(lambda: application.name)}", not "{MAIN}"')
    windows = desk.program.windows()
    if [name for _, name in windows] != [MAIN]:
        problems.append(f"at start the windows on screen are {windows}, not the main window alone")
    role = safe(desk.window(MAIN).getRole)
    if role != FRAME:
        problems.append(f'the main window is a "{role_name(role)}", not a frame')
    desk.screenshot("main")


def main_window_controls(desk, problems):
    main = desk.fresh()
    for path in [path for _, path in MAIN_CONTROLS]:
        control = find_path(main, path)
        if control is None:
            named = find(main, None, path[-1][1])
            problems.append(f'no {role_name(path[-1][0])} "{describe_path(path)}"' +
                            (f' (there is a "{role_name(named.getRole())}" of that name)' if named else ""))
            continue
        if not set(action_names(control)) & set(PRESS_NAMES):
            problems.append(f'"{describe_path(path)}" has no Press action (actions: {action_names(control)})')


def opens_and_closes(chain):
    """Each window of the chain opens by its control, as a modal dialog,
    and closes by its own button, the windows under it staying open."""

    def scenario(desk, problems):
        desk.fresh()
        for opening in chain:
            window = desk.open(opening, problems)
            role = safe(window.getRole)
            if role != DIALOG:
                problems.append(f'"{opening.window}" is a "{role_name(role)}", not a dialog')
            if pyatspi.STATE_MODAL not in set(window.getState().getStates()):
                problems.append(f'"{opening.window}" does not carry the modal state')
        for depth in range(len(chain) - 1, -1, -1):
            desk.close(chain[depth], problems)
            under = [MAIN] + [opening.window for opening in chain[:depth]]
            if desk.titles() != under:
                problems.append(f'after "{chain[depth].close}" of "{chain[depth].window}" the windows are '
                                f"{desk.titles()}, not {under}")

    return scenario


def presses_do_nothing(chain, controls):
    """With the chain open, a press on a control of a window under the top
    one does nothing: no window opens or closes, the program runs on, the
    calculator's readout stays."""

    def scenario(desk, problems):
        for owner, path in controls:
            desk.open_chain(chain)
            before = desk.titles()
            readout = None
            if CALCULATOR.window in before:
                readout = find(desk.window(CALCULATOR.window), None, "Affichage")
            shown = readout_shows(readout) if readout else None
            what = f'"{describe_path(path)}" of "{owner}"'
            trouble = press(desk.control(owner, path))
            if trouble:
                problems.append(f"{what}: {trouble}")
            deadline = time.monotonic() + QUIET_SECONDS
            while time.monotonic() < deadline:
                after = desk.titles()
                if after != before:
                    # The windows go as the program ends: say which it was.
                    if not after and desk.program.exit_status(QUIET_SECONDS) is not None:
                        problems.append(f"{what} ended the program (status {desk.program.process.returncode})")
                    else:
                        problems.append(f"{what} changed the windows from {before} to {after}")
                    break
                if readout is not None and readout_shows(readout) != shown:
                    problems.append(f'{what} changed the readout from "{shown}" to "{readout_shows(readout)}"')
                    break
                pump(0.05)

    return scenario


def readout_problems(readout, shown):
    """What keeps a screen reader from reading `shown` off the readout."""
    found = []
    text = safe(lambda: text_of(readout), "")
    if text is None:
        found.append(f'the readout "Affichage" has no Text interface (its description reads '
                     f'"{safe(lambda: readout.description)}")')
    elif text != shown:
        found.append(f'the readout reads "{text}" through Text, not "{shown}"')
    return found


def calculator_adds(desk, problems):
    """1 2 + 3 = read back as 15, each change heard as it happens."""
    desk.fresh()
    calculator = desk.open(CALCULATOR)
    readout = find(calculator, None, "Affichage")
    if readout is None:
        raise Problem('no readout named "Affichage" in the calculator')
    # The readout as the window shows it: a number being typed ends in the
    # decimal comma, a result does not.
    keys = (("1", "1,"), ("2", "12,"), ("Plus", "12,"), ("3", "3,"), ("Égal", "15"))
    unheard = []
    for key, shown in keys:
        before = readout_shows(readout)
        mark = desk.events.mark()
        key_control = find(calculator, BUTTON, key)
        if key_control is None:
            raise Problem(f'no key "{key}" in the calculator')
        trouble = press(key_control)
        if trouble:
            problems.append(f'key "{key}": {trouble}')
        if wait_for(lambda: readout_shows(readout) == shown) is not True:
            raise Problem(f'after key "{key}" the readout shows "{readout_shows(readout)}", not "{shown}"')
        if shown != before and not wait_for(lambda: desk.events.heard_from(readout, mark), CHANGE_SECONDS / 2):
            unheard.append(f'"{before}" to "{shown}"')
    if unheard:
        problems.append("no text or value change event from the readout for " + ", ".join(unheard))
    problems.extend(readout_problems(readout, "15"))
    value = safe(lambda: value_of(readout), "unreadable")
    if value is None:
        problems.append("the readout has no Value interface")
    elif value != 15:
        problems.append(f"the readout's Value is {value}, not 15")
    desk.screenshot("calculator")
    desk.close(CALCULATOR, problems)


def date_window_shows(button_name, label_name, check):
    """A press on the button makes the label show what the clock says:
    `check` gets the label's text and the clock read before the press and
    once the text shows."""

    def scenario(desk, problems):
        desk.fresh()
        window = desk.open(DATE)
        label = find(window, None, label_name)
        control = find(window, BUTTON, button_name)
        if label is None or control is None:
            raise Problem(f'no "{label_name}" or no button "{button_name}" in the date window')
        mark = desk.events.mark()
        before = datetime.datetime.now()
        trouble = press(control)
        if trouble:
            problems.append(f'"{button_name}": {trouble}')
        text = wait_for(lambda: text_of(label))
        after = datetime.datetime.now()
        if text is None or text == "":
            problems.append(f'"{label_name}" has no Text interface, or it stays empty (its name reads '
                            f'"{safe(lambda: label.name)}", its description "{safe(lambda: label.description)}")')
        else:
            trouble = check(text, before, after)
            if trouble:
                problems.append(f'"{label_name}" reads "{text}": {trouble}')
            if not wait_for(lambda: desk.events.heard_from(label, mark), CHANGE_SECONDS / 2):
                problems.append(f'no text change event from "{label_name}"')
        if safe(lambda: label.name) != label_name:
            problems.append(f'"{label_name}" is now named "{safe(lambda: label.name)}"')
        desk.close(DATE, problems)

    return scenario


def date_check(text, before, after):
    # The window writes month first, whatever the locale: 09-28-2003.
    wanted = {before.strftime("%m-%d-%Y"), after.strftime("%m-%d-%Y")}
    return None if text in wanted else f"not today's date, {' or '.join(sorted(wanted))}"


def time_check(text, before, after):
    try:
        shown = datetime.datetime.strptime(text, "%H:%M:%S").time()
    except ValueError:
        return "not a time written HH:MM:SS"
    seconds = shown.hour * 3600 + shown.minute * 60 + shown.second
    start = before.hour * 3600 + before.minute * 60 + before.second
    elapsed = int((after - before).total_seconds()) + 2
    if (seconds - start) % 86400 > elapsed:
        return f"not the time of the press, between {before:%H:%M:%S} and {after:%H:%M:%S}"
    return None


def xprop(*arguments):
    return subprocess.run(["xprop", *arguments], capture_output=True, text=True, timeout=10, check=True).stdout


def x11_window(title):
    """The id of the managed window of this title, or None."""
    clients = xprop("-root", "_NET_CLIENT_LIST").split("#", 1)[-1]
    for window in [w.strip() for w in clients.split(",") if w.strip().startswith("0x")]:
        if xprop("-id", window, "_NET_WM_NAME").split(" = ", 1)[-1].strip() == f'"{title}"':
            return window
    return None


# Motif's window manager hints, which every X11 window manager reads: the
# functions a window allows and the decorations it wants. With the "all"
# bit set, the bits listed are the ones taken away.
MWM_FLAG_FUNCTIONS, MWM_FLAG_DECORATIONS = 1, 2
MWM_FUNCTIONS = {"resizing": 2, "minimise": 8, "maximise": 16, "close": 32}
MWM_DECORATIONS = {"minimise": 32, "maximise": 64}


def x11_asked_boxes(window):
    """The boxes the window asks the window manager for: minimise and
    maximise where both the function and its decoration are allowed, close
    where its function is, and resizing where the function is allowed and
    the size is not fixed."""
    fields = [int(f, 16) for f in xprop("-id", window, "_MOTIF_WM_HINTS").split(" = ", 1)[-1].split(",")
              if f.strip().startswith("0x")]
    flags, functions, decorations = (fields + [0, 0, 0])[:3]

    def allowed(bits, value, bit):
        return not bits or (bool(value & bit) != bool(value & 1))

    asked = set()
    for box, bit in MWM_FUNCTIONS.items():
        if allowed(flags & MWM_FLAG_FUNCTIONS, functions, bit) and (
                box not in MWM_DECORATIONS or
                allowed(flags & MWM_FLAG_DECORATIONS, decorations, MWM_DECORATIONS[box])):
            asked.add(box)
    sizes = xprop("-id", window, "WM_NORMAL_HINTS")
    minimum = re.search(r"minimum size: (\d+) by (\d+)", sizes)
    maximum = re.search(r"maximum size: (\d+) by (\d+)", sizes)
    if minimum and maximum and minimum.groups() == maximum.groups():
        asked.discard("resizing")
    return asked


# What the window manager lets the user do (_NET_WM_ALLOWED_ACTIONS).
WM_ACTIONS = {"maximise": ("_NET_WM_ACTION_MAXIMIZE_HORZ", "_NET_WM_ACTION_MAXIMIZE_VERT"),
              "close": ("_NET_WM_ACTION_CLOSE",),
              "resizing": ("_NET_WM_ACTION_RESIZE",)}


def xdotool(*arguments):
    return subprocess.run(["xdotool", *arguments], capture_output=True, text=True, timeout=10, check=True).stdout


def x11_clipboard():
    """The X clipboard's text, as any other program reads it."""
    return subprocess.run(["xclip", "-selection", "clipboard", "-o"], capture_output=True, text=True,
                          timeout=10).stdout


class X11ClipboardText:
    """`text` on the X clipboard, served by xclip for as long as it is
    wanted, and ended with the scenario: nothing of it outlives the session."""

    def __init__(self, text):
        self.process = subprocess.Popen(["xclip", "-quiet", "-selection", "clipboard", "-i"],
                                        stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL, text=True)
        self.process.stdin.write(text)
        self.process.stdin.close()

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.process.terminate()
        try:
            self.process.wait(timeout=5)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait(timeout=5)


def calculator_from_the_keyboard(desk, problems):
    """The calculator typed on and copied from as a user does, through the
    X server: "12+3=" typed on the keyboard reads back 15 over the
    accessibility bus; Ctrl+C puts 15 on the X clipboard; "7X6=" pasted
    from it with Ctrl+V reads back 42."""
    desk.fresh()
    calculator = desk.open(CALCULATOR)
    readout = find(calculator, None, "Affichage")
    if readout is None:
        raise Problem('no readout named "Affichage" in the calculator')
    window = wait_for(lambda: x11_window(CALCULATOR.window))
    if not window:
        raise Problem("the calculator has no managed X11 window")
    xdotool("windowactivate", "--sync", str(int(window, 16)))
    xdotool("type", "--delay", "60", "12+3=")
    if wait_for(lambda: readout_shows(readout) == "15") is not True:
        raise Problem(f'after "12+3=" typed, the readout shows "{readout_shows(readout)}", not "15"')
    xdotool("key", "ctrl+c")
    if wait_for(lambda: x11_clipboard() == "15") is not True:
        problems.append(f'after Ctrl+C the X clipboard holds "{x11_clipboard()}", not "15"')
    with X11ClipboardText("7X6="):
        if wait_for(lambda: x11_clipboard() == "7X6=") is not True:
            raise Problem("xclip did not take the clipboard")
        xdotool("key", "ctrl+v")
        if wait_for(lambda: readout_shows(readout) == "42") is not True:
            problems.append(f'after "7X6=" pasted, the readout shows "{readout_shows(readout)}", not "42"')
    desk.close(CALCULATOR, problems)


def title_bar(chain, title, wanted):
    """Under X11 the window manager draws the title bar from what the window
    asks for: exactly the boxes `wanted` (and resizing with maximise). The
    window manager here, openbox, must then allow maximising, resizing and
    closing exactly so; it keeps every window's minimise box whatever the
    window asks, and draws a maximise box that does nothing on a window that
    cannot be maximised, so those two are not asked of it."""

    def scenario(desk, problems):
        desk.open_chain(chain)
        window = wait_for(lambda: x11_window(title))
        if window is None:
            raise Problem(f'the window manager manages no window titled "{title}"')
        asked = x11_asked_boxes(window)
        for box in sorted(MWM_FUNCTIONS):
            if box in asked and box not in wanted:
                problems.append(f'"{title}" asks for {box}, which it must not have')
            elif box not in asked and box in wanted:
                problems.append(f'"{title}" does not ask for {box}')
        actions = set(a.strip() for a in xprop("-id", window, "_NET_WM_ALLOWED_ACTIONS").split(" = ", 1)[-1].split(","))
        for box, atoms in WM_ACTIONS.items():
            offered = all(atom in actions for atom in atoms)
            if offered != (box in wanted):
                problems.append(f'the window manager {"allows" if offered else "does not allow"} {box} of "{title}"')

    return scenario


def program_ends(desk, problems):
    """The main window's Quitter ends the program, with status 0."""
    desk.fresh()
    trouble = press(desk.control(MAIN, (button("Quitter"),)))
    if trouble:
        problems.append(f'"Quitter": {trouble}')
    status = desk.program.exit_status(CHANGE_SECONDS)
    if status is None:
        problems.append(f'the program still runs {CHANGE_SECONDS} s after "Quitter"')
    elif status != 0:
        problems.append(f'the program ended with status {status} after "Quitter"' + desk.program.log_tail())


SCENARIOS = (
    ('the application "Tapirel XP" and its main window, a frame', application_and_main_window),
    ("the main window's three pictures, its Quitter button and its menu items can be pressed", main_window_controls),
    ("the calculator opens from its picture and closes by Quitter", opens_and_closes((CALCULATOR,))),
    ("the date window opens from its picture and closes by Quitter", opens_and_closes((DATE,))),
    ("the tools window opens from its picture and closes by Quitter", opens_and_closes((TOOLS,))),
    ("the About box opens from Aide > A Propos de and closes by OK", opens_and_closes((ABOUT_FROM_MAIN,))),
    ("the About box opens over the calculator and closes by OK", opens_and_closes((CALCULATOR, about_from(CALCULATOR)))),
    ("the About box opens over the date window and closes by OK", opens_and_closes((DATE, about_from(DATE)))),
    ("the About box opens over the tools window and closes by OK", opens_and_closes((TOOLS, about_from(TOOLS)))),
    ("1 2 + 3 = reads back 15 from the readout, each change announced", calculator_adds),
    ('"Date ?" shows today\'s date, read back through Text',
     date_window_shows("Date ?", "Date du jour", date_check)),
    ('"Heure ?" shows the time, read back through Text',
     date_window_shows("Heure ?", "Heure actuelle", time_check)),
    ("under the calculator, presses on the main window do nothing", presses_do_nothing((CALCULATOR,), MAIN_CONTROLS)),
    ("under the date window, presses on the main window do nothing", presses_do_nothing((DATE,), MAIN_CONTROLS)),
    ("under the tools window, presses on the main window do nothing", presses_do_nothing((TOOLS,), MAIN_CONTROLS)),
    ("under the About box, presses on the main window do nothing",
     presses_do_nothing((ABOUT_FROM_MAIN,), MAIN_CONTROLS)),
    ("under the About box over the calculator, presses on the calculator and the main window do nothing",
     presses_do_nothing((CALCULATOR, about_from(CALCULATOR)),
                        (("Calculatrice", (button("1"),)), ("Calculatrice", (button("Quitter"),)),
                         ("Calculatrice", (menu_item("A Propos de"),))) + MAIN_CONTROLS)),
    ('the program ends with status 0 by the main window\'s "Quitter"', program_ends),
)

# Where the window manager draws the title bars, what it offers follows what
# the windows ask for. Under Wayland Qt draws them (docs/behaviour.md, "Screens and
# screen readers").
X11_SCENARIOS = (
    ("the main window's title bar: minimise, maximise, close", title_bar((), MAIN, {"minimise", "maximise", "close",
                                                                                      "resizing"})),
    ("the calculator's title bar: minimise and close; not resizable",
     title_bar((CALCULATOR,), CALCULATOR.window, {"minimise", "close"})),
    ("the date window's title bar: minimise, maximise, close",
     title_bar((DATE,), DATE.window, {"minimise", "maximise", "close", "resizing"})),
    ("the tools window's title bar: minimise, maximise, close",
     title_bar((TOOLS,), TOOLS.window, {"minimise", "maximise", "close", "resizing"})),
    ("the About box's title bar: close only; not resizable", title_bar((ABOUT_FROM_MAIN,), ABOUT, {"close"})),
    ('"12+3=" typed on the calculator reads back 15; Ctrl+C and Ctrl+V go through the X clipboard',
     calculator_from_the_keyboard),
)


def main():
    kind, program_path, outdir = sys.argv[1:4]
    # Ended by the session: the program is ended too, by the finally below.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    set_call_limit(CALL_MS)
    events = EventLog()
    program = Program(program_path, outdir)
    desk = Desk(kind, program, events, outdir)
    scenarios = SCENARIOS[:-1] + (X11_SCENARIOS if kind == "x11" else ()) + SCENARIOS[-1:]
    # A part of them, for a developer or for the pictures (scripts/screenshots).
    chosen = os.environ.get("TAPIREL_SCREEN_READER_SCENARIOS")
    if chosen:
        scenarios = tuple((title, run) for title, run in scenarios if re.search(chosen, title))
    print(f"scenarios: {len(scenarios)} on {kind}; a press must answer within {PRESS_MS} ms", flush=True)
    passed = failed = 0
    try:
        for title, scenario in scenarios:
            problems = []
            started = time.monotonic()
            try:
                scenario(desk, problems)
            except Problem as problem:
                problems.append(str(problem))
            except Exception:
                problems.append("the scenario broke:\n" + traceback.format_exc())
            problems.extend(program.incidents)
            program.incidents.clear()
            ended = program.ended_badly()
            if ended:
                problems.append(ended)
                program.stop(note=False)
            seconds = time.monotonic() - started
            # A fault met again on each reopening is told once.
            problems = list(dict.fromkeys(problems))
            if problems:
                failed += 1
                print(f"FAIL [{kind}] {title} ({seconds:.1f} s)")
                for problem in problems:
                    print(f"    - {problem}")
            else:
                passed += 1
                print(f"PASS [{kind}] {title} ({seconds:.1f} s)")
            sys.stdout.flush()
    finally:
        program.stop()
    print(f"scenarios: {passed} passed, {failed} failed, program started {program.starts} times", flush=True)


if __name__ == "__main__":
    main()
