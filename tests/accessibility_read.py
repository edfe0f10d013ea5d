# Reads the running program's window through AT-SPI, as a screen reader does: the progress
# bar's role, name, value and read-only state while a run goes on, the status panels' texts
# (no empty label), the SHA-256 menu item's check (said to be checkable, on and off), and the
# log's menu while it is open. Waits with generous bounds; prints what it saw and exits
# non-zero on a fault.
import subprocess
import sys
import time

import pyatspi

steps = int(sys.argv[1])  # the bar's maximum for the file being read
deadline = time.monotonic() + 120


def fail(text):
    print("FAIL:", text)
    sys.exit(1)


def walk(node, out):
    out.append(node)
    for k in range(node.childCount):
        child = node.getChildAtIndex(k)
        if child is not None:
            walk(child, out)
    return out


def application():
    while time.monotonic() < deadline:
        for app in pyatspi.Registry.getDesktop(0):
            if app is not None and app.name == "filemd5":
                return app
        time.sleep(0.2)
    fail("the program never showed up on the accessibility bus")


app = application()
bar = None
while bar is None and time.monotonic() < deadline:
    nodes = walk(app, [])
    bars = [n for n in nodes if n.getRole() == pyatspi.ROLE_PROGRESS_BAR]
    if bars:
        bar = bars[0]
    else:
        time.sleep(0.2)
if bar is None:
    fail("no node with the role 'progress bar': " + ", ".join(sorted({n.getRoleName() for n in nodes})))
if not bar.name:
    fail("the progress bar has no name")
if bar.parent.getRole() != pyatspi.ROLE_STATUS_BAR:
    fail("the bar's parent is a %s, not a status bar" % bar.parent.getRoleName())

value = bar.queryValue()
seen = []
# The run is under way: the position moves between two reads, within the range.
while time.monotonic() < deadline:
    current = value.currentValue
    if value.maximumValue == steps and 0 < current < steps:
        if seen and current > seen[-1]:
            seen.append(current)
            break
        seen = [current]
    time.sleep(0.2)
if len(seen) < 2:
    fail("the bar's value never moved inside 0..%d (last %s of %s)" % (steps, value.currentValue, value.maximumValue))
if value.minimumValue != 0:
    fail("minimum %s" % value.minimumValue)
# Nothing a user can set: the bar says it is read-only.
if not bar.getState().contains(pyatspi.STATE_READ_ONLY):
    fail("the progress bar does not say it is read-only")
print("progress bar: min %d, max %d, current %d then %d" % (value.minimumValue, value.maximumValue, seen[0], seen[1]))

panels = [n for n in walk(bar.parent, []) if n.getRole() == pyatspi.ROLE_LABEL]
names = [p.name for p in panels]
print("status panels:", names)
if len(panels) != 2 or names[0] != "1/1" or "->>" not in names[-1]:
    fail("the status panels are not labels named by their text")
window = walk(app, [])
empty = [n for n in window if n.getRole() == pyatspi.ROLE_LABEL and not n.name]
if empty:
    fail("%d label(s) with no text, under %s" % (len(empty), ", ".join(e.parent.getRoleName() for e in empty)))


def states(node):
    return {pyatspi.stateToString(s) for s in node.getState().getStates()}


def wait_for(what, test):
    while time.monotonic() < deadline:
        if test():
            return
        time.sleep(0.2)
    fail(what)


deadline = time.monotonic() + 120  # as long again for the menus
# The SHA-256 item: checked once pressed, not checked once pressed again.
checkable = (pyatspi.ROLE_CHECK_MENU_ITEM, pyatspi.ROLE_CHECK_BOX, pyatspi.ROLE_TOGGLE_BUTTON)
sha = [n for n in window if n.getRole() in (pyatspi.ROLE_MENU_ITEM,) + checkable and n.name == "同时计算SHA-256"]
if len(sha) != 1:
    fail("no single menu item “同时计算SHA-256”")
sha = sha[0]


