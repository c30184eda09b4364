"""Library commands from the File and Edit menus: New Bin, New Project, Edit › Select All in the
clip table, Backup… of the offloaded bin to a third volume."""

import os
import subprocess
import time

import ax
import media
import menus
import road
from flows import Program
from harness import CaseFailure, check, log, wait_until

BIN = "A001"


def projects_listed(program):
    """The current project's row above the sidebar's tree."""
    for table in ax.find_all(program.main(), "table", only_showing=True):
        names = [ax.name(c) for c in ax.children(table) if ax.role(c) == "table cell"]
        if "Untitled Project" in names:
            return names
    return []


def folders(session, folder_type):
    return [name for (name,) in session.sqlite("SELECT ZNAME FROM ZFOLDER WHERE ZFOLDERTYPE = %d" % folder_type)]


def new_project_and_bin(session):
    session.standard(volumes=())
    program = Program(session).start()
    wait_until(lambda: projects_listed(program) == ["Untitled Project"], 20, "the first project")
    # Where the bin goes: a folder of the project chosen in the sidebar, as a user does first.
    ax.click(road.sidebar_cell(program, "Camera Rolls"))
    program.choose_menu("File", "New Bin")
    road.sidebar_cell(program, "Media Bin")
    log("File › New Bin: the sidebar lists 'Media Bin'")
    program.choose_menu("File", "New Bin")
    road.sidebar_cell(program, "Media Bin 1")
    log("File › New Bin again: 'Media Bin 1'")
    program.choose_menu("File", "New Project")
    # The new project is current (the sidebar shows one project at a time): its tree holds no bin,
    # its camera rolls are selected.
    wait_until(lambda: not [c for c in ax.children(road.sidebar_tree(program))
                            if ax.role(c) == "table cell" and ax.name(c).startswith("Media Bin")], 20,
               "the new project's tree, without the first project's bins")
    wait_until(lambda: [c for c in ax.children(road.sidebar_tree(program)) if ax.name(c) == "Camera Rolls" and
                        ax.has_state(c, ax.pyatspi.STATE_SELECTED)], 20, "the new project's camera rolls selected")
    log("File › New Project: the new project is current, its camera rolls selected")
    status = program.quit(20)
    check(status == 0, "Xandorack ended with status %s" % status)
    projects = folders(session, 20003)
    bins = sorted(folders(session, 20005))
    check(len(projects) == 2, "the library holds the projects %s, not two" % projects)
    check(bins == ["Media Bin", "Media Bin 1"], "the library holds the bins %s" % bins)


def select_bin_table(program, first_row):
    ax.click(road.sidebar_cell(program, BIN))
    program.choose_menu("View", "Table")
    ax.click(road.table_cell(program, first_row))
    wait_until(lambda: menus.status_counts(program)[0] == 1, 20, "one clip selected")


def select_every_version(program):
    """The bin shown as a table and every version selected (Edit › Select All), as the export and
    report commands want them."""
    select_bin_table(program, "A001C001_261218_R1AB")
    program.choose_menu("Edit", "Select All")
    listed = menus.status_counts(program)[1]
    wait_until(lambda: menus.status_counts(program) == (listed, listed), 20, "every version selected")
    return listed


def check_select_all(program):
    """Edit › Select All in the clip table selects every row, and the status line says so."""
    select_bin_table(program, "A001C001_261218_R1AB")
    program.choose_menu("Edit", "Select All")
    listed = menus.status_counts(program)[1]
    wait_until(lambda: menus.status_counts(program) == (listed, listed), 20,
               "the status line to read %d of %d versions selected" % (listed, listed))
    table = road.versions_table(program)
    names = [c for c in ax.children(table) if ax.role(c) == "table cell" and ax.name(c) and
             (ax.name(c).startswith("A001C") or ax.name(c) == media.CARD_DOCUMENT)]
    unselected = [ax.name(c) for c in names if not ax.has_state(c, ax.pyatspi.STATE_SELECTED)]
    check(not unselected, "rows left unselected after Select All: %s" % unselected)
    log("Edit › Select All: %d of %d versions selected, every row selected" % (listed, listed))


def select_all(session):
    session.standard(volumes=("DEST_A", "DEST_B"))
    card = os.path.join(session.work, BIN)
    media.make_card(card)
    program = Program(session).start()
    road.offload(program, card, session.volumes)
    program.focus_main()
    check_select_all(program)
    status = program.quit(20)
    check(status == 0, "Xandorack ended with status %s" % status)


def backup_bin(session):
    """File › Backup… with the offloaded bin current: its clips copied to a third volume, equal and
    with valid manifests, and three verified copies of each in the library."""
    session.standard(volumes=("DEST_A", "DEST_B", "DEST_C"))
    card = os.path.join(session.work, BIN)
    media.make_card(card)
    program = Program(session).start()
    road.offload(program, card, session.volumes[:2])
    program.focus_main()
    ax.click(road.sidebar_cell(program, BIN))
    program.choose_menu("File", "Backup…")
    title = "Backing up Clips from %s" % BIN
    wizard = program.window(title, timeout=30)
    ax.focus(program.x_window("^%s$" % title))
    tick_every_row(program, wizard)
    program.press_when_enabled(wizard, "Continue")
    program.press_when_enabled(wizard, "+")
    program.choose_in_file_dialog(session.volumes[2])
    finish = [b for b in ax.find_all(wizard, "push button", only_showing=True)
              if ax.name(b) in ("Backup Files", "Copy Files", "Start Backup")]
    check(finish, "the backup wizard has no finishing button: %s" %
          [ax.name(b) for b in ax.find_all(wizard, "push button", only_showing=True)])
    wait_until(lambda: ax.enabled(finish[0]), 20, "the backup wizard's %r button" % ax.name(finish[0]))
    ax.press(finish[0])
    program.window_gone(title, timeout=60)
    files = [name for name, _ in media.CARD_CLIPS]
    root = wait_until(lambda: copies_done(session.volumes[2], files), 120, "the clips copied to %s" % session.volumes[2])
    for name in files:
        check(media.cmp_equal(os.path.join(card, name), os.path.join(root, name)), "%s differs on %s" % (name, root))
    road_schemas = road.MHL_SCHEMAS
    media.check_ascmhl(root, road_schemas, files)
    log("backup: the clips on %s equal their sources, manifests valid" % root)
    status = program.quit(20)
    check(status == 0, "Xandorack ended with status %s" % status)
    # Three verified copies of each clip.
    road.check_library(session, card, session.volumes)


