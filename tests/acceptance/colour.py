"""The Colour tab over an ALEXA LogC clip: the clip offloaded from an ALEXA reel, its colour space
set to LogC, its row selected and Color chosen in the toolbar: the rack shows the ALEXA look's
panels; the Tangent Wave (the driver's test seam, a folder the environment names) turns the ALEXA
room's level dial, and the stored grade, the Wave's displays and the player's picture follow."""

import os
import subprocess
import time

import ax
import commands
import player
import road
from flows import Program
from harness import CaseFailure, check, log, wait_until

REEL = "A001R1AB"
CLIP = "A001C001_261218_R1AB"
# The reel's second clip: a black-to-white ramp, for the clipping aid.
OTHER_CLIP = "A001C002_261218_R1AB"
RAMP = "nullsrc=size=640x360:rate=24,geq=lum='X*255/W':cb=128:cr=128"
FRAMES = 24
ALEXA_PLUGIN = "com.korvane.importPlugin.arri.alexa"
LOGC = 1
SENSITIVITY = 0.5
# The Wave's level dial (dial 10) moves the look's offset level by a × s + b a step; knob 7 of
# the ALEXA room's first page ("Printer R") the red printer light by 0.0055 × s + 0.0005.
LEVEL_DIAL, LEVEL_A, LEVEL_B = 10, 0.0017, 0.0003
PRINTER_KNOB, KNOB_A, KNOB_B = 7, 0.0055, 0.0005
LEVEL_TURN = 30
PRINTER_TURN = 40


def float32(value):
    import struct

    return struct.unpack("f", struct.pack("f", value))[0]


def step(a, b):
    """The surfaces' step rule, in double precision and stored as a float."""
    return float32(a * SENSITIVITY + b)


def make_alexa_card(folder):
    """An ALEXA reel: "<reel>/<clip>.mov" in ProRes 4444 of a grey ramp with colour bars, the camera
    model in the movie's metadata as the camera writes it."""
    make_alexa_movie(os.path.join(folder, REEL, CLIP + ".mov"), "testsrc2=size=640x360:rate=24")
    make_alexa_movie(os.path.join(folder, REEL, OTHER_CLIP + ".mov"), RAMP)


def make_alexa_movie(path, source):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    result = subprocess.run(
        ["ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
         source, "-frames:v", str(FRAMES), "-c:v", "prores_ks", "-profile:v", "3",
         "-pix_fmt", "yuv422p10le", "-movflags", "use_metadata_tags", "-metadata",
         "com.arri.camera.CameraModel=ALEXA_Mini", path], capture_output=True, text=True, timeout=120)
    check(result.returncode == 0, "ffmpeg could not make %s: %s" % (path, result.stderr.strip()))


def set_logc(session):
    """The clip's colour space set to LogC while the program is not running."""
    table = "ZRESOURCEOWNER"
    result = subprocess.run(["sqlite3", "-cmd", ".timeout 15000", session.library,
                             "UPDATE %s SET ZCOLORSPACE = %d WHERE Z_ENT = %d" %
                             (table, LOGC, road.entity(session, "VideoClip"))],
                            capture_output=True, text=True, timeout=60)
    check(result.returncode == 0, "sqlite3 could not set the colour space: %s" % result.stderr.strip())


def showing_panel(program, title):
    return next((n for n in ax.find_all(program.main(), name_is=title, only_showing=True)
                 if ax.role(n) not in ("push button", "label", "page tab")), None)


