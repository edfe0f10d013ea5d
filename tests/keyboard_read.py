# Uses the running program with the keyboard alone, as a user does: real key presses through the
# X server (xdotool), what they did read back through AT-SPI, and the screen read back to see
# that the focus shows. During a run over a large sparse file:
# - F10 opens the first menu with its first item highlighted; Esc leaves the menu bar, so the
#   next Esc stops the run; F10 and Alt+F then open their menus at the first press;
# - Alt pressed and released alone takes the menu bar: its first title is highlighted (on
#   screen too), Right and Down go on from there, Esc goes back to the title, Esc leaves;
# - each control in the Tab order other than the log looks different with the focus;
# - the menu titles and 停止 say their keys; the file box is read-only and not editable;
# - Alt+H opens 帮助 with its first item highlighted, Enter the About box: no empty label and
#   no unnamed icon, its link reached with Tab, read as a link with an action, followed with
#   Enter (the desktop's opener is a stand-in that writes the address down).
# Prints what it saw and each fault, and goes on after a fault where it can (a fault of the
# program's start ends it); exits non-zero if there was one.
import os
import subprocess
import sys
import time

import pyatspi

opened_file = sys.argv[1]  # where the stand-in opener writes the address it was given
deadline = time.monotonic() + 120


faults = []


def fatal(text):
    print("FAIL:", text)
    sys.exit(1)


def fail(text):
    print("FAIL:", text)
    faults.append(text)


def walk(node, out):
    out.append(node)
    for k in range(node.childCount):
        child = node.getChildAtIndex(k)
        if child is not None:
            walk(child, out)
    return out


def states(node):
    return {pyatspi.stateToString(s) for s in node.getState().getStates()}


def wait_for(what, test, seconds=20):
    until = time.monotonic() + seconds
    while time.monotonic() < until:
        if test():
            return True
        time.sleep(0.1)
    fail(what)
    return False


def key(*names):
    subprocess.run(["xdotool", "key", "--delay", "60"] + list(names), check=True)


def application():
    while time.monotonic() < deadline:
        for app in pyatspi.Registry.getDesktop(0):
            if app is not None and app.name == "filemd5":
                return app
        time.sleep(0.2)
    fatal("the program never showed up on the accessibility bus")


def extents(node):
    return node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)


def shot(node):
    # The node's pixels on screen, as the X server has them.
    box = extents(node)
    return subprocess.run(["import", "-window", "root", "-crop", "%dx%d+%d+%d" % (box.width, box.height, box.x, box.y),
                           "rgb:-"], check=True, capture_output=True).stdout


def focused(node):
    return "focused" in states(node)


app = application()
if not wait_for("no window", lambda: any(n is not None and n.getRole() == pyatspi.ROLE_FRAME for n in app), 60):
    fatal("no window")
frame = [n for n in app if n is not None and n.getRole() == pyatspi.ROLE_FRAME][0]
window = walk(frame, [])


def one(what, test):
    found = [n for n in window if test(n)]
    if len(found) != 1:
        fatal("%d nodes for %s" % (len(found), what))
    return found[0]


bar = one("the progress bar", lambda n: n.getRole() == pyatspi.ROLE_PROGRESS_BAR).queryValue()
menubar = one("the menu bar", lambda n: n.getRole() == pyatspi.ROLE_MENU_BAR)
titles = [menubar.getChildAtIndex(k) for k in range(menubar.childCount)]
file_menu_title, help_title = titles[0], titles[-1]
file_menu = file_menu_title.getChildAtIndex(0)
help_menu = help_title.getChildAtIndex(0)
file_box = one("the file box", lambda n: n.getRole() == pyatspi.ROLE_TEXT and n.name != "MD5校验信息" and n.name != "")
buttons = [n for n in window if n.getRole() == pyatspi.ROLE_PUSH_BUTTON]
stop = [b for b in buttons if b.name == "停止"]
if len(stop) != 1:
    fatal("no single button “停止” among %s" % [b.name for b in buttons])
