"""File › Export › IRCP… after an offload of a card whose folder name holds "&": three movies at
25 fps and a DPX sequence; the bin's versions selected in the clip table, the wizard gone through
to "Save IRCP…" and the save dialog; the project checked with xmllint, its shots read back with
XPath against the lengths ffprobe reads."""

import glob
import os
import struct
import subprocess

import ax
import menus
import road
from flows import Program
from harness import check, log, wait_until

CARD = "A001 R&D"
FPS = 25
MOVIES = [("A001C001.mov", 100), ("A001C002.mov", 50), ("A001C003.mov", 25)]
SEQUENCE_FRAMES = 10
SEQUENCE_FOLDER = "DPX"
FIRST_STEP = "Choose Clips for SpeedGrade/FrameCycler Export"
OPTIONS_STEP = "Choose SpeedGrade/FrameCycler Export Options"


def make_card(folder):
    os.makedirs(os.path.join(folder, SEQUENCE_FOLDER), exist_ok=True)
    for index, (name, frames) in enumerate(MOVIES):
        source = "testsrc2=size=320x180:rate=%d:duration=%f" % (FPS, frames / float(FPS))
        result = subprocess.run(
            ["ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i", source, "-frames:v", str(frames),
             "-c:v", "prores_ks", "-profile:v", "3", "-pix_fmt", "yuv422p10le", "-timecode", "01:00:%02d:00" % index,
             "-metadata", "reel_name=A001", os.path.join(folder, name)],
            capture_output=True, text=True, timeout=120)
        check(result.returncode == 0, "ffmpeg could not make %s: %s" % (name, result.stderr.strip()))
    result = subprocess.run(
        ["ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=320x180:rate=%d" % FPS,
         "-frames:v", str(SEQUENCE_FRAMES), "-f", "image2", "-start_number", "1",
         os.path.join(folder, SEQUENCE_FOLDER, "A001_%07d.dpx")],
        capture_output=True, text=True, timeout=120)
    check(result.returncode == 0, "ffmpeg could not make the DPX sequence: %s" % result.stderr.strip())
    # The television header's frame rate, as recorders write it (ffmpeg leaves it undefined).
    for path in glob.glob(os.path.join(folder, SEQUENCE_FOLDER, "*.dpx")):
        with open(path, "r+b") as frame:
            magic = frame.read(4)
            frame.seek(1940)
            frame.write(struct.pack(">f" if magic == b"SDPX" else "<f", float(FPS)))


def ffprobe_frames(path):
    result = subprocess.run(["ffprobe", "-v", "error", "-select_streams", "v:0", "-count_packets", "-show_entries",
                             "stream=nb_read_packets", "-of", "default=nw=1:nk=1", path],
                            capture_output=True, text=True, timeout=60)
    check(result.returncode == 0, "ffprobe cannot read %s: %s" % (path, result.stderr.strip()))
    return int(result.stdout.strip())


def xpath(path, expression):
    result = subprocess.run(["xmllint", "--xpath", "string(%s)" % expression, path], capture_output=True, text=True)
    check(result.returncode == 0, "xmllint --xpath %r on %s: %s" % (expression, path, result.stderr.strip()))
    return result.stdout.strip("\n")


def select_bin_versions(program):
    ax.click(road.sidebar_cell(program, CARD))
    program.choose_menu("View", "Table")
    ax.click(road.table_cell(program, os.path.splitext(MOVIES[0][0])[0]))
    wait_until(lambda: menus.status_counts(program)[0] == 1, 20, "one clip selected")
    program.choose_menu("Edit", "Select All")
    listed = menus.status_counts(program)[1]
    wait_until(lambda: menus.status_counts(program) == (listed, listed), 20, "every version selected")
    return listed


def ircp_export(session):
    session.standard(volumes=("DEST_A", "DEST_B"))
    card = os.path.join(session.work, CARD)
    make_card(card)
    program = Program(session).start()
    road.offload(program, card, session.volumes, clips=len(MOVIES) + 1)
    program.focus_main()
    listed = select_bin_versions(program)
    check(listed == len(MOVIES) + 1, "the bin lists %d versions, not %d" % (listed, len(MOVIES) + 1))

    program.choose_menu("File", "Export", "IRCP…")
    wizard = program.window_with_label(FIRST_STEP, what="the IRCP export wizard")
    program.press_when_enabled(wizard, "Continue")
    wait_until(lambda: ax.find_all(wizard, "label", OPTIONS_STEP), 20, "the options step")
    program.press_when_enabled(wizard, "Save IRCP…")
    target = os.path.join(session.home, "A001 R&D.ircp")
    program.save_in_file_dialog(target)
    wait_until(lambda: os.path.isfile(target), 30, "the IRCP project at %s" % target)
    wait_until(lambda: not ax.showing(wizard), 30, "the wizard to close")

    result = subprocess.run(["xmllint", "--noout", target], capture_output=True, text=True)
    check(result.returncode == 0, "xmllint refuses %s: %s" % (target, result.stderr.strip()[:600]))
    count = int(float(xpath(target, "count(/ircp/project/timeline/shot)")))
    check(count == len(MOVIES) + 1, "the project holds %d shots, not %d" % (count, len(MOVIES) + 1))
    lengths = {name: ffprobe_frames(os.path.join(card, name)) for name, _ in MOVIES}
    lengths["A001_#.dpx"] = SEQUENCE_FRAMES
    position = 0
    shots = []
    for index in range(1, count + 1):
        shot = "/ircp/project/timeline/shot[%d]" % index
        name = xpath(target, shot + "/filename")
        folder = xpath(target, shot + "/folder")
        at = xpath(target, shot + "/position")
        check(name in lengths, "shot %d names %r, not one of the card's files %s" % (index, name, sorted(lengths)))
        check("&" in folder and CARD in folder, "shot %d's folder %r lost the card's name %r" % (index, folder, CARD))
        if name == "A001_#.dpx":
            check(os.path.isfile(os.path.join(folder, "A001_0000001.dpx")),
                  "the sequence's folder %r holds no A001_0000001.dpx" % folder)
        else:
            check(os.path.isfile(os.path.join(folder, name)), "shot %d's file %r is not in %r" % (index, name, folder))
        check(at == str(position), "shot %d (%s) sits at %r, not %d" % (index, name, at, position))
        shots.append((name, at))
        position += lengths[name]
        del lengths[name]
    check(not lengths, "the project names no shot of %s" % sorted(lengths))
    seconds = xpath(target, "/ircp/project/settings/secondsshown")
    check(seconds == "7.40", "the project shows %r seconds, not 7.40" % seconds)
    log("IRCP %s: %s, %s seconds shown" % (target, shots, seconds))
    status = program.quit(20)
    check(status == 0, "Xandorack ended with status %s" % status)
