"""The program as an assistive technology sees it: nodes found by role and accessible name over
AT-SPI, their states, actions, text and extents; keys and clicks through xdotool."""

import subprocess
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

import pyatspi  # noqa: E402

from harness import CaseFailure, check, log, wait_until  # noqa: E402

# Trees below these roles are large and rarely wanted; searches enter them only when asked.
BULKY = {"table", "tree table", "tree", "list", "table cell", "list item"}


def fresh(node):
    try:
        node.clear_cache()
    except Exception:
        pass
    return node


def role(node):
    return node.getRoleName()


def name(node):
    return node.name or ""


def states(node):
    fresh(node)
    return node.getState()


def has_state(node, state):
    return states(node).contains(state)


def enabled(node):
    s = states(node)
    return s.contains(pyatspi.STATE_ENABLED) and s.contains(pyatspi.STATE_SENSITIVE)


def showing(node):
    s = states(node)
    return s.contains(pyatspi.STATE_SHOWING) and s.contains(pyatspi.STATE_VISIBLE)


def children(node):
    try:
        fresh(node)
        return [node.getChildAtIndex(i) for i in range(node.childCount)]
    except Exception:
        return []


def application(pid, timeout=60):
    """The program's accessible application, by its process id."""

    def find():
        desktop = pyatspi.Registry.getDesktop(0)
        for index in range(desktop.childCount):
            app = desktop.getChildAtIndex(index)
            try:
                if app is not None and app.get_process_id() == pid:
                    return app
            except Exception:
                continue
        return None

    return wait_until(find, timeout, "Xandorack on the accessibility bus")


def walk(node, enter_bulky=False, depth=0, max_depth=40):
    """Every node below node (pre-order), skipping what lies under bulky roles unless asked."""
    for child in children(node):
        if child is None:
            continue
        yield child
        if depth < max_depth and (enter_bulky or role(child) not in BULKY):
            yield from walk(child, enter_bulky, depth + 1, max_depth)


def find_all(root, role_name=None, name_is=None, name_starts=None, enter_bulky=False, only_showing=False):
    found = []
    for node in walk(root, enter_bulky):
        try:
            if role_name and role(node) != role_name:
                continue
            if name_is is not None and name(node) != name_is:
                continue
            if name_starts is not None and not name(node).startswith(name_starts):
                continue
            if only_showing and not showing(node):
                continue
            found.append(node)
        except Exception:
            continue
    return found


def find(root, role_name=None, name_is=None, name_starts=None, timeout=20, enter_bulky=False, only_showing=True,
         what=None):
    """The one node (the first showing one) of that role and name, waited for."""
    description = what or "%s %r" % (role_name or "node", name_is if name_is is not None else name_starts)

    def look():
        nodes = find_all(root, role_name, name_is, name_starts, enter_bulky, only_showing)
        return nodes[0] if nodes else None

    return wait_until(look, timeout, description, interval=0.25)


def window(app, name_is=None, role_names=("frame", "dialog", "window", "filler"), timeout=30):
    def look():
        for child in children(app):
            if child is not None and role(child) in role_names and (name_is is None or name(child) == name_is):
                return child
        return None

    return wait_until(look, timeout, "window %r" % name_is)


def windows(app):
    return [(role(c), name(c)) for c in children(app) if c is not None]


def action_names(node):
    try:
        action = node.queryAction()
    except NotImplementedError:
        return []
    return [action.getName(i) for i in range(action.nActions)]


def do_action(node, *wanted):
    """Runs the first of the wanted actions the node has (names compared without case)."""
    names = action_names(node)
    lowered = [n.lower() for n in names]
    for candidate in wanted:
        if candidate.lower() in lowered:
            node.queryAction().doAction(lowered.index(candidate.lower()))
            return
    raise CaseFailure("%s %r offers no action among %s (it has %s)" % (role(node), name(node), wanted, names))


def press(node):
    check(enabled(node), "%s %r is disabled" % (role(node), name(node)))
    do_action(node, "Press", "click", "activate", "Toggle", "SetFocus")


def extents(node):
    """x, y, width, height on the screen."""
    box = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return box.x, box.y, box.width, box.height


def text(node):
    try:
        t = fresh(node).queryText()
        return t.getText(0, -1)
    except NotImplementedError:
        return name(node)


def set_text(node, value):
    editable = node.queryEditableText()
    editable.setTextContents(value)


def value_of(node):
    return node.queryValue().currentValue


