"""An ARRIRAW card (24 frames of 3424 x 2202, 12-bit packed, an active area of 2880 x 1620 at
(272, 291)) offloaded through File › Offload… with the device "ARRIRAW": the clip table lists 24
frames at 24 fps, and the program's poster of the clip, decoded by our ARRIRAW frame source and
shown through the ALEXA look, has the grey field at V(0.18) and the bar of the clip's middle frame."""

import os
import re
import struct

import ax
import media
import road
from flows import Program, table_dicts
from harness import check, log, wait_until

CARD = "ARRIRAW_CARD"
CLIP = "A001C001"
FRAMES = 24
RAW_W, RAW_H = 3424, 2202
LEFT, TOP, ACTIVE_W, ACTIVE_H = 272, 291, 2880, 1620
BLACK, WHITE = 256, 4095

# LogC3 EI 800: the sensor's white lands on code 3906 of 4095.
_C, _A, _B, _D = 0.247190, 5.555556, 0.052272, 0.385537
CLIP_LINEAR = (10 ** ((3906 / 4095 - _D) / _C) - _B) / _A
GREY = BLACK + round(0.18 / CLIP_LINEAR * (WHITE - BLACK))
BRIGHT = BLACK + round(0.9 * (WHITE - BLACK))


def _u32(value):
    return struct.pack("<I", value)


