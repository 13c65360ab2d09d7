# SPDX-License-Identifier: GPL-3.0-or-later
"""The window as a screen reader reads it through AT-SPI.

Finds the program among the accessibility bus's applications, checks that its
window is a frame and that every control shown has a plain name (a combo box
its label), then tabs to the push button named BUTTON and presses the keys
given until the status line's name is STATUS_AFTER, and checks that its
change was announced.

Usage: atspi.py STATUS_BEFORE STATUS_AFTER BUTTON KEY...
Exit status: 0 passed, 1 failed, 77 skipped.
"""
import re
import subprocess
import sys
import time

try:
    import pyatspi
    from gi.repository import GLib
except ImportError as error:
    print(f"SKIP: {error} (scripts/setup.sh test installs python3-pyatspi)")
    sys.exit(77)

before, after, button_name, keys = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4:]

# What a user works with, and a few whose names the window must give.
CONTROLS = {"push button", "radio button", "list", "text", "combo box", "label", "image", "panel"}
NAMED = {
    ("list", "文件夹"),
    ("list", "JPG文件"),
    ("text", "待删除的RAW文件"),
    ("panel", "RAW类型"),
    ("image", "预览"),
    ("combo box", "驱动器"),
    ("combo box", "其他RAW类型"),
    ("label", before),
}
MARKUP = re.compile(r"<\s*/?\s*[A-Za-z!][^>]*>|&(#[0-9]+|#x[0-9a-fA-F]+|[A-Za-z]+);")
LAYOUT = re.compile("[\u00ad\u200b-\u200f\u2060-\u2064\ufeff\r]")


def fail(message):
    print(f"FAIL: {message}")
    sys.exit(1)


def application():
    # The program registers once its window's first events go out.
    for _ in range(100):
        for app in pyatspi.Registry.getDesktop(0):
            if app is not None and app.name == "Vantorel":
                return app
        time.sleep(0.1)
    fail("the program is not on the accessibility bus")


def label_of(control):
    for relation in control.getRelationSet():
        if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY:
            return relation.getTarget(0).name
    return ""


def shown(control):
    return control.getState().contains(pyatspi.STATE_SHOWING)


# Roles by their number: their names change between releases (AT-SPI on
# Debian 13 calls a push button "button").
ROLE_NAMES = {
    pyatspi.ROLE_PUSH_BUTTON: "push button",
    pyatspi.ROLE_RADIO_BUTTON: "radio button",
    pyatspi.ROLE_LIST: "list",
    pyatspi.ROLE_TEXT: "text",
    pyatspi.ROLE_COMBO_BOX: "combo box",
    pyatspi.ROLE_LABEL: "label",
    pyatspi.ROLE_IMAGE: "image",
    pyatspi.ROLE_PANEL: "panel",
    pyatspi.ROLE_FRAME: "frame",
}


def role_of(node):
    return ROLE_NAMES.get(node.getRole(), node.getRoleName())


def controls(node):
    """Every control shown under node, items of lists aside (they are files)."""
    for child in node:
        if child is None or not shown(child):
            continue
        role = role_of(child)
        if role in CONTROLS:
            yield child
        if role not in ("list", "combo box"):
            yield from controls(child)


app = application()
frames = [window for window in app if window is not None]
if [role_of(window) for window in frames] != ["frame"]:
    fail(f"the program's windows are {[role_of(w) for w in frames]}, not one frame")
frame = frames[0]
if frame.name != "Vantorel":
    fail(f"the frame is named {frame.name!r}")

found = set()
status = None
button = None
for control in controls(frame):
    role = role_of(control)
    # On Linux a combo box is named by what it shows; its label says what it is for.
    name = label_of(control) if role == "combo box" else control.name
    for text, what in ((name, "name"), (control.description, "description")):
        if MARKUP.search(text) or LAYOUT.search(text):
            fail(f"the {role} {name!r} has a {what} that is not plain: {text!r}")
    if not name.strip():
        fail(f"a {role} has no name (description {control.description!r})")
    print(f"{role}: {name!r}")
    found.add((role, name))
    if role == "label" and name == before:
        status = control
    if role == "push button" and name == button_name:
        button = control
missing = NAMED - found
if missing:
    fail(f"not found: {sorted(missing)}")
if button is None:
    fail(f"no push button {button_name!r}")

# Tab, as a keyboard user goes, until the button has the focus.
for _ in range(40):
    if button.getState().contains(pyatspi.STATE_FOCUSED):
        break
    subprocess.run(["xdotool", "key", "Tab"], check=True)
    time.sleep(0.3)
else:
    fail(f"Tab never reached the button {button_name!r}")

# The keys, until the status reads as told; each press tells it again.
told = []


def name_changed(event):
    if event.source.name == after:
        told.append(event.source)


pyatspi.Registry.registerEventListener(name_changed, "object:property-change:accessible-name")


def press():
    # Typed as a keyboard types them, into the window that has the focus.
    subprocess.run(["xdotool", "key", *keys], check=True)
    return False


def stop():
    pyatspi.Registry.stop()
    return False


# The program learns of the listener off its own bus: a press before that
# is not told, so the keys are pressed again.
for attempt in range(5):
    GLib.timeout_add(500, press)
    GLib.timeout_add(2500, stop)
    pyatspi.Registry.start()
    if told:
        break
if status.name != after:
    fail(f"the status reads {status.name!r}, not {after!r}")
if not told:
    fail("the status's new name was never announced")
print(f"PASS: every control is named plainly, and the status {after!r} was announced")
