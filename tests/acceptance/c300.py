"""A Canon C300 card whose clip spans two stream files, offloaded through File › Offload… with the
device "Canon C300": one clip of 150 frames in the library and in the clip table, every file of the
card (the file after the gap and the one in lower case included) equal on both copies."""

import os
import re
import subprocess

import ax
import media
import road
from flows import Program, table_dicts
from harness import check, log, wait_until

CARD = "C300_CARD"
CLIP_FOLDER = "CONTENTS/CLIPS001/AA0001"
# relative path, frames at 25 fps, start timecode
STREAMS = [
    (CLIP_FOLDER + "/AA000101.MXF", 100, "01:00:00:00"),
    (CLIP_FOLDER + "/AA000102.MXF", 50, "01:00:04:00"),
]
RESIDUALS = [
    (CLIP_FOLDER + "/AA000104.MXF", 10, "02:00:00:00"),
    ("CONTENTS/CLIPS001/AB0001/AB000101.mxf", 10, "03:00:00:00"),
]
CLIP_XML = CLIP_FOLDER + "/AA0001M01.XML"
CLIP = "AA000101"
FRAMES = 150


def make_c300_card(folder):
    for relative, frames, timecode in STREAMS + RESIDUALS:
        path = os.path.join(folder, relative)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        # The second stream file's pictures are negated, so that the player shows which file a
        # frame comes from.
        source = "testsrc2=size=320x240:rate=25" + (",negate" if relative == STREAMS[1][0] else "")
        result = subprocess.run(
            ["ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i", source,
             "-frames:v", str(frames), "-c:v", "mpeg2video", "-pix_fmt", "yuv422p", "-b:v", "5M", "-timecode",
             timecode, "-f", "mxf", path], capture_output=True, text=True, timeout=120)
        check(result.returncode == 0, "ffmpeg could not make %s: %s" % (relative, result.stderr.strip()))
    items = "".join('    <Item url="%s" duration="%d"/>\n' % (os.path.basename(r), f) for r, f, _ in STREAMS)
    with open(os.path.join(folder, CLIP_XML), "w") as out:
        out.write('<?xml version="1.0" encoding="UTF-8"?>\n<ClipContent>\n  <ClipName>AA0001</ClipName>\n'
                  '  <MediaList>\n%s  </MediaList>\n</ClipContent>\n' % items)


def offload_c300(program, card, volumes):
    program.choose_menu("File", "Offload…")
    program.choose_in_file_dialog(card)
    wizard = program.window(road.WIZARD, timeout=60)
    ax.focus(program.x_window("^%s$" % road.WIZARD))
    combo = ax.find(wizard, "combo box", what="the card layout chooser")
    program.choose_combo_item(combo, "Canon C300")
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
    road.wait_for_job(program)


def check_table(program, bin_name):
    ax.click(road.sidebar_cell(program, bin_name))
    program.choose_menu("View", "Table")
    table = road.versions_table(program)

    def row():
        rows = [(r.get("Name", ""), r.get("Duration", "")) for r in table_dicts(table)]
        found = [d for n, d in rows if os.path.splitext(n)[0] == CLIP]
        return (rows, found[0]) if found else None

    rows, duration = wait_until(row, 20, "the clip table to list %s" % CLIP)
    frames = road.duration_frames(duration, fps=25)
    check(frames == FRAMES, "the table shows %s lasting %r (%s frames), not %d" % (CLIP, duration, frames, FRAMES))
    # The second stream file is no row of its own; the files outside the run are residual files,
    # listed by their whole names without a duration, not clips.
    names = [n for n, _ in rows]
    second = os.path.basename(STREAMS[1][0])
    check(not [n for n in names if os.path.splitext(n)[0] == os.path.splitext(second)[0]],
          "the clip table lists the second stream file: %s" % rows)
    for relative, _, _ in RESIDUALS:
        name = os.path.basename(relative)
        check(name in names, "the clip table lists %s, not the residual file %s" % (rows, name))
        check(os.path.splitext(name)[0] not in names, "the clip table lists %s as a clip: %s" % (name, rows))
    log("clip table: %s lasts %r" % (CLIP, duration))


