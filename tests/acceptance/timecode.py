"""File › Append Timecode Track… over movies offloaded from ALEXA, QTake and GoPro cards: every
writable movie ends with exactly one timecode track, the start and reel its clip holds in the
library, its video and audio packets unchanged; a movie in a read-only folder is left as it was and
named in the failure report; "Cancel" in the warning writes nothing, and once its check box is
ticked the warning no longer shows. The ALEXA movie recorded at 10:00:00:00 and the QTake one at
00:59:59;28 keep their starts, which the library took from them."""

import hashlib
import json
import os
import subprocess

import ax
import road
from flows import MAIN_WINDOW, WINDOW_ROLES, Program
from harness import CaseFailure, check, log, wait_until

WIZARD_STEP = "Choose clips for adding timecode"
WARNING = "You are about to change files in place"
REPORT = "Timecode tracks were not added to"

# card folder, device, relative path, ffmpeg options (rate and timecode)
MOVIES = [
    ("ALEXA", "ARRI ALEXA", "A001R1AB/A001C001_261219_R1AB.mov", ["-r", "24", "-timecode", "10:00:00:00"]),
    ("ALEXA", "ARRI ALEXA", "A001R1AB/A001C002_261219_R1AB.mov", ["-r", "24"]),
    ("QTAKE", "QTake", "Day1_T001.mov", ["-r", "30000/1001", "-timecode", "00:59:59;28"]),
    ("GOPRO", "GoPro HERO", "DCIM/100GOPRO/GOPR0001.MP4", ["-r", "25"]),
]
READ_ONLY_CARD = "GOPRO"


def make_movies(work):
    for card, _, relative, options in MOVIES:
        path = os.path.join(work, card, relative)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        result = subprocess.run(
            ["ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=320x240",
             "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000", "-t", "2"] + options +
            ["-c:v", "mpeg4", "-q:v", "5", "-c:a", "aac", "-shortest", path],
            capture_output=True, text=True, timeout=120)
        check(result.returncode == 0, "ffmpeg could not make %s: %s" % (relative, result.stderr.strip()))
        if card == "QTAKE":
            with open(os.path.splitext(path)[0] + ".xml", "w") as out:
                out.write('<?xml version="1.0" encoding="UTF-8"?>\n<qtake><clip name="Day1_T001"/></qtake>\n')


def offload_card(program, card, device, volumes, clips):
    program.choose_menu("File", "Offload…")
    program.choose_in_file_dialog(card)
    wizard = program.window(road.WIZARD, timeout=60)
    ax.focus(program.x_window("^%s$" % road.WIZARD))
    combo = ax.find(wizard, "combo box", what="the card layout chooser")
    program.choose_combo_item(combo, device)
    pattern = "%d clip" % clips
    wait_until(lambda: [ax.name(n) for n in ax.find_all(wizard, "label") if pattern in ax.name(n)], 60,
               "the wizard to count %s" % pattern)
    program.press_when_enabled(wizard, "Continue")
    wait_until(lambda: ax.find_all(wizard, "label", "Choose copy destinations"), 30, "the destinations page")
    # A later offload of the session starts with the destinations already chosen: adding one again
    # would only be refused.
    chosen = "%d Destination Paths selected" % len(volumes)
    if not ax.find_all(wizard, "label", chosen):
        for volume in volumes:
            program.press_when_enabled(wizard, "+")
            program.choose_in_file_dialog(volume)
    wait_until(lambda: ax.find_all(wizard, "label", "%d Destination Paths selected" % len(volumes)), 20,
               "%d destinations chosen" % len(volumes))
    program.press_when_enabled(wizard, "Backup Files")
    program.window_gone(road.WIZARD, timeout=60)
    road.wait_for_job(program)
    program.focus_main()


def copies_of(session, work, card, relative):
    """The movie on the card and its copies on the volumes."""
    paths = [os.path.join(work, card, relative)]
    name = os.path.basename(relative)
    for volume in session.volumes:
        for root, _, files in os.walk(volume):
            if name in files:
                paths.append(os.path.join(root, name))
    check(len(paths) == 1 + len(session.volumes), "the copies of %s are %s" % (relative, paths))
    return paths


def probe(path):
    """(timecode streams as (timecode, reel) pairs, checksum of the video and audio packets)."""
    result = subprocess.run(["ffprobe", "-v", "error", "-select_streams", "d", "-show_entries",
                             "stream_tags=timecode,reel_name", "-of", "json", path],
                            capture_output=True, text=True, timeout=60)
    check(result.returncode == 0, "ffprobe cannot read %s: %s" % (path, result.stderr.strip()))
    streams = [(s.get("tags", {}).get("timecode"), s.get("tags", {}).get("reel_name"))
               for s in json.loads(result.stdout).get("streams", [])]
    kinds = subprocess.run(["ffprobe", "-v", "error", "-show_entries", "stream=index,codec_type", "-of", "json", path],
                           capture_output=True, text=True, timeout=60)
    media_streams = {str(s["index"]) for s in json.loads(kinds.stdout).get("streams", [])
                     if s.get("codec_type") in ("video", "audio")}
    packets = subprocess.run(["ffprobe", "-v", "error", "-show_data_hash", "MD5", "-show_entries",
                              "packet=stream_index,pts,size,data_hash", "-of", "json", path],
                             capture_output=True, text=True, timeout=60)
    check(packets.returncode == 0 and packets.stdout, "ffprobe cannot read the packets of %s: %s" %
          (path, packets.stderr.strip()))
    lines = ["%s %s %s %s" % (p.get("stream_index"), p.get("pts"), p.get("size"), p.get("data_hash"))
             for p in json.loads(packets.stdout).get("packets", []) if str(p.get("stream_index")) in media_streams]
    check(lines, "%s has no video or audio packets" % path)
    return streams, hashlib.md5("\n".join(lines).encode()).hexdigest()


