"""The library window on a 1366 × 768 laptop screen: the frame with its decorations fits, its
minimum size does too, and every named pane of the Browse view lies on screen, whole."""

import re
import subprocess

import ax
from flows import Program
from harness import check, log, wait_until

SCREEN = (1366, 768)


def frame_extents(window_id):
    """left, right, top, bottom of the window manager's frame (_NET_FRAME_EXTENTS)."""
    result = subprocess.run(["xprop", "-id", window_id, "_NET_FRAME_EXTENTS"], capture_output=True, text=True)
    numbers = [int(n) for n in re.findall(r"\d+", result.stdout.split("=", 1)[-1])]
    return tuple(numbers) if len(numbers) == 4 else None


def minimum_size(window_id):
    result = subprocess.run(["xprop", "-id", window_id, "WM_NORMAL_HINTS"], capture_output=True, text=True)
    match = re.search(r"minimum size: (\d+) by (\d+)", result.stdout)
    return (int(match.group(1)), int(match.group(2))) if match else (0, 0)


def geometry(window_id):
    """x, y, width, height of the client window on the screen."""
    result = subprocess.run(["xwininfo", "-id", window_id], capture_output=True, text=True)
    values = dict(re.findall(r"^\s*(Absolute upper-left X|Absolute upper-left Y|Width|Height):\s+(-?\d+)",
                             result.stdout, re.M))
    return (int(values["Absolute upper-left X"]), int(values["Absolute upper-left Y"]), int(values["Width"]),
            int(values["Height"]))


def named_panes(main):
    """The named containers (panels, fillers, split panes, scroll panes) of the window, with extents."""
    panes = []
    for node in ax.walk(main):
        try:
            if ax.role(node) in ("panel", "filler", "split pane", "scroll pane", "layered pane", "page tab list",
                                 "tool bar") and ax.name(node) and ax.showing(node):
                panes.append((ax.role(node), ax.name(node), ax.extents(node)))
        except Exception:
            continue
    return panes


def screen_fit(session):
    session.standard(volumes=())
    program = Program(session).start()
    width, height = SCREEN
    # The window manager places and sizes the window once it is mapped.
    extents = wait_until(lambda: frame_extents(program.window_id), 20, "the frame's extents")
    left, right, top, bottom = extents
    x, y, w, h = wait_until(lambda: geometry(program.window_id), 20, "the window's geometry")
    outer = (x - left, y - top, w + left + right, h + top + bottom)
    log("frame %s (client %dx%d at %d,%d), screen %dx%d" % (outer, w, h, x, y, width, height))
    check(outer[0] >= 0 and outer[1] >= 0 and outer[0] + outer[2] <= width and outer[1] + outer[3] <= height,
          "the window with its frame (%d,%d %dx%d) does not fit the %dx%d screen" % (outer + SCREEN))
    min_w, min_h = minimum_size(program.window_id)
    check(min_w + left + right <= width and min_h + top + bottom <= height,
          "the window's minimum size %dx%d with its frame does not fit the %dx%d screen" % ((min_w, min_h) + SCREEN))
    program.choose_menu("View", "Browse")
    panes = named_panes(program.main())
    check(panes, "the Browse view has no named panes")
    # A closed sidebar stays in its split view, one pixel wide: it is not on screen.
    collapsed = [name for _, name, (_, _, pw, ph) in panes if pw <= 1 or ph <= 1]
    if collapsed:
        log("collapsed: %s" % ", ".join(collapsed))
    panes = [pane for pane in panes if pane[1] not in collapsed]
    for role, name, (px, py, pw, ph) in panes:
        check(px >= x and py >= y and px + pw <= x + w and py + ph <= y + h,
              "the pane %r (%d,%d %dx%d) is cut off by the window (%d,%d %dx%d)" % ((name, px, py, pw, ph) + (x, y, w, h)))
    log("named panes on screen: %s" % ", ".join("%s %dx%d" % (n, e[2], e[3]) for _, n, e in panes))
    session.screenshot("screen-1366x768")
    status = program.quit(20)
    check(status == 0, "Xandorack ended with status %s" % status)
