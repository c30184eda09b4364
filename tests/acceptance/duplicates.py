"""File › Import › QTake XML… and MovieSlate XML… over a card of six clips, two of them files of the
same name in two folders of the card: a QTake file naming that shared name is refused as a match
of duplicate clips (Continue stays disabled), another one without it matches four clips and its
values reach them; MovieSlate's entries then match by timecode alone and give the bin's versions
their in and out points."""

import os

import ax
import imports
import road
from flows import Program
from harness import check, log

BIN = "A002"
# Six clips an hour of timecode apart (so no two ranges overlap); A002C005.mov twice.
CARD = [
    ("A002C001.mov", 24),
    ("A002C002.mov", 36),
    ("A002C003.mov", 48),
    ("A002C004.mov", 24),
    ("CAM_A/A002C005.mov", 36),
    ("CAM_B/A002C005.mov", 48),
]
SHARED = "A002C005.mov"
MATCHED = ["A002C001", "A002C002", "A002C003", "A002C004"]

QTAKE_ENTRY = """    <clip>
      <fileData><filename>{file}</filename></fileData>
      <clipData><camera>{camera}</camera><scene>{scene}</scene><shot>{shot}</shot><take>{take}</take><roll>{roll}</roll><rating>{rating}</rating></clipData>
      <lutData><name>{look}</name><apply>1</apply></lutData>
      <cameraData><fStop>{fstop}</fStop><shutter>180</shutter><lens>{lens}</lens></cameraData>
      <noteData><note1>{note} one</note1><note2>{note} two</note2></noteData>
    </clip>"""


def qtake_values(stem, index):
    return {"file": stem + ".mov", "camera": "AB"[index % 2], "scene": str(30 + index), "shot": str(index + 1),
            "take": str(index + 2), "roll": "R%03d" % (index + 1), "rating": index % 5 + 1, "look": "Look %d" % index,
            "fstop": 2.0 + index, "lens": 25 + 10 * index, "note": "Note %d" % index}


def qtake_xml(stems):
    entries = [QTAKE_ENTRY.format(**qtake_values(stem, index)) for index, stem in enumerate(stems)]
    return '<?xml version="1.0" encoding="UTF-8"?>\n<qtakeExport version="1">\n  <project name="Day 1">\n%s\n' \
           '  </project>\n</qtakeExport>\n' % "\n".join(entries)


