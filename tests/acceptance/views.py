"""The toolbar and the main actions bar: every view button switches to its view, the right
sidebar toggle shows and hides the sidebar, the bar's Offload button opens its popover and a
volume's row starts the wizard on it, Projects opens the project chooser."""

import subprocess
import time

import ax
import fit
import media
from flows import Program
from harness import CaseFailure, check, log, wait_until

WIZARD = "Review files to offload"

# What each main view shows in the centre ("Main View"): a text only that view has.
VIEW_MARKERS = {
    "Browse": "Overview",
    "Prepare": "Color",
    "Color": "Color",
    "Export": "Export",
    "Activity": "Succeeded",
}
VIEW_BUTTONS = ["Browse", "Prepare", "Color", "Export", "Activity"]


def pane(program, title):
    for role, name, box in fit.named_panes(program.main()):
        if name == title:
            return box
    return None


def pane_open(program, title):
    box = pane(program, title)
    return box is not None and box[2] > 1 and box[3] > 1


def main_view_texts(program):
    main_view = [n for n in ax.walk(program.main()) if ax.name(n) == "Main View"]
    check(main_view, "the library window has no pane named 'Main View'")
    return {ax.name(n) for n in ax.walk(main_view[0]) if ax.name(n) and ax.showing(n)}


def toolbar_button(program, title):
    """The main toolbar's view button (the actions bar has an Export button of its own, lower down)."""
    buttons = ax.find_all(program.main(), "push button", title, only_showing=True)
    check(buttons, "the toolbar has no button %r" % title)
    return min(buttons, key=lambda b: ax.extents(b)[1])


def brightness(session, box):
    from PIL import Image, ImageStat

    path = session.screenshot("button", box)
    with Image.open(path) as image:
        return ImageStat.Stat(image.convert("L")).mean[0]


def highlighted_button(session, program):
    """The view button drawn unlike the others (the shown view's), from a picture of each button."""
    levels = {title: brightness(session, ax.extents(toolbar_button(program, title))) for title in VIEW_BUTTONS}
    ordered = sorted(levels.values())
    median = ordered[len(ordered) // 2]
    title = max(levels, key=lambda t: abs(levels[t] - median))
    return title, abs(levels[title] - median), levels


def check_view_buttons(session, program):
    for title in VIEW_BUTTONS[1:] + VIEW_BUTTONS[:1]:
        ax.press(toolbar_button(program, title))
        marker = VIEW_MARKERS[title]
        wait_until(lambda: marker in main_view_texts(program), 20, "the %s view (showing %r)" % (title, marker))
        if title == "Activity":
            # The toolbar marks Browse, Prepare, Color and Export; the Activity button stays as it is.
            log("toolbar %s: the view shows %r" % (title, marker))
            continue

        def drawn():
            shown, difference, levels = highlighted_button(session, program)
            return (shown, levels) if shown == title and difference > 6 else None

        try:
            wait_until(drawn, 10, "the %s button drawn as the shown view" % title, interval=0.3)
        except CaseFailure:
            shown, _, levels = highlighted_button(session, program)
            raise CaseFailure("after %s the toolbar draws %s as the shown view (brightness %s)" %
                              (title, shown, levels))
        log("toolbar %s: the view shows %r and its button is highlighted" % (title, marker))


def check_right_sidebar(program):
    toggle = ax.find(program.main(), "check box", "Show or hide the right sidebar")
    sidebar = [n for n in ax.walk(program.main()) if ax.name(n) == "Right Sidebar"]
    check(sidebar, "the library window has no pane named 'Right Sidebar'")

    def shown():
        x, y, w, h = ax.extents(sidebar[0])
        return w > 1 and h > 1 and ax.showing(sidebar[0])

    before = shown()
    for expected in (not before, before):
        ax.press(toggle)
        wait_until(lambda: shown() == expected, 10,
                   "the right sidebar to %s" % ("show" if expected else "hide"))
    log("right sidebar toggle: shown and hidden")


def program_windows(session):
    result = subprocess.run(["xdotool", "search", "--all", "--onlyvisible", "--pid", str(session.app.pid), "--name", ""],
                            capture_output=True, text=True)
    return set(result.stdout.split())


def check_offload_popover(session, program, volume):
    button = [b for b in ax.find_all(program.main(), "push button", "Offload", only_showing=True)
              if ax.extents(b)[2] > 40]
    check(button, "the main actions bar has no Offload button")
    ax.press(button[0])
    popover = ax.window(program.app, None, role_names=("dialog", "window"), timeout=20)
    row = ax.find(popover, "table cell", volume, enter_bulky=True, what="the popover's row %r" % volume)
    rows = [ax.name(c) for c in ax.find_all(popover, "table cell", enter_bulky=True) if ax.name(c)]
    log("offload popover rows: %s" % rows)
    check("Choose Folder..." in rows or "Choose Folder…" in rows, "the popover has no Choose Folder row: %s" % rows)
    ax.click(row)
    wizard = program.window(WIZARD, timeout=30)
    wait_until(lambda: [n for n in ax.find_all(wizard, "label") if "%d clips" % len(media.CARD_CLIPS) in ax.name(n)],
               30, "the wizard to find the card's clips on %s" % volume)
    log("the popover's %s row started the wizard on the card" % volume)
    ax.focus(program.x_window("^%s$" % WIZARD))
    ax.key("alt+F4")
    program.window_gone(WIZARD, timeout=20)


def check_projects(session, program):
    before = program_windows(session)
    ax.press(ax.find(program.main(), "push button", "Projects"))
    new = wait_until(lambda: program_windows(session) - before, 10, "the project chooser to show")
    window = sorted(new)[0]
    x, y, w, h = fit.geometry(window)
    check(w > 50 and h > 50, "the project chooser is %dx%d" % (w, h))
    from PIL import Image, ImageStat

    path = session.screenshot("project-chooser", (x, y, w, h))
    with Image.open(path) as image:
        spread = ImageStat.Stat(image.convert("L")).stddev[0]
    check(spread > 10, "the project chooser is blank")
    chooser = [c for c in ax.children(program.app) if ax.role(c) in ("window", "dialog", "frame") and
               ax.name(c) != "Xandorack"]
    if not chooser:
        log("the project chooser (%dx%d) is on screen but not among the accessible windows" % (w, h))
    ax.key("Escape")
    wait_until(lambda: not (program_windows(session) & new), 10, "the project chooser to close")
    log("Projects opened the project chooser (%dx%d)" % (w, h))


def toolbar_and_bars(session):
    session.mount_volumes(["CARD", "DEST_A"])
    media.make_card("/media/CARD")
    session.start_system_bus()
    session.start_accessibility()
    session.start_window_manager()
    program = Program(session).start()
    check_right_sidebar(program)
    check_view_buttons(session, program)
    program.focus_main()
    check_projects(session, program)
    check_offload_popover(session, program, "CARD")
    program.focus_main()
    time.sleep(0.2)
    status = program.quit(20)
    check(status == 0, "Xandorack ended with status %s" % status)
