"""Archive to Tape… over the virtual tape library: a folder with library.plist (one changer, two
tapes in slots) named by the default "virtualTapeLibraryPath", written before start; then Restore from
Tape… of a clip it archived."""

import os
import plistlib

import ax
import commands
import media
import road
from flows import Program
from harness import CaseFailure, check, log, wait_until

BIN = "A001"
TAPES = ["A00001L5", "A00002L5"]


def make_tape_library(folder):
    os.makedirs(folder, exist_ok=True)
    slots = [{"name": "Drive0"}, {"name": "MailSlot0"}]
    slots += [{"name": "Slot%d" % (index + 1), "tape": tape} for index, tape in enumerate(TAPES)]
    with open(os.path.join(folder, "library.plist"), "wb") as out:
        plistlib.dump({"changers": [{"identifier": "changer0", "name": "Virtual Library", "slots": slots}],
                       "tapes": {tape: {"capacity": 1500000000} for tape in TAPES}}, out)


def click_check_box(cell):
    """Ticks the check box of a tree's cell: a click makes it the current cell (a click at its centre
    only selects the row), Space toggles its check, as the keyboard does in every item view."""
    ax.click(cell)
    ax.key("space")


def tick_by_pointer(cell, ticked, what):
    """Clicks along the left of the cell until its check box takes the tick: where the box is drawn
    depends on the row's indentation, which AT-SPI does not tell."""
    x, y, w, h = ax.extents(cell)
    for offset in range(6, min(w, 40), 4):
        ax.click_at(x + offset, y + h // 2)
        try:
            wait_until(ticked, 1.5, what)
            return
        except CaseFailure:
            continue
    raise CaseFailure("no click on the row of %s ticks its check box" % what)


def row_cells(tree):
    return [c for c in ax.children(tree) if ax.role(c) == "table cell"]


def check_box_of(tree, name):
    cells = row_cells(tree)
    index = [i for i, c in enumerate(cells) if ax.name(c) == name]
    check(index, "the list has no row %r" % name)
    return cells[index[0] - 1]


def archive(program, session, library):
    ax.click(road.sidebar_cell(program, BIN))
    program.choose_menu("File", "Archive to Tape…")
    title = "Backing up Clips from %s" % BIN
    wizard = program.window(title, timeout=30)
    ax.focus(program.x_window("^%s$" % title))
    commands.tick_every_row(program, wizard)
    program.press_when_enabled(wizard, "Continue")
    wait_until(lambda: [n for n in ax.find_all(wizard, "label") if ax.name(n).startswith("Select Tape Sets")], 20,
               "the tape set page")
    program.press_when_enabled(wizard, "New Tape Set")
    sheet_title = "Select Tapes to add to the Tape Set"
    sheet = program.window(sheet_title, timeout=20)
    tree = ax.find(sheet, "tree", what="the tape list")
    wait_until(lambda: any(ax.name(c) == TAPES[0] for c in row_cells(tree)), 30, "the tape %s listed" % TAPES[0])
    click_check_box(check_box_of(tree, TAPES[0]))
    wait_until(lambda: ax.find_all(sheet, "label", "1 tape selected"), 10, "one tape ticked")
    program.press_when_enabled(sheet, "Add")
    sets = ax.find(wizard, "tree", what="the tape set list")
    wait_until(lambda: any(ax.name(c) == TAPES[0] for c in row_cells(sets)), 20, "the new tape set")
    set_cells = [c for c in row_cells(sets) if ax.name(c) and ax.name(c) != TAPES[0]]
    check(set_cells, "the new tape set has no name")
    set_name = ax.name(set_cells[0])
    program.window_gone(sheet_title, timeout=20)
    ax.focus(program.x_window("^%s$" % title), wizard)
    tick_by_pointer(check_box_of(sets, set_name),
                    lambda: ax.find_all(wizard, "label", "1 Tape Sets selected") or
                    ax.find_all(wizard, "label", "1 Tape Set selected"), "the tape set %r" % set_name)
    program.press_when_enabled(wizard, "Backup clips")
    program.window_gone(title, timeout=60)
    tape_folder = os.path.join(library, TAPES[0])
    wait_until(lambda: os.path.isdir(tape_folder) and any(os.path.getsize(os.path.join(tape_folder, f)) > 0
                                                          for f in os.listdir(tape_folder)), 120,
               "tape files on %s" % TAPES[0])
    wait_until(lambda: job_done(program, "archive"), 120, "the job summary to read the archive job completed")
    log("archived to tape set %r: %s" % (set_name, sorted(os.listdir(tape_folder))))
    return set_name


def job_done(program, kind):
    texts = [ax.name(n) for n in ax.find_all(program.main(), "label", only_showing=True)]
    return kind in texts and any(t.startswith("Completed") for t in texts)


def archive_to_tape(session):
    """Archive to Tape… of the offloaded bin: a new tape set of one virtual tape, every clip written
    to it, the job completed."""
    library = os.path.join(session.root, "tapes")
    make_tape_library(library)
    session.write_preferences({"virtualTapeLibraryPath": library})
    session.standard(volumes=("DEST_A", "DEST_B"))
    card = os.path.join(session.work, BIN)
    media.make_card(card)
    program = Program(session).start()
    road.offload(program, card, session.volumes)
    program.focus_main()
    archive(program, session, library)
    status = program.quit(20)
    check(status == 0, "Xandorack ended with status %s" % status)


def ticked_clips(wizard):
    """The clips the restore wizard's first page ticks: a ticked check box cell, its clip's name
    in the next cell."""
    table = ax.find(wizard, "table", what="the restore wizard's clip list")
    cells = [c for c in ax.children(table) if ax.role(c) == "table cell"]
    return [ax.name(cells[i + 1]) for i, c in enumerate(cells[:-1]) if ax.has_state(c, ax.pyatspi.STATE_CHECKED)]


def restore(program, session, target):
    """Restore from Tape… of the bin's selected clip into a new destination (a folder chosen through
    the folder chooser) from the tape the archive wrote; returns the clips restored."""
    program.focus_main()
    ax.click(road.sidebar_cell(program, BIN))
    program.choose_menu("File", "Restore from Tape…")
    title = "Select Clips to Restore from %s" % BIN
    wizard = program.window(title, timeout=30)
    # Without the wizard active (its keys and clicks lost) this fails.
    ax.focus(program.x_window("^%s$" % title), wizard)
    clips = wait_until(lambda: ticked_clips(wizard), 20, "a clip ticked in the restore wizard")
    program.press_when_enabled(wizard, "Continue")
    wait_until(lambda: [n for n in ax.find_all(wizard, "label") if ax.name(n).startswith("Select Destination to Restore")],
               20, "the destination page")
    program.press_when_enabled(wizard, "+")
    program.choose_in_file_dialog(target)
    table = ax.find(wizard, "table", what="the destination list")
    wait_until(lambda: any(ax.name(c) == os.path.basename(target) for c in ax.children(table)), 20,
               "the destination %s listed" % target)
    wait_until(lambda: ax.find_all(wizard, "label", "1 Destination Path selected"), 20, "one destination chosen")
    program.press_when_enabled(wizard, "Continue")
    wait_until(lambda: ax.find_all(wizard, "label", "Ready to Restore from the following Tapes"), 30,
               "the tapes page with every tape in the changer")
    program.press_when_enabled(wizard, "Restore clips")
    program.window_gone(title, timeout=60)
    return clips


def tape_restore(session):
    """Archive to Tape… as tape_archive, then Restore from Tape… of the selected clip into a third
    volume: the restored file equals the card's, the job completes."""
    library = os.path.join(session.root, "tapes")
    make_tape_library(library)
    session.write_preferences({"virtualTapeLibraryPath": library})
    session.standard(volumes=("DEST_A", "DEST_B", "DEST_C"))
    card = os.path.join(session.work, BIN)
    media.make_card(card)
    program = Program(session).start()
    road.offload(program, card, session.volumes[:2])
    program.focus_main()
    archive(program, session, library)
    target = session.volumes[2]
    clips = restore(program, session, target)
    sources = {os.path.splitext(os.path.basename(name))[0]: name for name, _ in media.CARD_CLIPS}
    check(clips and all(c in sources for c in clips), "the restore wizard ticks %r, no clip of the card" % clips)
    for clip in clips:
        name = os.path.basename(sources[clip])
        restored = os.path.join(target, name)
        wait_until(lambda: os.path.isfile(restored) and os.path.getsize(restored) ==
                   os.path.getsize(os.path.join(card, sources[clip])), 120, "%s restored to %s" % (name, target))
        wait_until(lambda: job_done(program, "restore"), 120, "the job summary to read the restore job completed")
        check(media.cmp_equal(os.path.join(card, sources[clip]), restored), "the restored %s differs from the card's" % name)
        log("restored %s from tape, equal to the card's" % restored)
    status = program.quit(20)
    check(status == 0, "Xandorack ended with status %s" % status)
    # The restored file is a file of its clip now, on the third volume.
    for clip in clips:
        rows = session.sqlite(
            "SELECT r.ZRELATIVEPATH FROM ZFILERESOURCE r JOIN ZRESOURCEOWNER o ON r.ZOWNER = o.Z_PK "
            "JOIN ZVOLUME v ON r.ZVOLUME = v.Z_PK WHERE o.ZNAME = '%s' AND v.ZMOUNTPATH = '%s'" % (clip, target))
        check(rows, "the library holds no file of %s on %s" % (clip, target))