def _bcd(value):
    return (value // 10) << 4 | value % 10


def header(index=0):
    """The frame's header; its master time code runs from 07:56:34:12 (bytes 07 56 34 12, the
    hours first) as a camera's does, a frame a frame."""
    h = bytearray(b"\xff" * 4096)
    # Every field the decoder reads; the text fields stay 0xFF (unset).
    h[0:668] = bytes(668)
    h[0:4] = b"ARRI"
    h[4:8] = _u32(0x12345678)
    h[12:16] = _u32(3)
    h[20:28] = _u32(RAW_W) + _u32(RAW_H)
    h[28:32] = _u32(1)
    h[36:52] = _u32(LEFT) + _u32(TOP) + _u32(ACTIVE_W) + _u32(ACTIVE_H)
    h[92:96] = _u32(5600)
    h[100:112] = struct.pack("<3f", 1.0, 1.0, 1.0)
    h[116:128] = _u32(800) + _u32(BLACK) + _u32(WHITE)
    h[128:176] = struct.pack("<12f", 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0)
    h[196:200] = struct.pack("<f", 1.0)
    h[364:376] = _u32(1) + _u32(4242) + bytes([0x44, 0x43, 0x42, 0x41])
    h[416:424] = _u32(24000) + _u32(24000)
    seconds, frames = divmod(34 * 24 + 12 + index, 24)
    h[424:428] = bytes([0x07, 0x56, _bcd(seconds), _bcd(frames)])
    h[432:436] = _u32(24000)
    h[436:440] = bytes(4)
    return bytes(h)


def pack_row(samples):
    """32-bit little-endian words filled from the most significant bit, 12 bits a sample, the two
    samples of each column pair swapped."""
    value = 0
    for i in range(0, len(samples), 2):
        value = (value << 24) | (samples[i + 1] << 12) | samples[i]
    stream = value.to_bytes(len(samples) * 3 // 2, "big")
    return b"".join(stream[i:i + 4][::-1] for i in range(0, len(stream), 4))


def frame(index):
    """An 18 % grey field with a bright bar whose place is the frame's index."""
    grey = pack_row([GREY] * RAW_W)
    bar = [GREY] * RAW_W
    start = LEFT + 40 + index * 100
    for x in range(start, start + 160):
        bar[x] = BRIGHT
    bar_row = pack_row(bar)
    rows = [bar_row if TOP + 1100 <= y < TOP + 1500 else grey for y in range(RAW_H)]
    return header(index) + b"".join(rows)


def make_card(folder):
    clip = os.path.join(folder, CLIP)
    os.makedirs(clip, exist_ok=True)
    for n in range(FRAMES):
        with open(os.path.join(clip, "%s.%07d.ari" % (CLIP, n + 1)), "wb") as out:
            out.write(frame(n))


def offload(program, card, volumes, device="ARRIRAW"):
    program.choose_menu("File", "Offload…")
    program.choose_in_file_dialog(card)
    wizard = program.window(road.WIZARD, timeout=60)
    ax.focus(program.x_window("^%s$" % road.WIZARD))
    combo = ax.find(wizard, "combo box", what="the card layout chooser")
    program.choose_combo_item(combo, device)
    summary = wait_until(lambda: [ax.name(n) for n in ax.find_all(wizard, "label")
                                  if re.search(r"\b1 clips?\b", ax.name(n))], 60, "the wizard to count 1 clip")
    log("wizard: %s" % summary[0])
    program.press_when_enabled(wizard, "Continue")
    wait_until(lambda: ax.find_all(wizard, "label", "Choose copy destinations"), 30, "the destinations page")
    for volume in volumes:
        program.press_when_enabled(wizard, "+")
        program.choose_in_file_dialog(volume)
    wait_until(lambda: ax.find_all(wizard, "label", "%d Destination Paths selected" % len(volumes)), 20,
               "%d destinations chosen" % len(volumes))
    program.press_when_enabled(wizard, "Backup Files")
    program.window_gone(road.WIZARD, timeout=60)
    road.wait_for_job(program, timeout=300)


def check_table(program):
    ax.click(road.sidebar_cell(program, CARD))
    program.choose_menu("View", "Table")
    table = road.versions_table(program)

    def row():
        rows = table_dicts(table)
        found = [r for r in rows if r.get("Name", "").startswith(CLIP)]
        return found[0] if found else None

    found = wait_until(row, 30, "the clip table to list %s" % CLIP)
    log("clip table: %s" % found)
    frames = road.duration_frames(found.get("Duration", ""), fps=24)
    check(frames == FRAMES, "the table shows %s lasting %r, not %d frames" % (CLIP, found.get("Duration"), FRAMES))
    ax.click(road.table_cell(program, CLIP))
    for text in ("%d f" % FRAMES, "1 file with 2 backups"):
        wait_until(lambda: ax.find_all(program.main(), "label", text, only_showing=True), 20,
                   "the clip pane to read %r" % text)
    log("clip pane of %s: %d f, 1 file with 2 backups" % (CLIP, FRAMES))
    return table


def check_poster(session):
    """The clip's poster, made by the program from a frame it decoded, through the ALEXA look: the
    grey field at V(0.18) and the bar of a frame of the clip's middle."""
    from PIL import Image

    folder = os.path.join(session.data, "Korvane", "Xandorack3", "Thumbnails")
    posters = wait_until(lambda: [f for f in os.listdir(folder) if f.endswith(".jpg")] if os.path.isdir(folder) else None,
                         60, "the clip's poster in %s" % folder)
    image = Image.open(os.path.join(folder, posters[0])).convert("L")
    width, height = image.size
    grey = image.getpixel((width * 3 // 4, height // 3))
    check(abs(grey - 104) <= 8, "the poster's grey field is %d of 255, not V(0.18) = 104" % grey)
    box = image.point(lambda v: 255 if v > 200 else 0).getbbox()
    check(box, "the poster shows no bar of the frame's index")
    # The active area fills the poster's width (letterboxed above and below).
    index = round((box[0] * ACTIVE_W / width - 40) / 100)
    check(abs(index - FRAMES // 2) <= 1, "the poster shows frame %d, not the middle of the clip" % index)
    log("poster: grey %d of 255, the bar of frame %d" % (grey, index))


def check_player(program, session):
    """The clip in the player: paused, its grey field at V(0.18) through the default look; the space
    bar plays it (two pictures 1 s apart differ)."""
    import time

    import player
    from PIL import Image

    program.choose_menu("View", "Player")
    program.leave_menu_bar()
    view = player.player_view(program)
    program.focus_main()
    ax.settle(1.5)
    x, y, w, h = ax.extents(view)

    def paused_grey(name):
        image = Image.frombytes("RGB", (w, h), player.picture(session, view, name))
        crop = image.crop((w * 5 // 8, h // 4, w * 7 // 8, h // 2))
        pixels = sorted(crop.getdata(), key=sum)
        grey = pixels[len(pixels) // 2]
        check(abs(grey[1] - 104) <= 4, "the player's grey field is %s, not V(0.18) = 104 of 255" % (grey,))
        return grey

    def plays(name):
        ax.key("space")
        ax.settle(0.3)
        first = player.picture(session, view, name + "-1")
        time.sleep(1.0)
        second = player.picture(session, view, name + "-2")
        check(first != second, "two pictures of the player 1 s apart are the same: the clip does not play")
        ax.key("space")
        ax.settle(0.5)

    log("paused picture: grey field %s" % (paused_grey("arriraw-paused"),))
    plays("arriraw-playing")
    log("space bar: the player's picture changes while playing")

    # The player's ARRIRAW options: Decode Mode 2 decodes at half size. The menu is a popup,
    # which has no accessible tree: the keys walk it (Bypass Filtering, Decode Mode 0, 1, 2).
    button = wait_until(lambda: ax.find_all(program.main(), "push button", "ARRIRAW Decoding", only_showing=True),
                        20, "the player's ARRIRAW Decoding button")[0]
    ax.click(button)
    ax.settle(0.5)
    for _ in range(4):
        ax.key("Down")
    ax.key("Return")
    ax.settle(1.5)
    program.focus_main()
    log("Decode Mode 2: grey field %s" % (paused_grey("arriraw-half-paused"),))
    plays("arriraw-half-playing")
    log("Decode Mode 2: the player's picture changes while playing")


def arriraw_playback(session):
    # A card of 272 MB: volumes larger than the suite's usual ones.
    session.mount_volumes(("DEST_A", "DEST_B"), size="320m")
    session.standard(volumes=())
    card = os.path.join(session.work, CARD)
    make_card(card)
    program = Program(session).start()
    offload(program, card, session.volumes)
    files = media.card_files(card)
    roots = [media.find_copy_root(volume, CARD, files) for volume in session.volumes]
    media.check_copies(card, roots)
    program.focus_main()
    table = check_table(program)
    check_poster(session)
    check_player(program, session)
    status = program.quit(20)
    check(status == 0, "Xandorack ended with status %s" % status)
    clips = road.library_clips(session)
    check(CLIP in clips and clips[CLIP][1:] == (FRAMES, 24.0), "the library holds %s, not %s of %d frames at 24 fps" %
          (clips, CLIP, FRAMES))
    # The first frame's master time code (bytes 07 56 34 12: hours first) is the clip's start,
    # the last frame's its end.
    start = ((7 * 60 + 56) * 60 + 34) * 24 + 12
    rows = session.sqlite("SELECT o.ZNAME, t.ZSTARTFRAME, t.ZENDFRAMEINCLUSIVE FROM ZRESOURCEOWNER o "
                          "JOIN ZTIMECODERANGE t ON o.ZTIMECODERANGE = t.Z_PK")
    ranges = {name: (int(first), int(last)) for name, first, last in rows if name == CLIP}
    check(ranges.get(CLIP) == (start, start + FRAMES - 1),
          "the library's time code range of %s is %s, not 07:56:34:12 (%d) over %d frames" %
          (CLIP, ranges.get(CLIP), start, FRAMES))
    log("library: %s starts at 07:56:34:12" % CLIP)
