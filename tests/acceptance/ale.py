"""File › Export › Avid ALE… after the main road's offload: the bin's clips selected in the clip
table, the wizard gone through, the file saved in the private home and read back by a small reader
of the ALE layout (Heading, Column, Data; tab separated)."""

import csv
import os

import ax
import commands
import media
import menus
import road
from flows import MAIN_WINDOW, WINDOW_ROLES, Program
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


def wizard_window(program, timeout=30):
    """The export wizard: the window besides the library window that shows the wizard's first step."""

    def look():
        for child in ax.children(program.app):
            if child is None or ax.role(child) not in WINDOW_ROLES or ax.name(child) == MAIN_WINDOW:
                continue
            if ax.showing(child) and ax.find_all(child, "label", FIRST_STEP):
                return child
        return None

    return wait_until(look, timeout, "the ALE export wizard")


def save_in_dialog(program, path):
    dialog, field = program.file_dialog()
    log("save panel %r: %s" % (ax.name(dialog), path))
    ax.set_text(field, path)
    wait_until(lambda: ax.text(field) == path, 10, "the path in the save panel's field")
    buttons = [b for b in ax.find_all(dialog, "push button") if ax.name(b) in ("Save", "&Save")]
    check(buttons, "the save panel has no Save button: %s" % [ax.name(b) for b in ax.find_all(dialog, "push button")])
    wait_until(lambda: ax.enabled(buttons[0]), 10, "the save panel's Save button")
    ax.press(buttons[0])


def ale_export(session):
    session.standard(volumes=("DEST_A", "DEST_B"))
    card = os.path.join(session.work, commands.BIN)
    media.make_card(card)
    program = Program(session).start()
    road.offload(program, card, session.volumes)
    program.focus_main()
    commands.select_bin_table(program, "A001C001_261218_R1AB")
    program.choose_menu("Edit", "Select All")
    listed = menus.status_counts(program)[1]
    wait_until(lambda: menus.status_counts(program) == (listed, listed), 20, "every version selected")
    program.choose_menu("File", "Export", "Avid ALE…")
    wizard = wizard_window(program)
    program.press_when_enabled(wizard, "Continue")
    wait_until(lambda: ax.find_all(wizard, "label", OPTIONS_STEP), 20, "the options step")
    program.press_when_enabled(wizard, "Save ALE…")
    target = os.path.join(session.home, "A001 export.ale")
    save_in_dialog(program, target)
    wait_until(lambda: os.path.isfile(target), 30, "the ALE file at %s" % target)
    wait_until(lambda: not ax.showing(wizard), 30, "the wizard to close")

    heading, columns, rows = read_ale(target)
    check(heading.get("FIELD_DELIM") == "TABS", "the ALE heading reads %s" % heading)
    for name in ("Name", "Duration"):
        check(name in columns, "the ALE columns %s lack %s" % (columns, name))
    clips = {os.path.splitext(os.path.basename(name))[0]: frames for name, frames in media.CARD_CLIPS}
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
        found[stem] = cells["Duration"]
    check(set(found) == set(clips), "the ALE names %s, not the card's clips %s" % (sorted(found), sorted(clips)))
    log("ALE %s: %d columns, %s" % (target, len(columns), found))
    status = program.quit(20)
    check(status == 0, "Xandorack ended with status %s" % status)
