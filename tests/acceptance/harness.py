"""The private world of one case, made inside the namespace, display and session bus of run.py:
home and XDG folders with preferences, a system bus with logind and UDisks2 mocks, the
accessibility bus, two volumes under /media, a window manager, and the started program."""

import os
import plistlib
import shutil
import subprocess
import sys
import tempfile
import time
import traceback

BUS_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:dir=%s</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
"""

# The volumes the program sees as drives: a block device with a file system mounted at each.
UDISKS_SETUP = """
import dbus, sys
bus = dbus.bus.BusConnection(sys.argv[1])
base = '/org/freedesktop/UDisks2'
def mock(path):
    return dbus.Interface(bus.get_object('org.freedesktop.UDisks2', path), 'org.freedesktop.DBus.Mock')
def point(path):
    return dbus.Array([dbus.Byte(b) for b in path.encode() + b'\\0'], signature='y')
root = mock(base)
for mount in sys.argv[2:]:
    # Object paths take letters, digits and "_" only; a volume may be named "SHUTTLE A".
    name = ''.join(c if c.isalnum() else '_' for c in mount.rsplit('/', 1)[-1])
    drive = base + '/drives/' + name
    block = base + '/block_devices/' + name
    root.AddObject(drive, 'org.freedesktop.UDisks2.Drive',
                   {'Ejectable': dbus.Boolean(True), 'CanPowerOff': dbus.Boolean(True)},
                   [('Eject', 'a{sv}', '', ''), ('PowerOff', 'a{sv}', '', '')])
    root.AddObject(block, 'org.freedesktop.UDisks2.Block', {'Drive': dbus.ObjectPath(drive)}, [])
    mock(block).AddProperties('org.freedesktop.UDisks2.Filesystem',
                              {'MountPoints': dbus.Array([point(mount)], signature='ay')})
    mock(block).AddMethod('org.freedesktop.UDisks2.Filesystem', 'Unmount', 'a{sv}', '', '')
"""

SCREENSAVER_SETUP = """
import dbus
bus = dbus.SessionBus()
mock = dbus.Interface(bus.get_object('org.freedesktop.ScreenSaver', '/org/freedesktop/ScreenSaver'),
                      'org.freedesktop.DBus.Mock')
