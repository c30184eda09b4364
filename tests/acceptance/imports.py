"""File › Import › QTake XML… and MovieSlate XML… after an offload: logging files the case writes
are matched to the offloaded clips by file name, the values transferred (QTake's in overwrite
mode, MovieSlate's then in fill mode), and the library read with sqlite3 once the program has
quit."""

import os

import ax
import commands
import media
import road
from flows import Program
from harness import check, log, wait_until

STEMS = [os.path.splitext(os.path.basename(name))[0] for name, _ in media.CARD_CLIPS]
FILES = {stem: os.path.basename(name) for stem, (name, _) in zip(STEMS, media.CARD_CLIPS)}

# QTake: entries for the first and the third clip, in both of the reader's shapes.
QTAKE_VALUES = {
    STEMS[0]: {"camera": "A", "scene": "12", "shot": "3", "take": "2", "roll": "A001", "rating": 4,
               "look": "Day_Look", "applied": 1, "fStop": 2.8, "shutter": 172.8, "lens": "35 mm",
               "notes": ["Focus buzz", "Good for sound"]},
    STEMS[2]: {"camera": "B", "scene": "14", "shot": "1", "take": "7", "roll": "B007", "rating": 2,
               "look": "Night & Rain", "applied": 0, "fStop": 4.0, "shutter": 180.0, "lens": "50 mm",
               "notes": ["Boom <in> shot"]},
}

QTAKE_XML = """<?xml version="1.0" encoding="UTF-8"?>
<qtakeExport version="1">
  <project name="Day 1">
    <clip>
      <fileData><filename>{f0}</filename><path>/media/A001</path></fileData>
      <clipData><camera>A</camera><scene>12</scene><shot>3</shot><take>2</take><roll>A001</roll><rating>4</rating></clipData>
      <lutData><name>Day_Look</name><apply>1</apply></lutData>
      <cameraData><fStop>2.8</fStop><shutter>172.8</shutter><lens>35</lens></cameraData>
      <noteData><note1>Focus buzz</note1><note2></note2><note3>Good for sound</note3></noteData>
    </clip>
    <clip>
      <fileData filename="{f2}"/>
      <clipData camera="B" scene="14" shot="1" take="7" roll="B007" rating="2"/>
      <lutData name="Night &amp; Rain" apply="false"/>
      <cameraData fStop="4.0" shutter="180" lens="50.0"/>
      <noteData note1="Boom &lt;in&gt; shot"/>
    </clip>
    <clip>
      <fileData><filename>B009C001_261218_R2CD.mov</filename></fileData>
      <clipData><scene>99</scene></clipData>
    </clip>
  </project>
</qtakeExport>
"""

# MovieSlate: in and out frames inside the first and the third clip; none for the second, matched
# by file name (the case turns timecode matching off: it counts clips whose timecode ranges
# overlap as duplicates, and the card's do). Imported in fill mode after QTake's: the scene QTake
# wrote stays, the empty points are written.
MOVIESLATE_POINTS = {STEMS[0]: (5, 20), STEMS[2]: (12, 40)}


def movieslate_xml(starts):
    """The entries' frames on the clips' timecode as the library holds it (starts)."""
    entries = []
    for stem, (first, last) in MOVIESLATE_POINTS.items():
        entries.append("""    <clip>
      <fileName>%s</fileName>
      <timecodeInFrame>%d</timecodeInFrame>
      <timecodeOutFrame>%d</timecodeOutFrame>
      <scene>21</scene><take>4</take>
    </clip>""" % (FILES[stem].lower(), starts[stem] + first, starts[stem] + last))
    return """<?xml version="1.0" encoding="UTF-8"?>
<movieSlate fps="24">
  <shootingDay name="Day 1">
%s
  </shootingDay>
</movieSlate>
""" % "\n".join(entries)


def library_starts(session):
    rows = session.sqlite("SELECT o.ZNAME, t.ZSTARTFRAME FROM ZRESOURCEOWNER o JOIN ZTIMECODERANGE t "
                          "ON o.ZTIMECODERANGE = t.Z_PK")
    return {name: int(start) for name, start in rows if start != ""}


OVERWRITE = "Overwrite existing values"
FILL = "Only fill empty fields"


def write(path, text):
    with open(path, "w", encoding="utf-8") as out:
        out.write(text)
    return path


def status_reads(wizard, text, timeout=20):
    wait_until(lambda: [n for n in ax.find_all(wizard, "label") if ax.name(n) == text and ax.showing(n)], timeout,
               "the matching step's status to read %r" % text)
    log("matching: %s" % text)


def finish_in_mode(program, wizard, options_step, mode):
    program.press_when_enabled(wizard, "Continue")
    wait_until(lambda: ax.find_all(wizard, "label", options_step), 20, "the options step %r" % options_step)
    button = ax.find(wizard, "radio button", mode)
    ax.do_action(button, "Press", "Toggle", "click")
    wait_until(lambda: ax.has_state(button, ax.pyatspi.STATE_CHECKED), 10, "%r chosen" % mode)
    program.press_when_enabled(wizard, "Finish")
    wait_until(lambda: not ax.showing(wizard), 30, "the import wizard to close")


def import_qtake(program, path):
    ax.click(road.sidebar_cell(program, commands.BIN))
    program.choose_menu("File", "Import", "QTake XML…")
    wizard = program.window_with_label("Review Matching Clips", what="the QTake XML import wizard")
    program.press_when_enabled(wizard, "Choose QTake XML…")
    program.choose_in_file_dialog(path)
    status_reads(wizard, "Matching 2 of 3 clips, 1 have no match.")
    finish_in_mode(program, wizard, "Choose QTake XML Import Options", OVERWRITE)