def copies_done(volume, files):
    try:
        root = media.find_copy_root(volume, BIN, files)
    except CaseFailure:
        return None
    sizes_equal = all(os.path.getsize(os.path.join(root, f)) > 0 for f in files)
    return root if sizes_equal and os.path.isdir(os.path.join(root, "ascmhl")) else None


def tick_every_row(program, wizard):
    """The wizard lists the bin's clips, the selected ones ticked: ticks the others by clicking their
    check box cells."""
    table = wait_until(lambda: [t for t in ax.find_all(wizard, "table", only_showing=True)] +
                       [t for t in ax.find_all(wizard, "tree", only_showing=True)], 20, "the wizard's clip list")[0]
    rows = ax.fresh(table).queryTable()
    for row in range(rows.nRows):
        cell = rows.getAccessibleAt(row, 0)
        if cell is not None and not ax.has_state(cell, ax.pyatspi.STATE_CHECKED):
            ax.click(cell)
    count = len(media.CARD_CLIPS)
    wait_until(lambda: [n for n in ax.find_all(wizard, "label") if ax.name(n).startswith("%d Clips" % count)], 20,
               "the wizard to count %d clips selected" % count)


def type_into(field, value):
    """Types into a text field as a user does: a click, everything selected, the text."""
    ax.click(field)
    wait_until(lambda: ax.has_state(field, ax.pyatspi.STATE_FOCUSED), 10, "the text field to take the focus")
    ax.key("ctrl+a")
    ax.type_text(value)
    wait_until(lambda: ax.text(field) == value, 10, "the field to read %r" % value)


def new_smart_folder(session):
    """File › New Smart Folder…: the editor opens, a rule (Name contains C002) is saved under a
    name, the sidebar lists the folder and, clicked, it lists exactly the matching clip."""
    session.standard(volumes=("DEST_A", "DEST_B"))
    card = os.path.join(session.work, BIN)
    media.make_card(card)
    program = Program(session).start()
    road.offload(program, card, session.volumes)
    program.focus_main()
    program.choose_menu("File", "New Smart Folder…")
    editor = program.window("Smart Folder", timeout=20)
    fields = sorted(ax.find_all(editor, "text", only_showing=True), key=lambda n: ax.extents(n)[1])
    check(len(fields) >= 2, "the smart folder editor has %d text fields, not a name and a rule" % len(fields))
    type_into(fields[0], "C002 only")
    type_into(fields[1], "C002")
    program.press_when_enabled(editor, "Create")
    program.window_gone("Smart Folder", timeout=20)
    ax.click(road.sidebar_cell(program, "C002 only"))
    program.choose_menu("View", "Table")
    table = road.versions_table(program)

    def names():
        return [row.get("Name", "") for row in road.table_dicts(table)]

    wait_until(lambda: names() == ["A001C002_261218_R1AB"], 20, "the smart folder to list only A001C002")
    log("the smart folder 'C002 only' lists %s" % names())
    status = program.quit(20)
    check(status == 0, "Xandorack ended with status %s" % status)
    smart = folders(session, 20014)
    check("C002 only" in smart, "the library's smart folders are %s" % smart)


def stat_mtime(path):
    """The modification time as `stat` reads it, in nanoseconds' precision as the file system keeps it."""
    result = subprocess.run(["stat", "-c", "%y", path], capture_output=True, text=True)
    check(result.returncode == 0, "stat failed on %s: %s" % (path, result.stderr.strip()))
    return result.stdout.strip()


def copy_times(session):
    """An offload to two volumes: every copy keeps its source's modification time (the card's files
    dated hours before the offload, each a different time)."""
    session.standard(volumes=("DEST_A", "DEST_B"))
    card = os.path.join(session.work, BIN)
    media.make_card(card)
    files = media.card_files(card)
    past = time.time() - 6 * 3600
    for index, name in enumerate(files):
        stamp = past + index * 61.25
        os.utime(os.path.join(card, name), (stamp, stamp))
    program = Program(session).start()
    road.offload(program, card, session.volumes)
    roots = road.check_on_disk(session, card, session.volumes)
    for root in roots:
        for name in files:
            source, copy = stat_mtime(os.path.join(card, name)), stat_mtime(os.path.join(root, name))
            check(source == copy, "the copy %s is dated %s, its source %s" % (os.path.join(root, name), copy, source))
    log("every copy keeps its source's modification time (%d files on %d volumes)" % (len(files), len(roots)))
    status = program.quit(20)
    check(status == 0, "Xandorack ended with status %s" % status)