def check_library(session, card):
    clips = road.library_clips(session)
    check(list(clips) == [CLIP], "the library holds the clips %s, not only %s" % (sorted(clips), CLIP))
    codec, frames, fps = clips[CLIP]
    check(frames == FRAMES, "clip %s lasts %d frames in the library, not %d" % (CLIP, frames, FRAMES))
    check(abs(fps - 25.0) < 0.01, "clip %s runs at %s fps, not 25" % (CLIP, fps))
    # The clip's files on the card: both stream files (and its XML), none of the residual files.
    rows = session.sqlite(
        "SELECT r.ZRELATIVEPATH FROM ZFILERESOURCE r JOIN ZRESOURCEOWNER o ON r.ZOWNER = o.Z_PK "
        "WHERE o.Z_ENT = %d AND o.ZNAME = '%s' AND r.ZDESTINATIONOFCOPYTASK IS NULL" %
        (road.entity(session, "VideoClip"), CLIP))
    files = {os.path.basename(path or "") for (path,) in rows}
    for relative, _, _ in STREAMS:
        check(os.path.basename(relative) in files, "the clip's files %s lack %s" % (sorted(files), relative))
    for relative, _, _ in RESIDUALS:
        check(os.path.basename(relative) not in files, "the clip's files %s hold %s" % (sorted(files), relative))
    # The clip XML is the clip's sidecar; the files outside the run are residual files.
    sidecar = road.entity(session, "Sidecar")
    linked = session.sqlite(
        "SELECT s.ZNAME FROM Z_%dVIDEOCLIPS j JOIN ZRESOURCEOWNER s ON j.Z_SOURCE = s.Z_PK "
        "JOIN ZRESOURCEOWNER c ON j.Z_DEST = c.Z_PK WHERE s.Z_ENT = %d AND c.ZNAME = '%s'" % (sidecar, sidecar, CLIP))
    check(linked == [[os.path.basename(CLIP_XML)]], "the clip's sidecars are %s, not %s" % (linked, CLIP_XML))
    residuals = {name for (name,) in session.sqlite(
        "SELECT ZNAME FROM ZRESOURCEOWNER WHERE Z_ENT = %d" % road.entity(session, "Residual"))}
    for relative, _, _ in RESIDUALS:
        check(os.path.basename(relative) in residuals, "%s is no residual file: %s" % (relative, sorted(residuals)))
    # Each stream file has a verified copy on each volume, both counted as the clip's.
    copies = session.sqlite(
        "SELECT r.ZRELATIVEPATH, v.ZMOUNTPATH, t.ZSTATEIDENTIFIER, t.ZSTATUS FROM ZFILERESOURCE r "
        "JOIN ZRESOURCEOWNER o ON r.ZOWNER = o.Z_PK JOIN ZVOLUME v ON r.ZVOLUME = v.Z_PK "
        "JOIN ZACTIVITYTASK t ON r.ZDESTINATIONOFCOPYTASK = t.Z_PK WHERE o.Z_ENT = %d AND o.ZNAME = '%s'" %
        (road.entity(session, "VideoClip"), CLIP))
    verified = {(os.path.basename(path), mount) for path, mount, state, status in copies
                if state == road.FINISHED and status == "verify"}
    for relative, _, _ in STREAMS:
        for volume in session.volumes:
            check((os.path.basename(relative), volume) in verified, "no verified copy of %s on %s: %s" %
                  (relative, volume, copies))
    log("library: one clip %s of %d frames with the files %s, each verified on %s" %
        (CLIP, frames, sorted(files), ", ".join(session.volumes)))


def check_playback(program, session):
    """The spanned clip plays as one: the space bar plays it, and frames 105 and 95, reached from
    the middle of the clip (75) by the step keys, come from the second stream file (negated
    pictures: the left bar cyan) and the first (the left bar red)."""
    import time

    import player
    from PIL import Image

    ax.click(road.table_cell(program, CLIP))
    program.choose_menu("View", "Player")
    program.leave_menu_bar()
    view = player.player_view(program)
    program.focus_main()
    ax.settle(1.5)
    ax.key("space")
    ax.settle(0.3)
    first = player.picture(session, view, "c300-playing-1")
    time.sleep(1.0)
    second = player.picture(session, view, "c300-playing-2")
    ax.key("space")
    check(first != second, "two pictures of the player 1 s apart are the same: %s does not play" % CLIP)
    ax.settle(1)
    x, y, w, h = ax.extents(view)

    def left_bar(name):
        image = Image.frombytes("RGB", (w, h), player.picture(session, view, name))
        # The frame is 4:3 in the middle of the view; its left bar is the first seventh.
        width = h * 4 // 3
        left = (w - width) // 2
        crop = image.crop((left + width // 28, h // 3, left + width // 10, h // 2))
        pixels = sorted(crop.getdata(), key=sum)
        return pixels[len(pixels) // 2]

    program.choose_menu("Playback", "Middle of Clip")
    program.leave_menu_bar()
    for _ in range(30):
        ax.key("ctrl+Right")
    ax.settle(1.5)
    late = left_bar("c300-frame-105")
    check(late[0] < 100 and late[1] > 150 and late[2] > 150,
          "frame 105 of %s shows a left bar of %s, not the second stream file's cyan" % (CLIP, late))
    for _ in range(10):
        ax.key("ctrl+Left")
    ax.settle(1.5)
    early = left_bar("c300-frame-95")
    check(early[0] > 150 and early[1] < 100 and early[2] < 100,
          "frame 95 of %s shows a left bar of %s, not the first stream file's red" % (CLIP, early))
    log("player: %s plays; frame 105 from the second stream file %s, frame 95 from the first %s" %
        (CLIP, late, early))


def c300_offload(session):
    session.standard(volumes=("DEST_A", "DEST_B"))
    card = os.path.join(session.work, CARD)
    make_c300_card(card)
    # The playback codec warning is answered for good beforehand (a suppressible alert).
    session.write_preferences({"dontWarnNoC300Codec": True})
    program = Program(session).start()
    offload_c300(program, card, session.volumes)
    files = media.card_files(card)
    roots = [media.find_copy_root(volume, CARD, files) for volume in session.volumes]
    media.check_copies(card, roots)
    log("every file of the card equal on %s" % ", ".join(roots))
    program.focus_main()
    check_table(program, CARD)
    check_playback(program, session)
    status = program.quit(20)
    check(status == 0, "Xandorack ended with status %s" % status)
    check_library(session, card)
