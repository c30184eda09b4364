"""The format pane's LUT service host: Xandorack › Preferences…, Formats, the field typed into
and left; the line under it says who makes the look LUTs, and the defaults keep the host."""

import ax
from flows import Program
from harness import check, log, wait_until

FIELD = "LUT service host"
LOCAL = "On this computer (ALEXA look filter)"
REFUSED = "Not available: The LUT service host must be a host name with an optional port"


def preferences_window(program):
    def look():
        for child in ax.children(program.app):
            if child is None or not ax.showing(child):
                continue
            if ax.find_all(child, "push button", "Formats", only_showing=True):
                return child
        return None

    return wait_until(look, 30, "the preferences window with its Formats button")


def line_reads(window, texts):
    return [ax.name(n) for n in ax.find_all(window, "label", only_showing=True) if ax.name(n) in texts]


def type_host(program, window, value):
    field = ax.find(window, "text", FIELD, what="the LUT service host field")
    ax.click(field)
    ax.key("ctrl+a")
    if value:
        ax.type_text(value)
    else:
        ax.key("BackSpace")
    # Leaving the field sets the host.
    ax.key("Tab")


def lut_service_host(session):
    session.standard(volumes=())
    program = Program(session).start()
    program.choose_menu("Xandorack", "Preferences…")
    window = preferences_window(program)
    ax.press(ax.find(window, "push button", "Formats"))
    wait_until(lambda: ax.find_all(window, "text", FIELD, only_showing=True), 20, "the LUT service host field")
    wait_until(lambda: line_reads(window, (LOCAL,)), 20, "the line %r" % LOCAL)
    log("no host: %r" % LOCAL)
    type_host(program, window, "user:pw@lut.example")
    wait_until(lambda: line_reads(window, (REFUSED,)), 20, "the line %r" % REFUSED)
    log("a host with a login: %r" % REFUSED)
    type_host(program, window, "127.0.0.1:8123")
    wait_until(lambda: line_reads(window, ("LUT service at 127.0.0.1:8123",)), 20, "the service's line")
    log("a loopback host: 'LUT service at 127.0.0.1:8123'")
    status = program.quit(20)
    check(status == 0, "Xandorack ended with status %s" % status)
    host = session.read_preferences().get("lutServiceHost")
    check(host == "127.0.0.1:8123", "the defaults hold lutServiceHost %r" % host)