def make_card(folder):
    """The six clips, each with its own start timecode an hour after the one before."""
    import subprocess

    for index, (name, frames) in enumerate(CARD):
        path = os.path.join(folder, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        result = subprocess.run(
            ["ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=320x180:rate=24",
             "-frames:v", str(frames), "-c:v", "prores_ks", "-profile:v", "3", "-pix_fmt", "yuv422p10le",
             "-timecode", "%02d:00:00:00" % (index + 1), "-metadata", "reel_name=A002", path],
            capture_output=True, text=True, timeout=120)
        check(result.returncode == 0, "ffmpeg could not make %s: %s" % (name, result.stderr.strip()))


def choose_qtake(program, wizard, path, status):
    program.press_when_enabled(wizard, "Choose QTake XML…")
    program.choose_in_file_dialog(path)
    imports.status_reads(wizard, status)


def check_qtake(session):
    clips = {}
    video = road.entity(session, "VideoClip")
    for row in session.sqlite("SELECT o.ZNAME, o.ZCAMERA, o.ZSCENE, o.ZSHOT, o.ZTAKE, o.ZLOOKNAME, o.ZLOOKENABLED, "
                              "o.ZFSTOP, o.ZLENS, u.ZRATING, replace(u.ZCOMMENT, char(10), '|'), t.ZREELNAME "
                              "FROM ZRESOURCEOWNER o LEFT JOIN ZUSERINFO u ON o.ZUSERINFO = u.Z_PK "
                              "LEFT JOIN ZTIMECODERANGE t ON o.ZTIMECODERANGE = t.Z_PK WHERE o.Z_ENT = %d" % video):
        clips.setdefault(row[0], []).append(row[1:])
    check(sorted(clips) == sorted(MATCHED + ["A002C005"]) and len(clips["A002C005"]) == 2,
          "the library holds the clips %s" % {name: len(rows) for name, rows in clips.items()})
    for index, stem in enumerate(MATCHED):
        values = qtake_values(stem, index)
        camera, scene, shot, take, look, applied, fstop, lens, rating, comment, reel = clips[stem][0]
        expected = (values["camera"], values["scene"], values["shot"], values["take"], values["look"], "1",
                    "%d mm" % values["lens"], str(values["rating"]), "%s one|%s two" % (values["note"], values["note"]),
                    values["roll"])
        held = (camera, scene, shot, take, look, applied, lens, rating, comment, reel)
        check(held == expected, "%s holds %s, not %s" % (stem, held, expected))
        check(fstop and abs(float(fstop) - values["fstop"]) < 1e-6, "%s holds the f-stop %r" % (stem, fstop))
    for row in clips["A002C005"]:
        check(not any(row[:6]) and not row[9], "a same-named clip was changed: %s" % (row,))
    log("QTake values on the four matched clips; the two same-named ones unchanged")


def movieslate_xml(starts):
    """Entries by timecode alone (no file name): in and out frames inside the four matched clips."""
    entries = []
    for index, stem in enumerate(MATCHED):
        entries.append("    <clip>\n      <timecodeInFrame>%d</timecodeInFrame>\n      <timecodeOutFrame>%d</timecodeOutFrame>\n"
                       "    </clip>" % (starts[stem] + 2 + index, starts[stem] + 10 + index))
    return '<?xml version="1.0" encoding="UTF-8"?>\n<movieSlate fps="24">\n  <shootingDay name="Day 1">\n%s\n' \
           '  </shootingDay>\n</movieSlate>\n' % "\n".join(entries)


def check_movieslate(session, bin_name):
    rows = session.sqlite("SELECT o.ZNAME, v.ZINPOINT, v.ZOUTPOINTINCLUSIVE, f.ZNAME FROM ZVERSION v "
                          "JOIN ZRESOURCEOWNER o ON v.ZOWNER = o.Z_PK LEFT JOIN ZMEDIABININFO m ON v.ZMEDIABIN = m.Z_PK "
                          "LEFT JOIN ZFOLDER f ON m.ZFOLDER = f.Z_PK")
    for index, stem in enumerate(MATCHED):
        in_bin = [(first, last) for name, first, last, folder in rows if name == stem and folder == bin_name]
        check(in_bin == [(str(2 + index), str(10 + index))],
              "the version of %s in the bin %s has the points %s, not (%d, %d)" % (stem, bin_name, in_bin, 2 + index, 10 + index))
    for name, first, last, folder in rows:
        if name == "A002C005":
            check(first in ("", "-1") and last in ("", "-1"), "a same-named clip's version got points %s, %s" % (first, last))
    log("MovieSlate in and out points on the matched clips' versions in %s" % bin_name)


def log_duplicates(session):
    session.standard(volumes=("DEST_A", "DEST_B"))
    card = os.path.join(session.work, BIN)
    make_card(card)
    shared = imports.write(os.path.join(session.home, "qtake-day1.xml"), qtake_xml(MATCHED[:3] + ["A002C005"]))
    unique = imports.write(os.path.join(session.home, "qtake-day1-unique.xml"), qtake_xml(MATCHED))
    session.write_preferences({"movieSlateMatchByTimecode": True, "movieSlateMatchByFileName": False})
    program = Program(session).start()
    road.offload(program, card, session.volumes, clips=len(CARD))
    program.focus_main()

    ax.click(road.sidebar_cell(program, BIN))
    program.choose_menu("File", "Import", "QTake XML…")
    wizard = program.window_with_label("Review Matching Clips", what="the QTake XML import wizard")
    choose_qtake(program, wizard, shared,
                 "2 duplicate clips in selected folder. Refine matching options or choose a different folder.")
    check(not ax.enabled(program.button(wizard, "Continue")), "Continue is enabled over duplicate clips")
    choose_qtake(program, wizard, unique, "Matching 4 of 6 clips, 2 have no match.")
    imports.finish_in_mode(program, wizard, "Choose QTake XML Import Options", imports.OVERWRITE)

    starts = imports.library_starts(session)
    movieslate = imports.write(os.path.join(session.home, "movieslate-day1.xml"), movieslate_xml(starts))
    program.focus_main()
    ax.click(road.sidebar_cell(program, BIN))
    program.choose_menu("File", "Import", "MovieSlate XML…")
    program.choose_in_file_dialog(movieslate)
    wizard = program.window_with_label("Review matching MovieSlate clips", what="the MovieSlate XML import wizard")
    imports.status_reads(wizard, "Matching 4 of 6 clips, 2 have no match.")
    # Fill mode: the entries carry no scene, take or notes, which overwrite mode would clear.
    imports.finish_in_mode(program, wizard, "Choose MovieSlate XML Import Options", imports.FILL)

    status = program.quit(20)
    check(status == 0, "Xandorack ended with status %s" % status)
    check_qtake(session)
    check_movieslate(session, BIN)