def dump(node, out, depth=0, enter_bulky=True, max_depth=30, limit=[0]):
    """The tree below node as indented lines of role, name, states and actions."""
    try:
        s = states(node)
        flags = [f for f, st in (("showing", pyatspi.STATE_SHOWING), ("enabled", pyatspi.STATE_ENABLED),
                                 ("focused", pyatspi.STATE_FOCUSED), ("selected", pyatspi.STATE_SELECTED),
                                 ("checked", pyatspi.STATE_CHECKED), ("expanded", pyatspi.STATE_EXPANDED))
                 if s.contains(st)]
        try:
            x, y, w, h = extents(node)
            where = " @%d,%d %dx%d" % (x, y, w, h)
        except Exception:
            where = ""
        out.write("%s%s %r [%s] %s%s\n" % ("  " * depth, role(node), name(node), ",".join(flags),
                                          ",".join(action_names(node)), where))
    except Exception as error:
        out.write("%s<gone: %r>\n" % ("  " * depth, error))
        return
    limit[0] += 1
    if depth >= max_depth or limit[0] > 20000:
        return
    kids = children(node)
    if role(node) in BULKY and not enter_bulky:
        if kids:
            out.write("%s… %d children\n" % ("  " * (depth + 1), len(kids)))
        return
    for index, child in enumerate(kids):
        if child is None:
            continue
        if role(node) in ("table", "tree table") and index > 60:
            out.write("%s… %d more\n" % ("  " * (depth + 1), len(kids) - index))
            break
        dump(child, out, depth + 1, enter_bulky, max_depth, limit)


# ---- keys and pointer ---------------------------------------------------------------------------

def xdotool(*arguments):
    result = subprocess.run(["xdotool"] + list(arguments), capture_output=True, text=True, timeout=30)
    check(result.returncode == 0, "xdotool %s failed: %s" % (" ".join(arguments), result.stderr.strip()))
    return result.stdout


def focus(window_id, accessible=None, timeout=10):
    """Makes the window the key window: with none, every command of a target is disabled. With the
    window's accessible, also waits until the program itself calls it active: after a modal window
    closes, Qt can miss that the window under it got the focus back; the focus then goes to the root
    window and back, as when a user switches windows."""
    from harness import TIME_SCALE

    deadline = time.monotonic() + timeout * TIME_SCALE
    nudged = False
    while True:
        subprocess.run(["xdotool", "windowactivate", window_id], capture_output=True, timeout=30)
        subprocess.run(["xdotool", "windowfocus", window_id], capture_output=True, timeout=30)
        for _ in range(10):
            if active_window() == str(window_id) and focused_window() == str(window_id):
                if accessible is None or has_state(accessible, pyatspi.STATE_ACTIVE):
                    return
            time.sleep(0.1)
        if accessible is not None and active_window() == str(window_id) and not nudged:
            log("the program does not take window %s as active: focus to the root window and back" % window_id)
            subprocess.run(["xdotool", "windowfocus", root_window()], capture_output=True, timeout=30)
            nudged = True
        if time.monotonic() > deadline:
            raise CaseFailure("the window %s does not take the focus (active %s, focused %s, active in the "
                              "program: %s)" % (window_id, active_window(), focused_window(),
                                                accessible is not None and has_state(accessible, pyatspi.STATE_ACTIVE)))


def root_window():
    result = subprocess.run(["xwininfo", "-root"], capture_output=True, text=True)
    return str(int(result.stdout.split("Window id: ")[1].split()[0], 16))


def focused_window():
    result = subprocess.run(["xdotool", "getwindowfocus"], capture_output=True, text=True)
    return result.stdout.strip()


def active_window():
    result = subprocess.run(["xdotool", "getactivewindow"], capture_output=True, text=True)
    return result.stdout.strip()


def key(*keys):
    xdotool("key", "--clearmodifiers", *keys)


def type_text(value):
    xdotool("type", "--clearmodifiers", "--delay", "20", value)


def click_at(x, y, button=1, double=False):
    xdotool("mousemove", "--sync", str(int(x)), str(int(y)))
    xdotool("click", "--repeat", "2" if double else "1", "--delay", "80", str(button))


def click(node, double=False):
    x, y, w, h = extents(node)
    check(w > 0 and h > 0, "%s %r has no extents to click" % (role(node), name(node)))
    click_at(x + w // 2, y + h // 2, double=double)


def settle(seconds=0.3):
    """A short pause for the toolkit to paint; only where no state can be polled."""
    time.sleep(seconds)


__all__ = ["Atspi", "pyatspi", "log"]