def says_checkable(node):
    # A reader says an item can be checked from its role (check menu item, check box) or from
    # the "checkable" state; a plain menu item that is off reads as a command.
    return node.getRole() in checkable or "checkable" in states(node)


before = "checked" in states(sha)
for turn in range(2):
    if not says_checkable(sha):
        fail("the SHA-256 item does not say it can be checked while %s (a %s, %s)" % (
            "on" if before else "off", sha.getRoleName(), sorted(states(sha))))
    sha.queryAction().doAction(0)
    wait_for("the SHA-256 item's check did not follow a press", lambda: ("checked" in states(sha)) != before)
    before = not before
print("SHA-256 item: states follow presses (%s)" % sorted(states(sha)))
# Its menu and it agree on where each item is (a reader says "7 of 10").
file_menu = sha.parent
if file_menu is None or file_menu.getRole() != pyatspi.ROLE_POPUP_MENU:
    fail("the SHA-256 item's parent is no menu")
places = [(file_menu.getChildAtIndex(k).name, file_menu.getChildAtIndex(k).getIndexInParent()) for k in range(file_menu.childCount)]
if [k for _, k in places] != list(range(file_menu.childCount)) or "同时计算SHA-256" not in [n for n, _ in places]:
    fail("the menu's items do not know their places: %s" % places)

# The log's menu, opened from the keyboard at the caret, is in the tree while on screen.
frame = [n for n in app if n is not None and n.getRole() == pyatspi.ROLE_FRAME][0]
log = [n for n in window if n.getRole() == pyatspi.ROLE_TEXT and n.name == "MD5校验信息"]
if len(log) != 1:
    fail("no single text named “MD5校验信息”")
# A click in the log gives it the keyboard, as a user would (no window manager here to
# activate the window otherwise).
box = log[0].queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
subprocess.run(["xdotool", "mousemove", str(box.x + box.width // 2), str(box.y + box.height // 2), "click", "1"], check=True)
wait_for("the log never took the focus", lambda: "focused" in states(log[0]))


def open_menus():
    return [n for n in walk(app, []) if n.getRole() == pyatspi.ROLE_POPUP_MENU and "showing" in states(n)]


subprocess.run(["xdotool", "key", "Menu"], check=True)
wait_for("the log's menu is not in the tree while open", lambda: any(
    any(m.getChildAtIndex(k).name == "复制MD5值" for k in range(m.childCount)) for m in open_menus()))
menu = [m for m in open_menus() if any(m.getChildAtIndex(k).name == "复制MD5值" for k in range(m.childCount))][0]
if not any(frame.getChildAtIndex(k).getRole() == pyatspi.ROLE_POPUP_MENU for k in range(frame.childCount)):
    fail("the log's menu is not among the window's children")
items = [menu.getChildAtIndex(k).name for k in range(menu.childCount)]
print("log menu:", items)
if any("\t" in name for name in items):
    fail("a shortcut is read as part of an item's name")
subprocess.run(["xdotool", "key", "Escape"], check=True)
wait_for("the log's menu stayed in the tree once closed", lambda: not open_menus())

# From the keyboard: the File menu opened with Alt+F, the arrow keys down to the SHA-256
# item, which has the focus there and still says it can be checked.
subprocess.run(["xdotool", "key", "alt+f"], check=True)
wait_for("Alt+F did not open the File menu", lambda: "showing" in states(file_menu))
for press in range(file_menu.childCount):
    if "focused" in states(sha):
        break
    subprocess.run(["xdotool", "key", "Down"], check=True)
    time.sleep(0.3)
wait_for("the SHA-256 item never took the focus from the arrow keys", lambda: "focused" in states(sha))
if not says_checkable(sha):
    fail("the SHA-256 item, focused, does not say it can be checked")
print("SHA-256 item from the keyboard: %s, %s" % (sha.getRoleName(), sorted(states(sha))))
subprocess.run(["xdotool", "key", "Escape", "Escape"], check=True)
wait_for("the File menu stayed open", lambda: "showing" not in states(file_menu))
print("accessibility: ok")