mock.AddMethod('', 'Inhibit', 'ss', 'u', 'ret = 7')
mock.AddMethod('', 'UnInhibit', 'u', '', '')
"""

PYTHON = "/usr/bin/python3"
BUNDLE_IDENTIFIER = "com.korvane.Xandorack3"
LIBRARY_NAME = "Xandorack3"


class CaseFailure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise CaseFailure(message)


# Every wait's timeout is stretched by this factor (KORVANE_ACCEPTANCE_TIME_SCALE, default 3): the
# suite runs beside the whole test run on shared machines, where the program and the accessibility
# bus answer late. Waits end as soon as their condition holds, so only failures take longer.
TIME_SCALE = float(os.environ.get("KORVANE_ACCEPTANCE_TIME_SCALE", "3"))


def wait_until(condition, timeout, what, interval=0.1):
    """Polls condition until it gives a true value, which it returns; fails naming what after timeout."""
    timeout *= TIME_SCALE
    deadline = time.monotonic() + timeout
    last_error = None
    while True:
        try:
            value = condition()
            if value:
                return value
        except CaseFailure:
            raise
        except Exception as error:  # a node that went away while looked at: ask again
            last_error = error
        if time.monotonic() > deadline:
            detail = " (last error: %r)" % last_error if last_error else ""
            raise CaseFailure("timed out after %.0f s waiting for %s%s" % (timeout, what, detail))
        time.sleep(interval)


def log(message):
    print("[%7.2f] %s" % (time.monotonic() - _START, message), flush=True)


_START = time.monotonic()


class Session:
    """Every process a case starts, stopped by its own id when the case ends."""

    def __init__(self, build_dir, case_name, keep):
        self.build_dir = build_dir
        self.program = os.path.join(build_dir, "bin", "Xandorack")
        self.keep = keep
        self.root = tempfile.mkdtemp(prefix="korvane-acceptance-%s-" % case_name)
        self.home = os.path.join(self.root, "home")
        self.config = os.path.join(self.root, "config")
        self.data = os.path.join(self.root, "data")
        self.state = os.path.join(self.root, "state")
        self.cache = os.path.join(self.root, "cache")
        self.runtime = os.path.join(self.root, "runtime")
        self.work = os.path.join(self.root, "work")
        for folder in (self.home, self.config, self.data, self.state, self.cache, self.runtime, self.work):
            os.makedirs(folder)
        os.chmod(self.runtime, 0o700)
        self.library_folder = os.path.join(self.data, "Korvane", LIBRARY_NAME)
        self.library = os.path.join(self.library_folder, LIBRARY_NAME + ".kxdb")
        self.preferences_file = os.path.join(self.config, "Korvane", BUNDLE_IDENTIFIER + ".plist")
        self.processes = []  # (name, Popen), stopped last first
        self.app = None
        self.app_log = os.path.join(self.root, "xandorack.log")
        self.volumes = []
        # A command the program is started under (setpriv for a case that needs it without some
        # capability); empty for most cases.
        self.launch_prefix = []
        self.env = dict(os.environ)
        self.env.update({
            "HOME": self.home,
            "XDG_CONFIG_HOME": self.config,
            "XDG_DATA_HOME": self.data,
            "XDG_STATE_HOME": self.state,
            "XDG_CACHE_HOME": self.cache,
            "XDG_RUNTIME_DIR": self.runtime,
            "QT_QPA_PLATFORM": "xcb",
            "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
            "QT_ACCESSIBILITY": "1",
            "NO_AT_BRIDGE": "0",
            "LANG": "C.UTF-8",
            "LC_ALL": "C.UTF-8",
            "TZ": "UTC",
        })
        for name in ("QT_QPA_PLATFORMTHEME", "QT_STYLE_OVERRIDE", "QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS"):
            self.env.pop(name, None)
        # The suite's own tools (AT-SPI, dbus) talk to the same buses as the program.
        os.environ.update({k: self.env[k] for k in ("HOME", "XDG_RUNTIME_DIR", "XDG_CONFIG_HOME", "XDG_DATA_HOME",
                                                   "XDG_STATE_HOME", "XDG_CACHE_HOME")})

    # ---- set-up -------------------------------------------------------------------------------

    def start(self, name, command, **kwargs):
        out = open(os.path.join(self.root, name + ".log"), "wb")
        process = subprocess.Popen(command, stdout=out, stderr=subprocess.STDOUT, env=self.env,
                                   stdin=subprocess.DEVNULL, **kwargs)
        self.processes.append((name, process))
        return process

    def write_preferences(self, values):
        """The program's defaults file, written before it starts."""
        os.makedirs(os.path.dirname(self.preferences_file), exist_ok=True)
        with open(self.preferences_file, "wb") as out:
            plistlib.dump(values, out, fmt=plistlib.FMT_XML)

    def read_preferences(self):
        if not os.path.exists(self.preferences_file):
            return {}
        with open(self.preferences_file, "rb") as stream:
            return plistlib.load(stream)

    def mount_volumes(self, names, size="256m", sizes=None):
        """tmpfs file systems under /media, seen only in this namespace; the program counts them as
        volumes, each its own device. sizes gives some of them a size of their own (a volume that
        fills up)."""
        subprocess.run(["mount", "-t", "tmpfs", "-o", "size=16m,mode=0755", "media", "/media"], check=True)
        for name in names:
            point = os.path.join("/media", name)
            os.makedirs(point)
            own = (sizes or {}).get(name, size)
            subprocess.run(["mount", "-t", "tmpfs", "-o", "size=%s,mode=0777" % own, name, point], check=True)
            self.volumes.append(point)
        return list(self.volumes)

    def start_system_bus(self):
        folder = os.path.join(self.root, "system-bus")
        os.makedirs(folder)
        config = os.path.join(self.root, "system-bus.conf")
        with open(config, "w") as out:
            out.write(BUS_CONFIG % folder)
        read, write = os.pipe()
        process = subprocess.Popen(["dbus-daemon", "--nofork", "--config-file=" + config, "--print-address=%d" % write],
                                   pass_fds=(write,), env=self.env, stdin=subprocess.DEVNULL)
        os.close(write)
        self.processes.append(("system-bus", process))
        with os.fdopen(read) as stream:
            address = stream.readline().strip()
        check(address, "the private system bus did not start")
        self.env["DBUS_SYSTEM_BUS_ADDRESS"] = address
        os.environ["DBUS_SYSTEM_BUS_ADDRESS"] = address
        self.start("logind", [PYTHON, "-m", "dbusmock", "--system", "--template", "logind"])
        self.start("udisks", [PYTHON, "-m", "dbusmock", "--system", "org.freedesktop.UDisks2", "/org/freedesktop/UDisks2",
                              "org.freedesktop.DBus.ObjectManager"])
        self.start("screensaver", [PYTHON, "-m", "dbusmock", "--session", "org.freedesktop.ScreenSaver",
                                   "/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver"])
        wait_until(lambda: self._bus_has("--system", "org.freedesktop.login1")
                   and self._bus_has("--system", "org.freedesktop.UDisks2")
                   and self._bus_has("--session", "org.freedesktop.ScreenSaver"), 30, "the D-Bus mocks")
        subprocess.run([PYTHON, "-c", UDISKS_SETUP, address] + self.volumes, check=True, env=self.env)
        subprocess.run([PYTHON, "-c", SCREENSAVER_SETUP], check=True, env=self.env)

    def _bus_has(self, bus, name):
        probe = subprocess.run(["dbus-send", bus, "--print-reply", "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                                "org.freedesktop.DBus.NameHasOwner", "string:" + name],
                               capture_output=True, text=True, env=self.env)
        return probe.returncode == 0 and "boolean true" in probe.stdout

    def start_accessibility(self):
        self.start("at-spi-bus", ["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"])
        wait_until(lambda: self._bus_has("--session", "org.a11y.Bus"), 30, "the accessibility bus")

    def start_window_manager(self):
        self.start("openbox", ["openbox", "--sm-disable", "--config-file", self._openbox_config()])

        def managed():
            probe = subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], capture_output=True, text=True)
            return probe.returncode == 0 and "window id" in probe.stdout

        wait_until(managed, 30, "the window manager")

    def _openbox_config(self):
        # The stock configuration with the desktop's key bindings left out, so that every key reaches the
        # program, but Alt+F4, which asks a window to close as its close button does.
        source = "/etc/xdg/openbox/rc.xml"
        target = os.path.join(self.root, "openbox-rc.xml")
        with open(source) as stream:
            text = stream.read()
        start, end = text.find("<keyboard>"), text.find("</keyboard>")
        if start >= 0 and end > start:
            text = text[:start] + ("<keyboard><chainQuitKey>C-g</chainQuitKey>"
                                          "<keybind key=\"A-F4\"><action name=\"Close\"/></keybind></keyboard>") + text[end + len("</keyboard>"):]
        with open(target, "w") as out:
            out.write(text)
        return target

    def standard(self, volumes=("DEST_A", "DEST_B"), sizes=None):
        """The set-up most cases share."""
        if volumes:
            self.mount_volumes(volumes, sizes=sizes)
        self.start_system_bus()
        self.start_accessibility()
        self.start_window_manager()

    # ---- the program --------------------------------------------------------------------------

    def launch(self, arguments=(), timeout=90):
        """Starts Xandorack and waits for its library window; returns its X window id."""
        out = open(self.app_log, "ab")
        self.app = subprocess.Popen(self.launch_prefix + [self.program] + list(arguments), stdout=out, stderr=subprocess.STDOUT,
                                    env=self.env, stdin=subprocess.DEVNULL, cwd=self.work)
        log("started Xandorack (pid %d)" % self.app.pid)
        window = wait_until(lambda: self._exited_check() or self.find_window("^Xandorack$"), timeout,
                            "the library window")
        log("library window %s" % window)
        return window

    def _exited_check(self):
        if self.app.poll() is not None:
            raise CaseFailure("Xandorack ended with status %s before its window showed" % self.app.returncode)
        return None

    def find_window(self, name_pattern):
        probe = subprocess.run(["xdotool", "search", "--all", "--onlyvisible", "--pid", str(self.app.pid), "--name", name_pattern],
                               capture_output=True, text=True)
        ids = probe.stdout.split()
        return ids[0] if ids else None

    def running(self):
        return self.app is not None and self.app.poll() is None

    def wait_exit(self, timeout):
        try:
            return self.app.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            raise CaseFailure("Xandorack did not end within %d s" % timeout)

    def lock_free(self):
        """True when nobody holds the library's lock (flock, as the data store takes it)."""
        if not os.path.exists(self.library):
            return True
        probe = subprocess.run(["flock", "-n", self.library, "true"])
        return probe.returncode == 0

    def sqlite(self, query, database=None):
        result = subprocess.run(["sqlite3", "-readonly", "-cmd", ".timeout 15000", "-separator", "\t",
                                 database or self.library, query],
                                capture_output=True, text=True, timeout=60)
        check(result.returncode == 0, "sqlite3 failed on %r: %s" % (query, result.stderr.strip()))
        return [line.split("\t") for line in result.stdout.splitlines()]

    def screenshot(self, name, box=None):
        """A picture of the screen, or of box (x, y, width, height) of it, in the case's folder."""
        from PIL import ImageGrab

        image = ImageGrab.grab(xdisplay=os.environ.get("DISPLAY"))
        if box:
            x, y, w, h = box
            image = image.crop((x, y, x + w, y + h))
        path = os.path.join(self.root, name + ".png")
        image.save(path)
        return path

    # ---- tear-down ----------------------------------------------------------------------------

    def stop_app(self):
        if self.running():
            self.app.terminate()
            try:
                self.app.wait(timeout=15)
            except subprocess.TimeoutExpired:
                self.app.kill()
                self.app.wait(timeout=15)

    def close(self, failed):
        self.stop_app()
        for name, process in reversed(self.processes):
            if process.poll() is None:
                process.terminate()
                try:
                    process.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait(timeout=10)
        for point in reversed(self.volumes):
            subprocess.run(["umount", point], capture_output=True)
        if self.volumes:
            subprocess.run(["umount", "/media"], capture_output=True)
        if failed or self.keep:
            print("the case's folder is kept: %s" % self.root)
        else:
            shutil.rmtree(self.root, ignore_errors=True)

    def report_failure(self):
        try:
            print("screenshot at failure: %s" % self.screenshot("failure"))
        except Exception as error:
            print("no screenshot: %r" % error)
        if os.path.exists(self.app_log):
            with open(self.app_log, errors="replace") as stream:
                lines = stream.readlines()
            print("---- last lines of Xandorack's output (%s) ----" % self.app_log)
            sys.stdout.writelines(lines[-60:])
            print("----")


def display_up():
    probe = subprocess.run(["xprop", "-root", "_NET_SUPPORTED"], capture_output=True, text=True)
    return probe.returncode == 0


def run_inside(case_name, build_dir, keep):
    import cases

    # The outer run learns that the namespace, display and session bus came up.
    deadline = time.monotonic() + 30
    while not display_up():
        if time.monotonic() > deadline:
            print("the display %s does not answer" % os.environ.get("DISPLAY"))
            return 1
        time.sleep(0.2)
    marker = os.environ.get("KORVANE_ACCEPTANCE_MARKER")
    if marker:
        open(marker, "w").close()
    case = cases.CASES[case_name]
    session = Session(build_dir, case_name, keep)
    failed = True
    try:
        log("case %s in %s" % (case_name, session.root))
        case.function(session)
        failed = False
        log("passed")
        return 0
    except CaseFailure as failure:
        print("FAILED: %s" % failure)
        session.report_failure()
        return 1
    except Exception:
        traceback.print_exc()
        print("FAILED with an error of the suite itself")
        session.report_failure()
        return 1
    finally:
        session.close(failed)
