"""File › Export › "REDCine-X Lua Script…" over a RED card offloaded with the device "RED": the
script that luac accepts and that, run against a stub of REDX (redx_stub.lua), adds exactly the
chosen media files in the export's order and shows the timeline once; every sidecar well-formed,
the fixture's gaining an edit made primary and the user info at the end, its look unchanged, its
backup "…RMD..orig" equal to the fixture and kept as it is by a second export."""

import os
import re
import shutil
import subprocess

import ax
import menus
import road
from flows import Program
from harness import check, log, wait_until
from timecode import tick_every_row, wait_window_with_label

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURE = os.path.join(road.SOURCE_ROOT, "inputdevice", "tests", "fixtures", "rmd", "A002_C001_1219AB.RMD")
STUB = os.path.join(HERE, "redx_stub.lua")
BIN = "Day 1"
FIRST_STEP = "Choose Clips and Media Files for REDCINE-X Lua Script Export"
OPTIONS_STEP = "Choose REDCINE-X Lua Options"
# clip names; the first has the fixture as its sidecar, the last a quote and a backslash
CLIPS = ["A002_C001_1219AB", "A002_C002_1219AB", 'A002_C003_1219"Q\\']


def make_red_card(card):
    for index, clip in enumerate(CLIPS):
        folder = os.path.join(card, clip + ".RDC")
        os.makedirs(folder)
        with open(os.path.join(folder, clip + "_001.R3D"), "wb") as out:
            out.write(os.urandom(64 * 1024 + index))
        if index == 0:
            shutil.copyfile(FIXTURE, os.path.join(folder, clip + ".RMD"))


def xmllint(*arguments):
    result = subprocess.run(["xmllint"] + list(arguments), capture_output=True, text=True, timeout=60)
    return result.returncode, result.stdout.strip(), result.stderr.strip()


def xpath(path, expression):
    status, out, err = xmllint("--xpath", expression, path)
    check(status == 0, "xmllint --xpath %s %s: %s" % (expression, path, err))
    return out


def run_script(script):
    """The calls the script makes on the stub: [("bin"|"timeline", path)…], and how often the
    timeline was shown."""
    parsed = subprocess.run(["luac5.4", "-p", script], capture_output=True, text=True)
    check(parsed.returncode == 0, "luac5.4 -p refuses %s: %s" % (script, parsed.stderr.strip()))
    result = subprocess.run(["lua5.4", STUB, script], capture_output=True, timeout=60)
    check(result.returncode == 0, "lua5.4 could not run %s: %s" % (script, result.stderr.decode(errors="replace")))
    calls, shown = [], None
    for record in result.stdout.split(b"\0"):
        if not record:
            continue
        kind, _, value = record.partition(b" ")
        if kind == b"shown":
            shown = int(value)
        else:
            calls.append((kind.decode(), value.decode("utf-8")))
    return calls, shown


def export(program, session, target, tick_timeline):
    program.focus_main()
    ax.click(road.sidebar_cell(program, BIN))
    program.choose_menu("View", "Table")
    table = road.versions_table(program)
    cells = wait_until(lambda: [c for c in ax.children(table) if ax.role(c) == "table cell" and ax.name(c)
                                and ax.showing(c)], 20, "a row of the clip table")
    log("clip table: %s" % [ax.name(c) for c in cells][:12])
    ax.click(cells[0])
    program.choose_menu("Edit", "Select All")
    listed = menus.status_counts(program)[1]
    wait_until(lambda: menus.status_counts(program) == (listed, listed), 20, "every version selected")
    program.choose_menu("File", "Export", "REDCine-X Lua Script…")
    wizard = wait_window_with_label(program, FIRST_STEP)
    tick_every_row(wizard, len(CLIPS))
    wait_until(lambda: [n for n in ax.find_all(wizard, "label")
                        if ax.name(n) == "%d Clips selected from Bin %s" % (len(CLIPS), BIN)], 20, "the subtitle")
    table = ax.find_all(wizard, "table", only_showing=True)[0]
    rows = ax.fresh(table).queryTable()
    order = [ax.name(rows.getAccessibleAt(row, 1)) for row in range(rows.nRows)]
    log("wizard rows: %s" % order)
    program.press_when_enabled(wizard, "Continue")
    wait_until(lambda: ax.find_all(wizard, "label", OPTIONS_STEP), 20, "the options step")
    if tick_timeline:
        box = ax.find(wizard, "check box", "Create timeline")
        if not ax.has_state(box, ax.pyatspi.STATE_CHECKED):
            ax.press(box)
        wait_until(lambda: ax.has_state(box, ax.pyatspi.STATE_CHECKED), 10, "Create timeline ticked")
    program.press_when_enabled(wizard, "Save Lua…")
    dialog, field = program.file_dialog()
    check(os.path.basename(ax.text(field)) == BIN + ".lua", "the save panel proposes %r" % ax.text(field))
    if os.path.exists(target):
        os.remove(target)
    ax.set_text(field, target)
    wait_until(lambda: ax.text(field) == target, 10, "the path in the save panel's field")
    save = [b for b in ax.find_all(dialog, "push button") if ax.name(b) in ("Save", "&Save")]
    check(save, "the save panel has no Save button")
    ax.press(save[0])
    wait_until(lambda: os.path.isfile(target), 30, "the script at %s" % target)
    wait_until(lambda: not ax.showing(wizard), 30, "the wizard to close")
    return order


