"""A CinemaDNG card in the Blackmagic layout (48 frames of 2064 x 1096, the active 2048 x 1080 at the
odd origin (9, 17), 12-bit values in 16-bit samples, black 256 and white 4095, colour matrices for illuminants A and
D65, the neutral of a 3200 K white, time codes from 01:00:00:00 at 24 fps) offloaded through
File › Offload… with the device "Blackmagic": the clip pane reads 48 frames at 24 fps from 01:00:00:00,
the library holds the rate, the start and the white balance, the space bar plays the clip, and a
paused picture shows the 18 % grey patch neutral at V(0.18)."""

import os
import time

import ax
import arriraw
import media
import road
from flows import Program, table_dicts
from harness import check, log, wait_until
import player

CARD = "BMPCC_CARD"
CLIP = "A001_2026-12-19_1200_C0001"
FRAMES = 48
RAW_W, RAW_H = 2064, 1096
LEFT, TOP, ACTIVE_W, ACTIVE_H = 9, 17, 2048, 1080
BLACK, WHITE = 256, 4095
KELVIN = 3200

# Camera RGB = XYZ: both matrices the identity, so the neutral of a white is its XYZ.
IDENTITY = (1, 0, 0, 0, 1, 0, 0, 0, 1)


def planckian_xyz(kelvin):
    """XYZ (Y = 1) of the Planckian white: CIE 1960 u, v by Krystek's approximation."""
    t = float(kelvin)
    u = (0.860117757 + 1.54118254e-4 * t + 1.28641212e-7 * t * t) / (1 + 8.42420235e-4 * t + 7.08145163e-7 * t * t)
    v = (0.317398726 + 4.22806245e-5 * t + 4.20481691e-8 * t * t) / (1 - 2.89741816e-5 * t + 1.61456053e-7 * t * t)
    x = 3 * u / (2 * u - 8 * v + 4)
    y = 2 * v / (2 * u - 8 * v + 4)
    return (x / y, 1.0, (1 - x - y) / y)


NEUTRAL = tuple(c / max(planckian_xyz(KELVIN)) for c in planckian_xyz(KELVIN))


def _rationals(values, denominator=10000):
    out = []
    for value in values:
        out += [int(round(value * denominator)), denominator]
    return tuple(out)