def import_movieslate(program, path):
    program.focus_main()
    ax.click(road.sidebar_cell(program, commands.BIN))
    program.choose_menu("File", "Import", "MovieSlate XML…")
    # The step asks for the file by itself as it shows.
    program.choose_in_file_dialog(path)
    wizard = program.window_with_label("Review matching MovieSlate clips", what="the MovieSlate XML import wizard")
    status_reads(wizard, "Matching 2 of 3 clips, 1 have no match.")
    finish_in_mode(program, wizard, "Choose MovieSlate XML Import Options", FILL)


def clip_rows(session):
    """clip name → its logging columns as the library holds them."""
    columns = ["ZCAMERA", "ZSCENE", "ZSHOT", "ZTAKE", "ZLOOKNAME", "ZLOOKENABLED", "ZFSTOP", "ZSHUTTER", "ZLENS"]
    video = road.entity(session, "VideoClip")
    # The comment's line breaks as "|": sqlite3 writes one line per row.
    rows = session.sqlite("SELECT o.ZNAME, u.ZRATING, replace(u.ZCOMMENT, char(10), '|'), %s FROM ZRESOURCEOWNER o "
                          "LEFT JOIN ZUSERINFO u "
                          "ON o.ZUSERINFO = u.Z_PK WHERE o.Z_ENT = %d" %
                          (", ".join("o." + c for c in columns), video))
    return {row[0]: dict(zip(["ZRATING", "ZCOMMENT"] + columns, row[1:])) for row in rows}


def check_qtake(session):
    clips = clip_rows(session)
    for stem in STEMS:
        check(stem in clips, "the library has no clip %s: %s" % (stem, sorted(clips)))
    for stem, values in QTAKE_VALUES.items():
        row = clips[stem]
        expected = {"ZCAMERA": values["camera"], "ZSCENE": values["scene"], "ZSHOT": values["shot"],
                    "ZTAKE": values["take"], "ZRATING": str(values["rating"]), "ZLOOKNAME": values["look"],
                    "ZLOOKENABLED": str(values["applied"]), "ZLENS": values["lens"]}
        for column, value in expected.items():
            check(row[column] == value, "%s holds %s = %r, not %r" % (stem, column, row[column], value))
        for column, value in (("ZFSTOP", values["fStop"]), ("ZSHUTTER", values["shutter"])):
            check(row[column] and abs(float(row[column]) - value) < 1e-6,
                  "%s holds %s = %r, not %s" % (stem, column, row[column], value))
        reel = session.sqlite("SELECT t.ZREELNAME FROM ZTIMECODERANGE t JOIN ZRESOURCEOWNER o ON o.ZTIMECODERANGE = t.Z_PK "
                              "WHERE o.ZNAME = '%s'" % stem)
        check(reel == [[values["roll"]]], "%s has the reel %s, not %r" % (stem, reel, values["roll"]))
        check(row["ZCOMMENT"] == "|".join(values["notes"]), "%s has the comment %r, not the notes %r" %
              (stem, row["ZCOMMENT"], values["notes"]))
    untouched = clips[STEMS[1]]
    check(not untouched["ZSCENE"] and not untouched["ZCAMERA"] and not untouched["ZLOOKNAME"],
          "the unmatched clip %s was changed: %s" % (STEMS[1], untouched))
    log("QTake values in the library: %s" % {stem: clips[stem] for stem in QTAKE_VALUES})


def check_movieslate(session):
    rows = session.sqlite("SELECT o.ZNAME, v.ZINPOINT, v.ZOUTPOINTINCLUSIVE FROM ZVERSION v "
                          "JOIN ZRESOURCEOWNER o ON v.ZOWNER = o.Z_PK")
    points = {}
    for name, first, last in rows:
        points.setdefault(name, []).append((first, last))
    # The clip's version in the bin gets the points; its other versions (the camera roll's) keep theirs.
    for stem, (first, last) in MOVIESLATE_POINTS.items():
        held = points.get(stem, [])
        check(held.count((str(first), str(last))) == 1 and all(p == ("", "") for p in held if p != (str(first), str(last))),
              "the versions of %s have the in and out points %s, not (%d, %d) on the bin's version" %
              (stem, held, first, last))
    check(all(p != (str(a), str(b)) for p in points.get(STEMS[1], []) for a, b in MOVIESLATE_POINTS.values()),
          "the unmatched clip's version got points: %s" % points.get(STEMS[1]))
    log("MovieSlate in and out points: %s" % points)


def log_imports(session):
    session.standard(volumes=("DEST_A", "DEST_B"))
    card = os.path.join(session.work, commands.BIN)
    media.make_card(card)
    qtake = write(os.path.join(session.home, "qtake-day1.xml"), QTAKE_XML.format(f0=FILES[STEMS[0]], f2=FILES[STEMS[2]]))
    session.write_preferences({"movieSlateMatchByTimecode": False, "movieSlateMatchByFileName": True})
    program = Program(session).start()
    road.offload(program, card, session.volumes)
    movieslate = write(os.path.join(session.home, "movieslate-day1.xml"), movieslate_xml(library_starts(session)))
    program.focus_main()
    import_qtake(program, qtake)
    import_movieslate(program, movieslate)
    status = program.quit(20)
    check(status == 0, "Xandorack ended with status %s" % status)
    check_qtake(session)
    check_movieslate(session)
    defaults = session.read_preferences()
    for key in ("importQTakePath", "importMovieSlatePath"):
        check(defaults.get(key) == session.home, "the defaults remember %r under %s" % (defaults.get(key), key))
