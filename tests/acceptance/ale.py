"""File › Export › Avid ALE… after the main road's offload: the bin's clips selected in the clip
table, the wizard gone through, the file saved in the private home and read back by a small reader
of the ALE layout (Heading, Column, Data; tab separated)."""

import csv
import os

import ax
import commands
import exports
import media
import road
from flows import Program
from harness import check, log, wait_until

FIRST_STEP = "Choose Clips and Media Files for ALE Export"
OPTIONS_STEP = "Choose ALE Export Options"


def read_ale(path):
    """(heading fields, column names, data rows) of an ALE file."""
    with open(path, newline="", encoding="utf-8") as stream:
        lines = stream.read().splitlines()
    sections, current = {}, None
    for line in lines:
        if line.strip() in ("Heading", "Column", "Data"):
            current = line.strip()
            sections[current] = []
        elif current and line.strip():
            sections[current].append(line)
    for name in ("Heading", "Column", "Data"):
        check(name in sections, "the ALE file has no %s line: %r" % (name, lines[:12]))
    heading = dict(line.split("\t", 1) if "\t" in line else (line, "") for line in sections["Heading"])
    rows = list(csv.reader(sections["Column"] + sections["Data"], delimiter="\t", quoting=csv.QUOTE_NONE))
    return heading, rows[0], rows[1:]


def ale_export(session):
    session.standard(volumes=("DEST_A", "DEST_B"))
    card = os.path.join(session.work, commands.BIN)
    media.make_card(card)
    program = Program(session).start()
    road.offload(program, card, session.volumes)
    program.focus_main()
    commands.select_every_version(program)
    program.choose_menu("File", "Export", "Avid ALE…")
    wizard = program.window_with_label(FIRST_STEP, what="the ALE export wizard")
    program.press_when_enabled(wizard, "Continue")
    wait_until(lambda: ax.find_all(wizard, "label", OPTIONS_STEP), 20, "the options step")
    program.press_when_enabled(wizard, "Save ALE…")
    target = os.path.join(session.home, "A001 export.ale")
    program.save_in_file_dialog(target)
    wait_until(lambda: os.path.isfile(target), 30, "the ALE file at %s" % target)
    wait_until(lambda: not ax.showing(wizard), 30, "the wizard to close")

    heading, columns, rows = read_ale(target)
    check(heading.get("FIELD_DELIM") == "TABS", "the ALE heading reads %s" % heading)
    for name in ("Name", "Duration", "Start"):
        check(name in columns, "the ALE columns %s lack %s" % (columns, name))
    clips = {os.path.splitext(os.path.basename(name))[0]: frames for name, frames in media.CARD_CLIPS}
    starts = exports.card_starts(card)
    check(len(rows) == len(clips), "the ALE holds %d data lines, not %d: %s" % (len(rows), len(clips), rows))
    found = {}
    for row in rows:
        check(len(row) == len(columns), "a data line has %d cells for %d columns: %s" % (len(row), len(columns), row))
        cells = dict(zip(columns, row))
        stem = os.path.splitext(cells["Name"])[0]
        check(stem in clips, "the ALE names a clip %r that is not on the card" % cells["Name"])
        frames = road.duration_frames(cells["Duration"])
        check(frames == clips[stem], "the ALE gives %s the duration %r (%s frames), not %d frames" %
              (stem, cells["Duration"], frames, clips[stem]))
        start = road.duration_frames(cells["Start"])
        check(start == starts[stem], "the ALE starts %s at %r (frame %s), its movie's timecode is frame %d" %
              (stem, cells["Start"], start, starts[stem]))
        found[stem] = cells["Duration"]
    check(set(found) == set(clips), "the ALE names %s, not the card's clips %s" % (sorted(found), sorted(clips)))
    log("ALE %s: %d columns, %s" % (target, len(columns), found))
    status = program.quit(20)
    check(status == 0, "Xandorack ended with status %s" % status)