class Wave:
    """The driver's file seam: "input" is a FIFO the program reads, "output" the reports it sends."""

    def __init__(self, session):
        self.folder = os.path.join(session.root, "wave")
        os.makedirs(self.folder)
        self.input = os.path.join(self.folder, "input")
        os.mkfifo(self.input)
        self.output = os.path.join(self.folder, "output")
        session.env["KORVANE_WAVE_TEST_TRANSPORT"] = self.folder
        self.stream = None

    def send(self, line):
        if self.stream is None:
            # Opened read-write: the open does not wait for the program, and the FIFO stays open.
            self.stream = os.fdopen(os.open(self.input, os.O_RDWR), "w")
        self.stream.write(line + "\n")
        self.stream.flush()

    def dial(self, number, value):
        report = bytearray(25)
        report[5 + number] = value & 0xFF
        self.send(report.hex())
        self.send(bytes(25).hex())

    def screen(self):
        """The three displays of five 32-character lines, folded from the output reports as the
        panel applies them: [0, display − 1, line − 1, column, count, text…], a whole line (40
        bytes) ending in three zeros."""
        lines = {(d, l): bytearray(b"?" * 32) for d in range(3) for l in range(5)}
        if not os.path.exists(self.output):
            return lines
        with open(self.output) as stream:
            for text in stream:
                r = bytes.fromhex(text.strip())
                if len(r) < 5 or r[0] != 0 or r[1] > 2 or r[2] > 4:
                    continue
                column, count = r[3], r[4]
                if column + count <= 32:
                    lines[(r[1], r[2])][column:column + count] = r[5:5 + count]
        return lines

    def line(self, display, line):
        return self.screen()[(display - 1, line - 1)].decode("latin-1")


def prepared_program(session):
    """The reel offloaded, its clips made LogC, the program started again; returns it."""
    session.standard(volumes=("DEST_A",))
    session.write_preferences({"hardwarePanelSensitivityFactor": SENSITIVITY})
    card = os.path.join(session.work, commands.BIN)
    make_alexa_card(card)
    program = Program(session).start()
    road.offload(program, card, session.volumes, clips=2, device=None)
    status = program.quit(20)
    check(status == 0, "Xandorack ended with status %s" % status)
    rows = session.sqlite("SELECT ZNAME, ZIMPORTPLUGINIDENTIFIER FROM ZRESOURCEOWNER WHERE Z_ENT = %d" %
                          road.entity(session, "VideoClip"))
    check(sorted(rows) == [[CLIP, ALEXA_PLUGIN], [OTHER_CLIP, ALEXA_PLUGIN]],
          "the library holds %s, not the reel's two ALEXA clips" % rows)
    set_logc(session)
    return Program(session).start()


def colour_tab(session):
    wave = Wave(session)
    program = prepared_program(session)
    wave.send("attach")
    program.focus_main()
    commands.select_bin_table(program, CLIP)
    ax.click(toolbar_button(program, "Color"))
    lights = wait_until(lambda: showing_panel(program, "Printer Lights"), 30, "the Printer Lights panel")
    wait_until(lambda: showing_panel(program, "Primaries"), 30, "the Primaries panel")
    session.screenshot("colour-tab")
    log("Color: the rack shows the Printer Lights and Primaries panels")
    del lights

    # The player shows the clip above the rack; the Wave turns the look.
    program.choose_menu("View", "Player")
    program.leave_menu_bar()
    view = player.player_view(program)
    ax.settle(1)
    before = player.picture(session, view, "player-before")
    wave.dial(LEVEL_DIAL, LEVEL_TURN)
    wave.dial(PRINTER_KNOB, PRINTER_TURN)
    level = float32(LEVEL_TURN * step(LEVEL_A, LEVEL_B))
    printer = float32(PRINTER_TURN * step(KNOB_A, KNOB_B))
    stored = wait_until(lambda: stored_grade(session, level, printer), 30,
                        "the library to hold offset %.5f and red printer light %.5f" % (level, printer))
    log("Wave: the stored grade reads offset %s, printer light red %s" % stored)
    shown = "%.2f" % printer
    wait_until(lambda: any(shown in wave.line(d, l) for d in (1, 2, 3) for l in (2, 4)), 20,
               "the Wave's displays to show %s" % shown)
    log("Wave: the displays show %s" % shown)
    after = wait_until(lambda: changed(player.picture(session, view, "player-after"), before), 20,
                       "the player's picture to change")
    del after
    log("player: the picture changed with the grade")

    status = program.quit(20)
    check(status == 0, "Xandorack ended with status %s" % status)


