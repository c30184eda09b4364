"""The main actions bar's Import popover reaches the EDL import wizard: after the EDL card's
offload, with its bin current, Import › "Edit Decision List (CMX 3600 EDL)" opens the wizard and
its chooser; cut.edl with reel matching off reads the same status as from File › Import › EDL…,
and Finish gives the bin's three versions in the library."""

import os

import ax
import edl
import road
from flows import Program
from harness import check, log, wait_until

ROW = "Edit Decision List (CMX 3600 EDL)"


def import_popover_row(program, title):
    """The bar's Import button pressed; the row of its popover titled title."""
    buttons = [b for b in ax.find_all(program.main(), "push button", "Import", only_showing=True) if ax.extents(b)[2] > 40]
    check(buttons, "the main actions bar has no Import button")
    ax.press(buttons[0])
    popover = ax.window(program.app, None, role_names=("dialog", "window"), timeout=20)
    row = ax.find(popover, "table cell", title, enter_bulky=True, what="the Import popover's row %r" % title)
    rows = [ax.name(c) for c in ax.find_all(popover, "table cell", enter_bulky=True) if ax.name(c)]
    log("import popover rows: %s" % rows)
    return row


def edl_import_action(session):
    session.standard(volumes=("DEST_A", "DEST_B"))
    card = os.path.join(session.work, edl.CARD)
    edl.make_card(card)
    session.write_preferences({"importEDLPath": os.path.dirname(edl.CUT)})
    program = Program(session).start()
    road.offload(program, card, session.volumes, clips=len(edl.CLIPS))
    program.focus_main()
    ax.click(road.sidebar_cell(program, edl.CARD))
    ax.click(import_popover_row(program, ROW))
    wizard = edl.wizard_window(program)
    program.choose_in_file_dialog(os.path.basename(edl.CUT))
    wait_until(lambda: ax.find_all(wizard, "label", "cut.edl, 4 events"), 20, "the wizard to read cut.edl")
    edl.uncheck(wizard, "Reel name")
    wait_until(lambda: edl.status_text(wizard) == edl.STATUS, 20,
               "the status line to read %r (it reads %r)" % (edl.STATUS, edl.status_text(wizard)))
    log("wizard from the Import popover: %s" % edl.STATUS)
    program.press_when_enabled(wizard, "Finish")
    wait_until(lambda: not ax.showing(wizard), 30, "the wizard to close")
    wait_until(lambda: session.sqlite("SELECT COUNT(*) FROM ZVERSION WHERE ZCAPTION LIKE 'From EDL: cut - %'")[0][0]
               in (3, "3"), 60, "three versions from the EDL in the library")
    status = program.quit(20)
    check(status == 0, "Xandorack ended with status %s" % status)
    edl.check_clip_lists(session, card, 1)