stop = stop[0]


def running():
    # The bar moves while the run goes on.
    first = bar.currentValue
    until = time.monotonic() + 3
    while time.monotonic() < until:
        time.sleep(0.1)
        if bar.currentValue != first:
            return True
    return False


if not wait_for("the run never started", running, 60):
    fatal("no run")

# --- Screen readers: the keys of the titles and of 停止; the file box.
for title, keys in ((file_menu_title, "Alt+F"), (help_title, "Alt+H")):
    action = title.queryAction()
    bindings = [action.getKeyBinding(k) for k in range(action.nActions)]
    if keys not in bindings:
        fail("the title “%s” says the keys %s, not %s" % (title.name, bindings, keys))
action = stop.queryAction()
if "Esc" not in [action.getKeyBinding(k) for k in range(action.nActions)]:
    fail("“停止” says the keys %s, not Esc" % [action.getKeyBinding(k) for k in range(action.nActions)])
if "editable" in states(file_box) or "read only" not in states(file_box):
    fail("the file box says %s" % sorted(states(file_box)))
print("keys read out: 文件 Alt+F, 帮助 Alt+H, 停止 Esc; the file box: %s" % sorted(states(file_box)))

# The keyboard to the window: a click in the file box, as a user would (no window manager here
# to activate the window otherwise).
box = extents(file_box)
subprocess.run(["xdotool", "mousemove", str(box.x + box.width // 2), str(box.y + box.height // 2), "click", "1"],
               check=True)
if not wait_for("the file box never took the focus", lambda: focused(file_box)):
    fatal("no focus")


def menu_open(menu):
    return "showing" in states(menu)


def highlighted(menu):
    return [menu.getChildAtIndex(k).name for k in range(menu.childCount) if focused(menu.getChildAtIndex(k))]


# --- Alt alone: the first title highlighted, on screen too; Right, Left and Down go on from
# there; Esc back to the title, Esc out.
plain_bar = shot(menubar)
key("alt")
wait_for("Alt alone did not take the menu bar's first title", lambda: focused(file_menu_title))
if menu_open(file_menu):
    fail("Alt alone opened the menu")
if shot(menubar) == plain_bar:
    fail("the menu bar looks the same with the keyboard on its first title")
key("Right")
wait_for("Right did not move to 帮助", lambda: focused(help_title))
key("Left", "Down")
wait_for("Down did not open 文件", lambda: menu_open(file_menu))
wait_for("文件 opened by Down has no item highlighted", lambda: highlighted(file_menu) != [])
key("Escape")
wait_for("Esc in a menu opened from its title did not go back to the title",
         lambda: not menu_open(file_menu) and focused(file_menu_title))
key("Escape")
wait_for("Esc on a title did not give the keyboard back to the file box", lambda: focused(file_box))
if not running():
    fail("the menu bar's Esc stopped the run")
print("Alt alone: the first title, Right, Down, Esc, Esc")

# --- F10, Esc, Esc: the first Esc leaves the menu bar, the second stops the run.
key("F10")
wait_for("F10 did not open 文件", lambda: menu_open(file_menu))
if highlighted(file_menu) != [file_menu.getChildAtIndex(0).name]:
    fail("F10 opened 文件 with %s highlighted, not its first item" % highlighted(file_menu))
key("Escape")
wait_for("Esc did not close 文件", lambda: not menu_open(file_menu))
wait_for("Esc out of 文件 did not give the keyboard back to the file box", lambda: focused(file_box))
key("Escape")
wait_for("F10, Esc, Esc: the run goes on", lambda: not running(), 10)
print("F10, Esc, Esc: the run stopped at %d of %d" % (bar.currentValue, bar.maximumValue))
# F10 and Alt+F each open at the first press, every time; Esc each time.
for keys, menu in (("F10", file_menu), ("alt+f", file_menu), ("F10", file_menu), ("alt+h", help_menu)):
    key(keys)
    wait_for("%s did not open its menu at the first press" % keys, lambda: menu_open(menu), 5)
    key("Escape")
    wait_for("Esc after %s left the menu bar with the keyboard" % keys, lambda: focused(file_box), 5)
# Then Esc during a run: F5 goes on with the run, Esc stops it.
key("F5")
wait_for("F5 did not go on with the run", running)
key("Escape")
wait_for("Esc during a run did not stop it", lambda: not running(), 10)
print("F10 and Alt+F open at each press; F5 and Esc")

# --- Every control in the Tab order shows its focus (the log draws its own: not read here).
order = [file_box] + [one(name, lambda n, name=name: n.getRole() == pyatspi.ROLE_PUSH_BUTTON and n.name == name)
                      for name in ("选择文件", "生成摘要", "关闭", "停止")]
for k, control in enumerate(order):
    wait_for("“%s” never took the focus from Tab" % control.name, lambda: focused(control), 5)
    with_focus = shot(control)
    key("Tab")
    wait_for("Tab left the focus on “%s”" % control.name, lambda: not focused(control), 5)
    if shot(control) == with_focus:
        fail("“%s” looks the same with and without the focus" % control.name)
print("focus seen on:", ", ".join(c.name or c.getRoleName() for c in order))

# --- Alt+H: 帮助 with its first item highlighted; Enter opens the About box.
key("alt+h")
wait_for("Alt+H did not open 帮助", lambda: menu_open(help_menu))
about_item = help_menu.getChildAtIndex(0)
wait_for("帮助 opened with %s highlighted" % highlighted(help_menu), lambda: focused(about_item), 5)
key("Return")


def about_box():
    for n in app:
        if n is not None and n.getRole() == pyatspi.ROLE_DIALOG and "showing" in states(n):
            return n
    return None


if not wait_for("Enter on the first item of 帮助 did not open the About box", lambda: about_box() is not None):
    key("Escape")
    key("alt+h")
    wait_for("Alt+H did not open 帮助", lambda: menu_open(help_menu))
    key("Down", "Return")
    if not wait_for("Alt+H, Down, Enter did not open the About box", lambda: about_box() is not None):
        fatal("no About box")
about = walk(about_box(), [])
empty = [n.getRoleName() for n in about if n.getRole() in (pyatspi.ROLE_LABEL, pyatspi.ROLE_IMAGE, pyatspi.ROLE_ICON)
         and not n.name]
if empty:
    fail("the About box reads out %d unnamed node(s): %s" % (len(empty), empty))
links = [n for n in about if n.getRole() == pyatspi.ROLE_LINK]
if len(links) != 1 or not links[0].name.startswith("http"):
    fatal("the About box has no single link named by its address: %s" % [(n.getRoleName(), n.name) for n in about])
link = links[0]
actions = link.queryAction()
if actions.nActions < 1:
    fail("the link has no action")
ok = [n for n in about if n.getRole() == pyatspi.ROLE_PUSH_BUTTON][0]
wait_for("the About box's button does not start with the focus", lambda: focused(ok), 5)
link_plain = shot(link)
key("Tab")
wait_for("Tab did not reach the link", lambda: focused(link), 5)
if shot(link) == link_plain:
    fail("the link looks the same with and without the focus")
key("Return")
wait_for("Enter on the link did not hand its address to the desktop",
         lambda: os.path.exists(opened_file) and open(opened_file).read().strip() != "")
address = open(opened_file).read().strip()
if address != link.name.strip():
    fail("the desktop was asked to open %r, the link says %r" % (address, link.name))
if not wait_for("the About box stayed open after its link was followed", lambda: about_box() is None, 5):
    key("Escape")
print("About box: Alt+H, Enter, Tab to the link (%s, actions %s), Enter opened %s" % (
    link.getRoleName(), [actions.getName(k) for k in range(actions.nActions)], address))
if faults:
    print("keyboard: %d fault(s)" % len(faults))
    sys.exit(1)
print("keyboard: ok")
