# Reads the running program's window through AT-SPI, as a screen reader does: the progress
# bar's role and value while a run goes on, and the status panels' texts. Waits with
# generous bounds; prints what it saw and exits non-zero on a fault.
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
print("progress bar: min %d, max %d, current %d then %d" % (value.minimumValue, value.maximumValue, seen[0], seen[1]))

panels = [n for n in walk(bar.parent, []) if n.getRole() == pyatspi.ROLE_LABEL]
names = [p.name for p in panels]
print("status panels:", names)
if len(panels) != 3 or names[0] != "1/1" or "->>" not in names[2]:
    fail("the status panels are not labels named by their text")
print("accessibility: ok")