def mediainfo_timecode(path):
    result = subprocess.run(["mediainfo", "--Inform=Other;%TimeCode_FirstFrame%\\n", path],
                            capture_output=True, text=True, timeout=60)
    return [line for line in result.stdout.splitlines() if line.strip()]


def timecode_text(start, fps, drop):
    """The timecode of a frame count as ffprobe writes it (";" before the frames with drop frame)."""
    nominal = int(round(fps))
    if drop:
        drop_frames = 2 if nominal == 30 else 4
        per_ten = nominal * 600 - drop_frames * 9
        per_minute = nominal * 60 - drop_frames
        tens, rest = divmod(start, per_ten)
        extra = 0 if rest < drop_frames else drop_frames * ((rest - drop_frames) // per_minute)
        start = start + drop_frames * 9 * tens + extra
    frames = start % nominal
    seconds = start // nominal
    return "%02d:%02d:%02d%s%02d" % (seconds // 3600, seconds // 60 % 60, seconds % 60, ";" if drop else ":", frames)


def library_timecodes(session):
    """clip name → (start frame, fps, drop flag, reel name) as the library holds them."""
    rows = session.sqlite(
        "SELECT o.ZNAME, t.ZSTARTFRAME, t.ZFPS, t.ZDROPFLAG, t.ZREELNAME FROM ZRESOURCEOWNER o "
        "JOIN ZTIMECODERANGE t ON o.ZTIMECODERANGE = t.Z_PK WHERE o.Z_ENT = %d" % road.entity(session, "VideoClip"))
    return {name: (int(float(start or 0)), float(fps or 0), bool(int(drop or 0)), reel or "")
            for name, start, fps, drop, reel in rows}


def windows_with_label(program, text):
    found = []
    for child in ax.children(program.app):
        if child is None or ax.role(child) not in WINDOW_ROLES or ax.name(child) == MAIN_WINDOW:
            continue
        if ax.showing(child) and [n for n in ax.find_all(child, "label") if text in ax.name(n)]:
            found.append(child)
    return found


def wait_window_with_label(program, text, timeout=30):
    return wait_until(lambda: (windows_with_label(program, text) or [None])[0], timeout, "a window saying %r" % text)


def open_wizard(program, bin_name):
    program.focus_main()
    ax.click(road.sidebar_cell(program, bin_name))
    program.choose_menu("File", "Append Timecode Track…")
    return wait_window_with_label(program, WIZARD_STEP)


def tick_every_row(wizard, count):
    """Ticks the rows the selection left unticked, by clicking their check box cells."""
    table = wait_until(lambda: ax.find_all(wizard, "table", only_showing=True), 20, "the wizard's clip list")[0]
    rows = ax.fresh(table).queryTable()
    for row in range(rows.nRows):
        cell = rows.getAccessibleAt(row, 0)
        if cell is not None and not ax.has_state(cell, ax.pyatspi.STATE_CHECKED):
            ax.click(cell)
    text = "1 Clip selected" if count == 1 else "%d Clips selected" % count
    wait_until(lambda: [n for n in ax.find_all(wizard, "label") if ax.name(n).startswith(text)], 20,
               "the wizard to read %s" % text)


def finish_wizard(program, wizard, answer="OK", suppress=False, expect_warning=True):
    program.press_when_enabled(wizard, "Finish")
    if not expect_warning:
        return
    alert = wait_window_with_label(program, WARNING)
    if suppress:
        box = ax.find(alert, "check box", "Don't show this message again")
        ax.press(box)
        wait_until(lambda: ax.has_state(box, ax.pyatspi.STATE_CHECKED), 10, "the warning's check box ticked")
    program.press_when_enabled(alert, answer)


def timecode_track(session):
    session.standard(volumes=("DEST_A", "DEST_B"))
    make_movies(session.work)
    program = Program(session).start()
    for card, device in (("ALEXA", "ARRI ALEXA"), ("QTAKE", "QTake"), ("GOPRO", "GoPro HERO")):
        count = len([m for m in MOVIES if m[0] == card])
        offload_card(program, os.path.join(session.work, card), device, session.volumes, count)

    copies = {relative: copies_of(session, session.work, card, relative) for card, _, relative, _ in MOVIES}
    before = {path: probe(path) for paths in copies.values() for path in paths}
    snapshot = {path: open(path, "rb").read() for paths in copies.values() for path in paths}

    # Every copy of the GoPro movie in a folder that cannot be written: a read-only bind mount of
    # each folder (permissions alone do not hold back the namespace's root).
    read_only = [m for m in MOVIES if m[0] == READ_ONLY_CARD][0][2]
    for path in copies[read_only]:
        folder = os.path.dirname(path)
        for command in (["mount", "--bind", folder, folder], ["mount", "-o", "remount,bind,ro", folder]):
            result = subprocess.run(command, capture_output=True, text=True)
            check(result.returncode == 0, "%s: %s" % (" ".join(command), result.stderr.strip()))

    # Cancel in the warning: nothing written, the wizard stays on its step.
    wizard = open_wizard(program, "ALEXA")
    tick_every_row(wizard, 2)
    finish_wizard(program, wizard, answer="Cancel")
    wait_until(lambda: not windows_with_label(program, WARNING), 20, "the warning to close")
    check(ax.showing(wizard), "the wizard closed after Cancel")
    for path in copies[MOVIES[0][2]] + copies[MOVIES[1][2]]:
        check(open(path, "rb").read() == snapshot[path], "Cancel changed %s" % path)
    log("Cancel in the warning: nothing written, the wizard open")

    finish_wizard(program, wizard, answer="OK")
    wait_until(lambda: not ax.showing(wizard), 60, "the wizard to close after its work")

    # The box ticked in the warning: the QTake movie (29.97, drop frame) written.
    wizard = open_wizard(program, "QTAKE")
    tick_every_row(wizard, 1)
    finish_wizard(program, wizard, answer="OK", suppress=True)
    wait_until(lambda: not ax.showing(wizard), 60, "the wizard to close after its work")

    # With "dontShowTimeCodeWizardWarning" set, no warning; the read-only movie is named in the
    # report, then the wizard closes.
    wizard = open_wizard(program, "GOPRO")
    tick_every_row(wizard, 1)
    finish_wizard(program, wizard, expect_warning=False)
    report = wait_window_with_label(program, REPORT, timeout=60)
    check(not windows_with_label(program, WARNING), "the warning showed although it was suppressed")
    texts = [ax.name(n) for n in ax.find_all(report, "label")]
    check([t for t in texts if "Timecode tracks were not added to 1 of 1 files" in t],
          "the report reads %s" % texts)
    check([t for t in texts if os.path.basename(read_only) in t], "the report does not name %s: %s" % (read_only, texts))
    log("report: %s" % texts)
    program.press_when_enabled(report, "OK")
    wait_until(lambda: not ax.showing(wizard), 60, "the wizard to close after the report")

    for path in copies[read_only]:
        subprocess.run(["umount", os.path.dirname(path)], capture_output=True)
    status = program.quit(20)
    check(status == 0, "Xandorack ended with status %s" % status)
    check(session.read_preferences().get("dontShowTimeCodeWizardWarning") is True,
          "the warning's check box did not store dontShowTimeCodeWizardWarning")

    library = library_timecodes(session)
    for card, _, relative, _ in MOVIES:
        clip = os.path.splitext(os.path.basename(relative))[0]
        changed = [p for p in copies[relative] if open(p, "rb").read() != snapshot[p]]
        if card == READ_ONLY_CARD:
            check(not changed, "the read-only movie %s changed: %s" % (relative, changed))
            continue
        check(len(changed) == 1, "%s: the files changed are %s, not one of %s" % (relative, changed, copies[relative]))
        path = changed[0]
        start, fps, drop, reel = library[clip]
        expected = timecode_text(max(start, 0), fps, drop)
        streams, packets = probe(path)
        check(len(streams) == 1, "%s holds %d timecode streams: %s" % (path, len(streams), streams))
        check(streams[0][0] == expected, "%s starts at %s, the library holds %s" % (path, streams[0][0], expected))
        if reel:
            check(streams[0][1] == reel, "%s names the reel %r, the library %r" % (path, streams[0][1], reel))
        check(packets == before[path][1], "the video or audio packets of %s changed" % path)
        info = mediainfo_timecode(path)
        check(expected.replace(";", ":") in [t.replace(";", ":") for t in info],
              "mediainfo reads the timecode of %s as %s, not %s" % (path, info, expected))
        old = snapshot[path]
        new = open(path, "rb").read()
        check(len(new) > len(old) and new[len(old):len(old)] == b"", "%s did not grow" % path)
        differing = [i for i in range(len(old)) if old[i] != new[i]]
        check(len(differing) <= 4, "%s changed %d bytes within its old length" % (path, len(differing)))
        log("%s: %s reel %r, packets unchanged, %d bytes changed in place" % (path, expected, reel, len(differing)))
    starts = {os.path.basename(relative): options[-1] for _, _, relative, options in MOVIES if "-timecode" in options}
    for name, start in starts.items():
        clip = os.path.splitext(name)[0]
        begin, fps, drop, _ = library[clip]
        check(timecode_text(begin, fps, drop) == start, "the library holds %s for %s, recorded at %s" %
              (timecode_text(begin, fps, drop), clip, start))