def stored_grade(session, level, printer):
    rows = session.sqlite(
        "SELECT g.ZOFFSETR, g.ZOFFSETG, g.ZOFFSETB, g.ZPRINTERLIGHTSR FROM ZGRADE g JOIN ZVERSION v ON "
        "v.ZVERSIONGRADE = g.Z_PK JOIN ZRESOURCEOWNER o ON v.ZOWNER = o.Z_PK WHERE o.ZNAME = '%s' AND g.Z_ENT = %d"
        % (CLIP, road.entity(session, "AlexaLookGrade")))
    for r, g, b, lights in rows:
        if all(abs(float(v or 0) - level) < 1e-6 for v in (r, g, b)) and abs(float(lights or 0) - printer) < 1e-6:
            return (r, lights)
    return None


def changed(picture, before):
    return picture if picture != before else None


def toolbar_button(program, title):
    buttons = ax.find_all(program.main(), "push button", title, only_showing=True)
    check(buttons, "the toolbar has no button %r" % title)
    return min(buttons, key=lambda b: ax.extents(b)[1])


# ---- display aids ------------------------------------------------------------------------------

DISPLAY_SETTINGS = "Display Settings"
# The clipping thresholds at their defaults: whites from 1 − 0.024 up, blacks to 0.024.
CLIPPING_WHITES = 0.024
CLIPPING_BLACKS = 0.024
MAGENTA, GREEN = (255, 0, 255), (0, 255, 0)
# The player's timecode overlay (top left) and its controls (a band along the bottom, shown while
# the pointer was last over the player) are drawn over the picture, not through its filters.
OVERLAY = (130, 40)
CONTROLS_BAND = 50


def panel_showing(program):
    panels = [w for w in ax.children(program.app) if ax.name(w) == DISPLAY_SETTINGS and ax.showing(w)]
    return panels[0] if panels else None


def pixels(session, view, name):
    from PIL import Image

    x, y, w, h = ax.extents(view)
    path = session.screenshot(name, (x, y, w, h))
    with Image.open(path) as image:
        return w, h, list(image.convert("RGB").getdata())


def luma(rgb):
    r, g, b = (c / 255.0 for c in rgb)
    return 0.2126 * r + 0.7152 * g + 0.0722 * b