def _bcd(value):
    return (value // 10) << 4 | value % 10


def timecode_bytes(index):
    """SMPTE 12M bytes of 01:00:00:00 plus index frames at 24 fps: frames, seconds, minutes, hours."""
    seconds, frames = divmod(index, 24)
    return (_bcd(frames), _bcd(seconds), 0x00, 0x01, 0, 0, 0, 0)


def mosaic(index):
    """RGGB from the active area's origin (where a DNG's CFA pattern starts); an 18 % grey lit at
    3200 K (each site the neutral's share), and a bright bar whose place is the frame's index."""
    import numpy

    rows = numpy.arange(RAW_H)[:, None] - TOP
    columns = numpy.arange(RAW_W)[None, :] - LEFT
    channel = numpy.where(rows % 2 == 0, numpy.where(columns % 2 == 0, 0, 1), numpy.where(columns % 2 == 0, 1, 2))
    share = numpy.array(NEUTRAL)[channel]
    level = numpy.full((RAW_H, RAW_W), 0.18)
    start = LEFT + 40 + index * 40
    level[TOP + 800:TOP + 1000, start:start + 30] = 0.9
    return numpy.round(BLACK + level * share * (WHITE - BLACK)).astype(numpy.uint16)


def write_frame(path, index):
    import tifffile

    tags = [
        (50706, "B", 4, (1, 4, 0, 0), True),  # DNGVersion
        (50707, "B", 4, (1, 1, 0, 0), True),  # DNGBackwardVersion
        (50708, "s", 0, "Korvane Test Camera", True),  # UniqueCameraModel
        (33421, "H", 2, (2, 2), True),  # CFARepeatPatternDim
        (33422, "B", 4, (0, 1, 1, 2), True),  # CFAPattern: RGGB
        (50714, "H", 1, (BLACK,), True),  # BlackLevel
        (50717, "H", 1, (WHITE,), True),  # WhiteLevel
        (50829, "I", 4, (TOP, LEFT, TOP + ACTIVE_H, LEFT + ACTIVE_W), True),  # ActiveArea
        (50721, "2i", 9, _rationals(IDENTITY), True),  # ColorMatrix1
        (50722, "2i", 9, _rationals(IDENTITY), True),  # ColorMatrix2
        (50778, "H", 1, (17,), True),  # CalibrationIlluminant1: A
        (50779, "H", 1, (21,), True),  # CalibrationIlluminant2: D65
        (50728, "2I", 3, _rationals(NEUTRAL), True),  # AsShotNeutral
        (51043, "B", 8, timecode_bytes(index), True),  # TimeCodes
        (51044, "2i", 1, (24, 1), True),  # FrameRate
    ]
    tifffile.imwrite(path, mosaic(index), photometric=32803, extratags=tags, subfiletype=0, metadata=None)


def make_card(folder):
    clip = os.path.join(folder, CLIP)
    os.makedirs(clip, exist_ok=True)
    for n in range(FRAMES):
        write_frame(os.path.join(clip, "%s_%06d.dng" % (CLIP, n)), n)


def check_clip_pane(program):
    ax.click(road.sidebar_cell(program, CARD))
    program.choose_menu("View", "Table")
    table = road.versions_table(program)
    wait_until(lambda: [r for r in table_dicts(table) if r.get("Name", "").startswith(CLIP)], 30,
               "the clip table to list %s" % CLIP)
    ax.click(road.table_cell(program, CLIP))
    # The pane's rate badge reads the bare rate.
    for text in ("%d f" % FRAMES, "24", "1 file with 2 backups"):
        wait_until(lambda: ax.find_all(program.main(), "label", text, only_showing=True), 20,
                   "the clip pane to read %r" % text)
    log("clip pane of %s: %d f at 24 fps, 1 file with 2 backups" % (CLIP, FRAMES))


def grey_of(image_bytes, size):
    """The median colour of the picture's upper left quarter inside the frame (the grey field)."""
    from PIL import Image

    image = Image.frombytes("RGB", size, image_bytes)
    w, h = size
    crop = image.crop((w // 8, h // 4, w // 2, h // 2))
    pixels = sorted(crop.getdata(), key=sum)
    return pixels[len(pixels) // 2]


def cinemadng_playback(session):
    # A card of about 220 MB: volumes larger than the suite's usual ones.
    session.mount_volumes(("DEST_A", "DEST_B"), size="320m")
    session.standard(volumes=())
    card = os.path.join(session.work, CARD)
    make_card(card)
    program = Program(session).start()
    arriraw.offload(program, card, session.volumes, device="Blackmagic")
    files = media.card_files(card)
    roots = [media.find_copy_root(volume, CARD, files) for volume in session.volumes]
    media.check_copies(card, roots)
    program.focus_main()
    check_clip_pane(program)

    program.choose_menu("View", "Player")
    program.leave_menu_bar()
    view = player.player_view(program)
    program.focus_main()
    ax.settle(1)
    x, y, w, h = ax.extents(view)
    paused = player.picture(session, view, "cinemadng-paused")
    grey = grey_of(paused, (w, h))
    log("paused picture: grey field %s" % (grey,))
    check(max(grey) - min(grey) <= 3, "the grey field %s is not neutral (R, G and B within 3 codes)" % (grey,))
    check(abs(grey[1] - 104) <= 4, "the grey field is %d of 255, not V(0.18) = 104" % grey[1])
    ax.key("space")
    ax.settle(0.3)
    first = player.picture(session, view, "cinemadng-playing-1")
    time.sleep(1.0)
    second = player.picture(session, view, "cinemadng-playing-2")
    check(first != second, "two pictures of the player 1 s apart are the same: the clip does not play")
    log("space bar: the player's picture changes while playing")
    ax.key("space")

    status = program.quit(20)
    check(status == 0, "Xandorack ended with status %s" % status)
    clips = road.library_clips(session)
    check(CLIP in clips and clips[CLIP][1:] == (FRAMES, 24.0),
          "the library holds %s, not %s of %d frames at 24 fps" % (clips, CLIP, FRAMES))
    rows = session.sqlite("SELECT o.ZNAME, t.ZSTARTFRAME, o.ZWHITEPOINTKELVIN FROM ZRESOURCEOWNER o "
                          "JOIN ZTIMECODERANGE t ON o.ZTIMECODERANGE = t.Z_PK")
    found = [(int(start), float(kelvin or 0)) for name, start, kelvin in rows if name == CLIP]
    check(found, "the library holds no time code range for %s" % CLIP)
    start, kelvin = found[0]
    check(start == 3600 * 24, "%s starts at frame %d, not 01:00:00:00 (%d)" % (CLIP, start, 3600 * 24))
    check(abs(kelvin - KELVIN) <= 50, "%s has a white balance of %g K, not %d K" % (CLIP, kelvin, KELVIN))
    log("library: %s starts at 01:00:00:00, white balance %g K" % (CLIP, kelvin))
