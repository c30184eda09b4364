#!/usr/bin/python3
"""Runs one case of the acceptance suite against the built Xandorack.

    /usr/bin/python3 run.py --build-dir BUILD CASE [--keep]

Outside, it checks the tools, then starts itself again inside a private mount namespace
(`unshare -rm`), a virtual display of its own (`xvfb-run`) and a private session bus
(`dbus-run-session`); inside, the case gets its private home, buses, volumes and window manager
from `harness.Session` and drives the program. Exit status: 0 passed, 1 failed, 77 skipped (only
where the machine lacks a tool or forbids a display or namespace, and never with CI=true).
"""

import sys

sys.dont_write_bytecode = True

import argparse
import fcntl
import os
import shutil
import subprocess
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

SKIP = 77

TOOLS = [
    "xvfb-run", "Xvfb", "xauth", "openbox", "xdotool", "dbus-run-session", "dbus-daemon", "unshare",
    "ffmpeg", "ffprobe", "sqlite3", "xmllint", "cmp", "md5sum", "flock", "mount",
    "mediainfo", "lua5.4", "luac5.4",
]
MODULES = ["pyatspi", "dbus", "dbusmock", "gi", "PIL"]
AT_SPI_LAUNCHER = "/usr/libexec/at-spi-bus-launcher"


def in_ci():
    return os.environ.get("CI", "").lower() in ("1", "true", "yes")


def skip(message):
    """Skips the case, or fails it in CI, where the suite must run."""
    if in_ci():
        print("FAILED (CI=true, so no skip): " + message, file=sys.stderr)
        return 1
    print("skipped: " + message)
    return SKIP


def missing_prerequisite():
    for tool in TOOLS:
        if not shutil.which(tool):
            return tool + " is not installed (bash scripts/setup.sh installs it)"
    if not os.access(AT_SPI_LAUNCHER, os.X_OK):
        return AT_SPI_LAUNCHER + " is missing (package at-spi2-core)"
    for module in MODULES:
        probe = subprocess.run(["/usr/bin/python3", "-c", "import " + module], capture_output=True)
        if probe.returncode != 0:
            return "the Python module %s is missing for /usr/bin/python3" % module
    return None


def namespace_command():
    """The unshare call this machine allows for a private mount namespace, or None."""
    for command in (["unshare", "-rm"], ["unshare", "-m"]):
        probe = subprocess.run(command + ["sh", "-c", "mount -t tmpfs none /media"], capture_output=True)
        if probe.returncode == 0:
            return command
    return None


class DisplayClaim:
    """A display number no other run uses: a lock held for the run, on a number whose X lock is free.
    Numbers from 380 keep clear of xvfb-run -a, which counts up from 99."""

    def __init__(self):
        self.number = None
        self._handle = None
        for number in range(380, 780):
            if os.path.exists("/tmp/.X%d-lock" % number) or os.path.exists("/tmp/.X11-unix/X%d" % number):
                continue
            handle = open(os.path.join(tempfile.gettempdir(), "korvane-acceptance-display-%d.lock" % number), "w")
            try:
                fcntl.flock(handle, fcntl.LOCK_EX | fcntl.LOCK_NB)
            except OSError:
                handle.close()
                continue
            if os.path.exists("/tmp/.X%d-lock" % number):
                handle.close()
                continue
            self.number, self._handle = number, handle
            return
        raise RuntimeError("no free display number")

    def release(self):
        if self._handle:
            self._handle.close()


def outer(args, rest):
    program = os.path.join(args.build_dir, "bin", "Xandorack")
    if not os.access(program, os.X_OK):
        print("missing %s: build the target Xandorack first" % program, file=sys.stderr)
        return 1
    import cases

    if args.case not in cases.CASES:
        print("unknown case %s; cases: %s" % (args.case, ", ".join(sorted(cases.CASES))), file=sys.stderr)
        return 2
    problem = missing_prerequisite()
    if problem:
        return skip(problem)
    unshare = namespace_command()
    if not unshare:
        return skip("this machine forbids a private mount namespace (unshare -rm and unshare -m both fail)")
    width, height = cases.CASES[args.case].screen
    environment = dict(os.environ)
    # The case's own environment is made inside; nothing of the caller's desktop leaks in.
    for name in ("DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "DBUS_SYSTEM_BUS_ADDRESS",
                 "AT_SPI_BUS_ADDRESS", "XAUTHORITY", "SESSION_MANAGER"):
        environment.pop(name, None)
    # A display that does not come up (a number taken at the same moment by a server outside the
    # suite's locks) is tried once more on another number.
    for attempt in range(2):
        claim = DisplayClaim()
        marker = tempfile.NamedTemporaryFile(prefix="korvane-acceptance-started-", delete=False)
        marker.close()
        os.unlink(marker.name)
        try:
            inner = ["/usr/bin/python3", os.path.abspath(__file__), "--inside", "--build-dir", args.build_dir,
                     args.case] + rest
            if args.keep:
                inner.append("--keep")
            command = unshare + [
                "xvfb-run", "-n", str(claim.number), "-s", "-screen 0 %dx%dx24 -nolisten tcp" % (width, height),
                "dbus-run-session", "--"
            ] + inner
            environment["KORVANE_ACCEPTANCE_MARKER"] = marker.name
            status = subprocess.run(command, env=environment).returncode
            started = os.path.exists(marker.name)
        finally:
            claim.release()
            if os.path.exists(marker.name):
                os.unlink(marker.name)
        if started:
            return status
        print("the virtual display %d did not come up (status %d)" % (claim.number, status), file=sys.stderr)
    return skip("xvfb-run cannot start a virtual display here")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build-dir", required=True)
    parser.add_argument("--inside", action="store_true")
    parser.add_argument("--keep", action="store_true", help="keep the case's private folder")
    parser.add_argument("case")
    args, rest = parser.parse_known_args()
    args.build_dir = os.path.abspath(args.build_dir)
    if not args.inside:
        return outer(args, rest)
    import harness

    return harness.run_inside(args.case, args.build_dir, args.keep)


if __name__ == "__main__":
    sys.exit(main())