def outside_overlay(index, width):
    return not (index % width < OVERLAY[0] and index // width < OVERLAY[1])


def check_channel_view(session, program, view):
    """R: every pixel grey with the red of the unaided picture at the same place (2 codes)."""
    width, _, plain = pixels(session, view, "aids-plain")
    ax.press(ax.find(panel_showing(program), None, "R"))
    def red_view():
        _, _, shown = pixels(session, view, "aids-red")
        bad = [i for i, (p, q) in enumerate(zip(plain, shown)) if outside_overlay(i, width) and
               (max(abs(c - p[0]) for c in q) > 2)]
        return None if bad else shown
    wait_until(red_view, 20, "every pixel of the player to show the red channel as grey")
    log("display aids: R shows the red channel as grey")
    ax.press(ax.find(panel_showing(program), None, "RGB"))
    wait_until(lambda: pixels(session, view, "aids-rgb")[2] == plain, 20, "the RGB view to come back")


def picture_rows(picture, width):
    """The rows of the picture itself: the letterbox rows above and below it are black across."""
    rows = set()
    for row in range(len(picture) // width):
        if max(luma(p) for p in picture[row * width:(row + 1) * width]) > 0.5:
            rows.add(row)
    return rows


def check_clipping(session, program, view):
    width, height, plain = pixels(session, view, "ramp-plain")
    rows = picture_rows(plain, width) - set(range(height - CONTROLS_BAND, height))
    check(rows, "the player shows no picture rows")
    box = ax.find(panel_showing(program), "check box", "Clipping")
    ax.press(box)
    white_from, black_to = 1.0 - CLIPPING_WHITES, CLIPPING_BLACKS
    near = 1.0 / 255.0
    whites = blacks = 0

    def clipped():
        nonlocal whites, blacks
        _, _, shown = pixels(session, view, "ramp-clipping")
        whites = blacks = 0
        for i, (p, q) in enumerate(zip(plain, shown)):
            if not outside_overlay(i, width) or i // width not in rows:
                continue
            y = luma(p)
            if abs(y - white_from) <= near or abs(y - black_to) <= near:
                continue
            if y >= white_from:
                if max(abs(a - b) for a, b in zip(q, MAGENTA)) > 2:
                    return None
                whites += 1
            elif y <= black_to:
                if max(abs(a - b) for a, b in zip(q, GREEN)) > 2:
                    return None
                blacks += 1
            elif max(abs(a - b) for a, b in zip(p, q)) > 2:
                return None
        return shown if whites and blacks else None

    wait_until(clipped, 20, "the clipped whites magenta and the crushed blacks green, nothing else changed")
    log("display aids: clipping marks %d white and %d black pixels, nothing else" % (whites, blacks))
    ax.press(ax.find(panel_showing(program), "check box", "Clipping"))
    wait_until(lambda: pixels(session, view, "ramp-off")[2] == plain, 20, "the picture to come back unaided")
    log("display aids: clipping off, the picture as before")


def colour_display_aids(session):
    program = prepared_program(session)
    program.focus_main()
    commands.select_bin_table(program, CLIP)
    ax.click(toolbar_button(program, "Color"))
    wait_until(lambda: showing_panel(program, "Printer Lights"), 30, "the Printer Lights panel")
    program.choose_menu("View", "Player")
    program.leave_menu_bar()
    view = player.player_view(program)

    # The panel comes with the player; the menu item hides it and shows it again.
    wait_until(lambda: panel_showing(program), 20, "the display settings panel with the player")
    program.choose_menu("View", DISPLAY_SETTINGS)
    wait_until(lambda: not panel_showing(program), 20, "the panel to hide")
    program.choose_menu("View", DISPLAY_SETTINGS)
    wait_until(lambda: panel_showing(program), 20, "the panel to show again")
    log("display aids: View › Display Settings hides and shows the panel")
    program.leave_menu_bar()
    program.focus_main()
    ax.click(toolbar_button(program, "Activity"))
    wait_until(lambda: not panel_showing(program), 20, "the panel to leave with the player")
    ax.click(toolbar_button(program, "Color"))
    wait_until(lambda: panel_showing(program), 20, "the panel to come back with the player")
    log("display aids: the panel leaves and comes back with the player")
    view = player.player_view(program)
    ax.settle(1)
    session.screenshot("display-settings")

    # The channel view over the colour bars, clipping over the ramp, each clip chosen in the table.
    check(colourful(pixels(session, view, "bars")[2]), "the player shows no colour bars")
    check_channel_view(session, program, view)
    program.focus_main()
    program.choose_menu("View", "Table")
    program.leave_menu_bar()
    ax.click(road.table_cell(program, OTHER_CLIP))
    program.choose_menu("View", "Player")
    program.leave_menu_bar()
    view = player.player_view(program)
    wait_until(lambda: not colourful(pixels(session, view, "ramp")[2]), 20, "the player to show the grey ramp")
    ax.settle(1)
    check_clipping(session, program, view)

    status = program.quit(20)
    check(status == 0, "Xandorack ended with status %s" % status)


def colourful(picture):
    return sum(1 for p in picture if max(p) - min(p) > 60) > len(picture) // 4




# ---- the Tangent hub ---------------------------------------------------------------------------

HUB_RING = 0x33001  # the first channel's ring: the look's offset level
RING_A, RING_B = 28.0, 2.0
RING_DELTA = 0.01
ALEXA_MODE = 0x10002


class FakeHub:
    """A hub on a loopback port of its own: one connection, every byte the program sends kept."""

    def __init__(self, session):
        import socket
        import threading

        self.server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.server.bind(("127.0.0.1", 0))
        self.server.listen(1)
        self.server.settimeout(120)
        session.env["KORVANE_TANGENT_HUB_PORT"] = str(self.server.getsockname()[1])
        self.client = None
        self.received = b""
        self.closed = False
        self.lock = threading.Lock()
        self.thread = threading.Thread(target=self._serve, daemon=True)
        self.thread.start()

    def _serve(self):
        try:
            self.client, _ = self.server.accept()
        except OSError:
            return
        self.client.settimeout(0.2)
        while not self.closed:
            try:
                data = self.client.recv(65536)
            except OSError as error:
                if "timed out" in str(error):
                    continue
                break
            if not data:
                break
            with self.lock:
                self.received += data

    def has(self, data):
        with self.lock:
            return data in self.received

    def send(self, data):
        self.client.sendall(data)

    @staticmethod
    def u32(value):
        import struct

        return struct.pack(">I", value)

    @staticmethod
    def f32(value):
        import struct

        return struct.pack(">f", value)

    def body(self, payload):
        self.send(self.u32(len(payload)) + payload)

    def value_reply(self, parameter):
        """The value of the last 0x82 reply for the parameter, or None."""
        import struct

        with self.lock:
            data = self.received
        head = self.u32(16) + self.u32(0x82) + self.u32(parameter)
        at = data.rfind(head)
        if at < 0 or len(data) < at + 16:
            return None
        return struct.unpack(">f", data[at + 12:at + 16])[0]

    def close(self):
        self.closed = True
        if self.client:
            self.client.close()
        self.server.close()


def stored_offset(session):
    rows = session.sqlite(
        "SELECT g.ZOFFSETR FROM ZGRADE g JOIN ZVERSION v ON v.ZVERSIONGRADE = g.Z_PK JOIN ZRESOURCEOWNER o ON "
        "v.ZOWNER = o.Z_PK WHERE o.ZNAME = '%s' AND g.Z_ENT = %d" % (CLIP, road.entity(session, "AlexaLookGrade")))
    return float(rows[0][0] or 0) if rows else None


def colour_hub(session):
    hub = FakeHub(session)
    program = prepared_program(session)
    program.focus_main()
    commands.select_bin_table(program, CLIP)
    time.sleep(2)
    check(hub.client is None, "the program reached the hub before the Colour tab was shown")
    ax.click(toolbar_button(program, "Color"))
    wait_until(lambda: hub.client, 30, "the program to connect to the hub once the Colour tab shows")
    # The hub's greeting (protocol 1, two entries) and the program's 0x81 answer.
    hub.body(hub.u32(1) + hub.u32(1) + hub.u32(2) + bytes(16))
    wait_until(lambda: hub.has(hub.u32(0x81)), 20, "the program's 0x81 reply")
    wait_until(lambda: hub.has(hub.u32(8) + hub.u32(0x85) + hub.u32(ALEXA_MODE)), 20, "the ALEXA room's mode 0x10002")
    log("hub: connected after the Colour tab showed, 0x81 answered, mode 0x%X" % ALEXA_MODE)

    hub.body(hub.u32(2) + hub.u32(HUB_RING) + hub.f32(RING_DELTA))
    level = float32(RING_DELTA * step(RING_A, RING_B))
    reply = wait_until(lambda: hub.value_reply(HUB_RING), 20, "the 0x82 reply to the ring")
    check(abs(reply - level) < 1e-5, "the hub was answered %s for the ring, not %s" % (reply, level))
    wait_until(lambda: stored_offset(session) is not None and abs(stored_offset(session) - level) < 1e-5, 30,
               "the library to hold the offset %s" % level)
    log("hub: the ring moved the stored offset to %s, answered %s" % (level, reply))

    # The protocol's byte example (a value request of 0x2A), the menu and mode commands with their
    # fields, then a length word of 2 MB, and the hub goes away.
    hub.send(bytes.fromhex("000000080000000400 00002A".replace(" ", "")))
    wait_until(lambda: hub.value_reply(0x2A) is not None, 20, "the reply to the value request of 0x2A")
    hub.body(hub.u32(5) + hub.u32(0x100) + hub.f32(1.0))
    hub.body(hub.u32(6) + hub.u32(0x100))
    hub.body(hub.u32(7) + hub.u32(0x100))
    hub.body(hub.u32(9) + hub.u32(0x10001))
    hub.send(hub.u32(2 * 1024 * 1024))
    time.sleep(1)
    hub.close()
    time.sleep(1)
    check(toolbar_button(program, "Browse") is not None, "the program stopped answering")
    log("hub: after the bad length and the hub's close the program still answers")

    status = program.quit(20)
    check(status == 0, "Xandorack ended with status %s" % status)
    offset = stored_offset(session)
    check(offset is not None and abs(offset - level) < 1e-5, "the stored offset is %s, not %s" % (offset, level))
    log("library: the offset stays %s" % offset)