def check_sidecars(paths, edits_on_fixture):
    for path in paths:
        sidecar = os.path.join(os.path.dirname(path), re.sub(r"_\d{3}\.R3D$", ".RMD", os.path.basename(path)))
        status, _, err = xmllint("--noout", sidecar)
        check(status == 0, "%s is not well-formed: %s" % (sidecar, err))
        clip = os.path.basename(sidecar)[:-4]
        edits = int(xpath(sidecar, "count(/sidecar/edits/editlist/edit)"))
        primary = xpath(sidecar, "string(/sidecar/edits/primary/@value)")
        last = xpath(sidecar, "string(/sidecar/edits/editlist/edit[last()]/@id)")
        check(int(xpath(sidecar, "count(//primary)")) == 1 and primary == last,
              "%s: the primary %r is not the last edit %r" % (sidecar, primary, last))
        names = xpath(sidecar, "/sidecar/clipuserinfo/userinfolist/userinfo/*").replace("><", ">\n<").splitlines()
        tags = [n.split()[0].lstrip("<") for n in names if n.startswith("<")]
        check(tags[-6:] == ["circle", "scene", "take", "shot", "notes", "edit_notes"],
              "%s: the user info reads %s" % (sidecar, tags))
        if clip == CLIPS[0]:
            check(edits == edits_on_fixture, "%s holds %d edits, not %d" % (sidecar, edits, edits_on_fixture))
            check(tags[0] == "unit_name", "%s: the unknown element moved: %s" % (sidecar, tags))
            copied = xpath(sidecar, "count(/sidecar/edits/editlist/edit[last()]/marker)")
            check(copied == "1", "%s: the new edit lacks the copy of the first edit's marker" % sidecar)
            before = xpath(FIXTURE, "/sidecar/looks")
            check(xpath(sidecar, "/sidecar/looks") == before, "%s: the look changed" % sidecar)
            backup = sidecar + "..orig"
            check(subprocess.run(["cmp", FIXTURE, backup]).returncode == 0, "%s differs from the fixture" % backup)
        else:
            check(edits == edits_on_fixture - 2, "%s holds %d edits" % (sidecar, edits))
        log("%s: %d edits, primary the last, user info %s" % (sidecar, edits, tags))


def redcinex_export(session):
    session.standard(volumes=("DEST_A", "DEST_B"))
    card = os.path.join(session.work, BIN)
    make_red_card(card)
    program = Program(session).start()
    from timecode import offload_card

    offload_card(program, card, "RED", session.volumes, len(CLIPS))
    target = os.path.join(session.home, BIN + ".lua")
    for attempt, edits in ((1, 3), (2, 4)):
        order = export(program, session, target, tick_timeline=(attempt == 1))
        calls, shown = run_script(target)
        bins = [p for kind, p in calls if kind == "bin"]
        timeline = [p for kind, p in calls if kind == "timeline"]
        check(shown == 1, "the script shows the timeline %s times" % shown)
        check(bins == timeline, "the bin's clips %s differ from the timeline's %s" % (bins, timeline))
        names = [os.path.splitext(os.path.basename(p))[0] for p in bins]
        safe = [n.replace('"', "_").replace("\\", "_") for n in order]
        check(names == order or names == safe, "the script adds %s, the wizard listed %s" % (names, order))
        for path in bins:
            check(os.path.isfile(path), "the script names %r, which is no file" % path)
        log("script %s: %s" % (target, bins))
        check_sidecars(bins, edits)
    status = program.quit(20)
    check(status == 0, "Xandorack ended with status %s" % status)
