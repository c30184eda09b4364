"""The format pane's LUT service host: Xandorack › Preferences…, Formats, the field typed into
and left; the line under it says who makes the look LUTs, and the defaults keep the host."""

import ax
from flows import Program
from harness import check, log, wait_until

FIELD = "LUT service host"
LOCAL = "On this computer (ALEXA look filter)"
REFUSED = "Not available: The LUT service host must be a host name with an optional port"


def formats_item(window):
    # The toolbar's checkable item, a check box to Qt's bridge.
    return ax.find(window, "check box", "Formats", what="the Formats item of the preferences' toolbar")


def host_fields(window):
    # The line edit, which Qt's bridge shows as a text or a frame by its accessible name.
    return [n for n in ax.find_all(window, None, FIELD, only_showing=True) if ax.role(n) in ("text", "frame", "entry")]


def line_reads(window, texts):
    return [ax.name(n) for n in ax.find_all(window, "label", only_showing=True) if ax.name(n) in texts]


def type_host(program, window, value):
    field = wait_until(lambda: host_fields(window), 20, "the LUT service host field")[0]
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
    window = program.window("Preferences")
    ax.do_action(formats_item(window), "Toggle", "Press")
    wait_until(lambda: host_fields(window), 20, "the LUT service host field")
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
