"""File › Reports › Export Reports… (Ctrl+R) after an offload: the report sheet "Export Reports" on
the library window, a clips report as PDF, as CSV and as XML and a volume report of one of the
offload's volumes as CSV, each
saved through the save panel and read back with the suite's own tools (pdfinfo, pdftotext, python
csv, xmllint); Escape closes the sheet."""

import csv
import os
import re
import subprocess

import ax
import commands
import media
import road
from flows import Program, table_dicts, table_headers
from harness import CaseFailure, check, log, wait_until

SHEET = "Export Reports"
STEMS = [os.path.splitext(os.path.basename(name))[0] for name, _ in media.CARD_CLIPS]


def open_sheet(program):
    program.focus_main()
    ax.key("ctrl+r")
    return wait_until(lambda: visible_sheet(program), 20, "the sheet %r" % SHEET)


def visible_sheet(program):
    for child in ax.children(program.app):
        if child is not None and ax.name(child) == SHEET and ax.showing(child):
            return child
    return None


def choose_tab(sheet, title):
    """A format tab chosen; the sheet's explanatory text then speaks of that format (Qt's tab buttons
    tell assistive technologies nothing of which one is current)."""
    tab = ax.find(sheet, "page tab", title, what="the format tab %r" % title)
    ax.do_action(tab, "Press", "Toggle", "click", "SetFocus")
    explanation = "Create a %s document" % title
    wait_until(lambda: [n for n in ax.find_all(sheet, "label", only_showing=True) if ax.name(n).startswith(explanation)]
               + [n for n in ax.find_all(sheet, "text", only_showing=True) if ax.text(n).startswith(explanation)],
               10, "the sheet to explain the %s tab" % title)


def choose_kind(sheet, title):
    radio = ax.find(sheet, "radio button", title, what="the report kind %r" % title)
    wait_until(lambda: ax.enabled(radio), 10, "%r to be enabled" % title)
    if not ax.has_state(radio, ax.pyatspi.STATE_CHECKED):
        ax.do_action(radio, "Press", "Toggle", "click")
    wait_until(lambda: ax.has_state(radio, ax.pyatspi.STATE_CHECKED), 10, "%r chosen" % title)


def export_through_sheet(program, tab, kind, target, before_export=None, proposed=None):
    """The sheet's tab and kind chosen, Export, the save panel (its proposed name holding proposed)."""
    sheet = open_sheet(program)
    choose_tab(sheet, tab)
    choose_kind(sheet, kind)
    if before_export:
        before_export(sheet)
    program.press_when_enabled(sheet, "Export")
    if proposed:
        _, field = program.file_dialog()
        name = wait_until(lambda: ax.text(field), 10, "the save panel's proposed name")
        check(proposed in name, "the save panel proposes %r, not a name with %r" % (name, proposed))
    program.save_in_file_dialog(target)
    wait_until(lambda: os.path.isfile(target) and os.path.getsize(target) > 0, 60, "the report at %s" % target)
    wait_until(lambda: not visible_sheet(program), 30, "the report sheet to close")
    log("%s › %s saved: %s" % (tab, kind, target))


def run(command):
    result = subprocess.run(command, capture_output=True, text=True)
    check(result.returncode == 0, "%s failed: %s" % (" ".join(command), result.stderr.strip()[:400]))
    return result.stdout


def table_order(program):
    """The clip names in the clip table's order."""
    rows = table_dicts(road.versions_table(program))
    return [row.get("Name", "") for row in rows]


def check_pdf(path, names):
    info = run(["pdfinfo", path])
    size = re.search(r"Page size:\s+([\d.]+) x ([\d.]+)", info)
    check(size and float(size.group(1)) > float(size.group(2)), "the PDF's pages are not landscape: %s" % info)
    text = run(["pdftotext", "-layout", path, "-"])
    positions = []
    for name in names:
        where = text.find(name)
        check(where >= 0, "the PDF report does not name %s" % name)
        positions.append(where)
    check(positions == sorted(positions), "the PDF lists the clips out of the table's order %s" % names)
    check("Name" in text, "the PDF report has no column title Name")
    log("PDF: landscape, the clips in the table's order")


def read_csv(path):
    with open(path, newline="", encoding="utf-8-sig") as stream:
        sample = stream.read()
    rows = list(csv.reader(sample.splitlines(), delimiter=","))
    check(rows, "the CSV file %s is empty" % path)
    return rows[0], rows[1:]


def check_clips_csv(path, names):
    header, rows = read_csv(path)
    check("Name" in header, "the CSV header %s has no Name" % header)
    check("Play Status" not in header, "the CSV header %s holds the play status column" % header)
    check(len(rows) == len(names), "the CSV holds %d rows for %d listed versions" % (len(rows), len(names)))
    for row in rows:
        check(len(row) == len(header), "a CSV row has %d cells for %d headers: %s" % (len(row), len(header), row))
    listed = [dict(zip(header, row))["Name"] for row in rows]
    check(listed == names, "the CSV lists %s, the table %s" % (listed, names))
    log("CSV clips report: %s, rows %s" % (header, listed))


def check_xml(path):
    run(["xmllint", "--noout", path])
    text = open(path, encoding="utf-8").read()
    for stem in STEMS:
        check(stem in text, "the XML report does not name %s" % stem)
    log("XML clips report valid, naming the card's clips")


def choose_volume(sheet, label):
    """The volume of the volume pane ticked, as a user picks the volume to report (one at a time)."""

    def row():
        for listing in ax.find_all(sheet, "list", only_showing=True):
            for item in ax.children(listing):
                if ax.name(item) == label:
                    return item
        return None

    item = wait_until(row, 20, "the volume %r in the report sheet's volume list" % label)
    # Its check box, at the row's left end, as a user ticks it. The row tells assistive
    # technologies nothing of its tick: the save panel's proposed name shows the volume chosen.
    x, y, w, h = ax.extents(item)
    ax.click_at(x + h // 2, y + h // 2)
    ax.settle(0.5)


def check_volume_csv(path, card, volume):
    header, rows = read_csv(path)
    check(rows, "the volume report lists no file")
    cells = [dict(zip(header, row)) for row in rows]
    path_column = [h for h in header if "Path" in h]
    check(path_column, "the volume report's header %s has no path column" % header)
    paths = [c[path_column[0]] for c in cells]
    check(paths == sorted(paths), "the volume report's rows are not in plain character order: %s" % paths)
    files = media.card_files(card)
    for name in [n for n, _ in media.CARD_CLIPS]:
        check(any(p.endswith(name) for p in paths), "the volume report of %s lists no %s: %s" % (volume, name, paths))
        size = str(os.path.getsize(os.path.join(card, name)))
        check(any(size in row for row in rows), "no cell of the volume report gives the size %s of %s" % (size, name))
    log("CSV volume report of %s: %d files (%d on the card)" % (volume, len(rows), len(files)))


def report_sheet(session):
    session.standard(volumes=("DEST_A", "DEST_B"))
    card = os.path.join(session.work, commands.BIN)
    media.make_card(card)
    program = Program(session).start()
    road.offload(program, card, session.volumes)
    program.focus_main()
    commands.select_every_version(program)
    names = table_order(program)
    reports = os.path.join(session.home, "Reports")
    os.makedirs(reports)

    pdf = os.path.join(reports, "A001 clips.pdf")
    export_through_sheet(program, "PDF", "Clips Report", pdf)
    check_pdf(pdf, [n for n in names if os.path.splitext(n)[0] in STEMS])

    table = os.path.join(reports, "A001 clips.csv")
    export_through_sheet(program, "CSV", "Clips Report", table)
    check_clips_csv(table, names)

    xml = os.path.join(reports, "A001 clips.xml")
    export_through_sheet(program, "XML", "Clips Report", xml)
    check_xml(xml)

    files = os.path.join(reports, "DEST_A files.csv")
    export_through_sheet(program, "CSV", "Volume Report", files, before_export=lambda sheet: choose_volume(sheet, "DEST_A"),
                         proposed="Volume Report - DEST_A")
    check_volume_csv(files, card, "DEST_A")

    sheet = open_sheet(program)
    ax.key("Escape")
    wait_until(lambda: not visible_sheet(program), 20, "Escape to close the report sheet")
    log("Escape closes the report sheet")

    status = program.quit(20)
    check(status == 0, "Xandorack ended with status %s" % status)
    saved = session.read_preferences().get("com.korvane.reportExport.CSVExportPath")
    check(saved == reports, "the defaults remember %r as the CSV folder, not %r" % (saved, reports))


# ---- over the prepared report library ------------------------------------------------------------

def visible_headers(table):
    """The titles of the columns the table shows, in order: a hidden column keeps its header node,
    with no width."""
    table_iface = ax.fresh(table).queryTable()
    titles = []
    for column in range(table_iface.nColumns):
        header = table_iface.getColumnHeader(column)
        if header is None:
            continue
        try:
            width = ax.extents(header)[2]
        except NotImplementedError:  # a hidden section's node answers no geometry
            width = 0
        if width > 0 and ax.showing(header):
            titles.append(ax.name(header).strip())
    return titles


def visible_rows(table):
    """The table's rows as dicts of the shown columns."""
    shown = visible_headers(table)
    return [{k: v for k, v in row.items() if k in shown} for row in table_dicts(table)]


def header_extents(table, title):
    """The screen box of the clip table's column header titled title."""
    table_iface = ax.fresh(table).queryTable()
    for column in range(table_iface.nColumns):
        header = table_iface.getColumnHeader(column)
        if header is not None and ax.name(header).strip() == title:
            return ax.extents(header)
    raise CaseFailure("the clip table has no column %r" % title)


def hide_column(program, title):
    """The column hidden through the clip table's header menu (its context menu), as a user does.
    Qt 6.4 gives assistive technologies no node of a context menu shown by a header, so its item
    is reached with the keys: "Column Layouts" first, then one check item per column that may be
    hidden (every column but Poster and Name), by title."""
    table = road.versions_table(program)
    hideable = sorted(t for t in table_headers(table) if t not in ("Poster", "Name"))
    check(title in visible_headers(table), "the clip table does not show the column %r" % title)
    check(title in hideable, "the clip table has no column %r to hide (%s)" % (title, hideable))
    x, y, w, h = header_extents(table, title)
    import views

    before = views.program_windows(program.session)
    ax.click_at(x + w // 2, y + h // 2, button=3)
    # The menu's own X window shows; the keys go to it only then.
    try:
        wait_until(lambda: views.program_windows(program.session) - before, 5, "the header menu's window")
    except CaseFailure:
        log("no new window seen for the header menu; the keys follow anyway")
    ax.settle(0.5)
    for _ in range(hideable.index(title) + 2):
        ax.key("Down")
    ax.key("Return")
    wait_until(lambda: title not in visible_headers(road.versions_table(program)), 10, "the column %r to hide" % title)
    log("column %r hidden through the header menu" % title)


def sort_descending(program, title, names):
    """Clicks the column's header until the table lists names in descending order of that column
    (a first click sorts a column ascending, the next one descending)."""
    wanted = sorted(names, reverse=True)
    table = road.versions_table(program)
    for attempt in range(3):
        x, y, w, h = header_extents(table, title)
        ax.click_at(x + w // 2, y + h // 2)
        try:
            wait_until(lambda: clip_order(program, names, table) == wanted, 3, "the table sorted by %s descending" % title)
            log("sorted by %s descending: %s" % (title, wanted))
            return
        except CaseFailure:
            log("after a click on %r the table reads %s" % (title, clip_order(program, names, table)))
    raise CaseFailure("the table does not sort by %s descending: %s" % (title, clip_order(program, names, table)))


def clip_order(program, names, table=None):
    """The names among names in the clip table's order; only the Name column is read (a whole
    table over AT-SPI takes seconds)."""
    table = table or road.versions_table(program)
    table_iface = ax.fresh(table).queryTable()
    column = table_headers(table).index("Name")
    listed = []
    for row in range(table_iface.nRows):
        cell = table_iface.getAccessibleAt(row, column)
        listed.append(ax.name(cell) if cell is not None else "")
    return [n for n in listed if n in names]


def check_fixture_pdf(path, titles, names):
    info = run(["pdfinfo", path])
    size = re.search(r"Page size:\s+([\d.]+) x ([\d.]+)", info)
    check(size and float(size.group(1)) > float(size.group(2)), "the PDF's pages are not landscape: %s" % info)
    text = run(["pdftotext", "-layout", path, "-"])
    start = text.find("Name")
    check(start >= 0, "the PDF report has no column title Name")
    positions = [text.find(title, start) for title in titles]
    check(all(p >= 0 for p in positions), "the PDF's column titles %s lack some of %s" % (positions, titles))
    check(positions == sorted(positions), "the PDF's column titles are out of the table's order %s" % titles)
    for hidden in ("Scene", "Play Status"):
        check(hidden not in text, "the PDF report shows the title %r" % hidden)
    where = [text.find(name) for name in names]
    check(all(p >= 0 for p in where), "the PDF report does not name every clip %s" % names)
    check(where == sorted(where), "the PDF lists the clips out of the table's order %s" % names)
    log("PDF: landscape, titles %s, the clips in the table's order" % titles)


def check_fixture_csv(path, visible, rows_shown, fixture):
    header, rows = read_csv(path)
    expected = [t for t in visible if t not in ("Poster", "Play Status")]
    check(header == expected, "the CSV header reads %s, the visible columns %s" % (header, expected))
    check(len(rows) == len(rows_shown), "the CSV holds %d rows for %d listed versions" % (len(rows), len(rows_shown)))
    for row in rows:
        check(len(row) == len(header), "a CSV row has %d cells for %d headers: %s" % (len(row), len(header), row))
    cells = [dict(zip(header, row)) for row in rows]
    check([c["Name"] for c in cells] == [r.get("Name", "") for r in rows_shown],
          "the CSV lists %s, the table %s" % ([c["Name"] for c in cells], [r.get("Name") for r in rows_shown]))
    by_name = {c["Name"]: c for c in cells}
    for clip in fixture["clips"]:
        cell = by_name.get(clip["name"])
        check(cell is not None, "the CSV has no row of %s" % clip["name"])
        check(cell.get("Label") == clip["label"], "%s's label cell reads %r, not %r" % (clip["name"], cell.get("Label"), clip["label"]))
        check(cell.get("Color Space") == clip["colorSpace"],
              "%s's colour space cell reads %r, not %r" % (clip["name"], cell.get("Color Space"), clip["colorSpace"]))
        if clip["frames"] == 302:
            check(cell.get("Duration") == "13", "the clip of 12.6 s lasts %r in the CSV, not '13'" % cell.get("Duration"))
        if clip["comment"].startswith("="):
            check(cell.get("Comment") == "'" + clip["comment"],
                  "the formula-like comment reads %r in the CSV, not guarded" % cell.get("Comment"))
    log("CSV clips report: %s, %d rows in the table's order" % (header, len(rows)))


def check_fixture_volume_csv(path, fixture):
    header, rows = read_csv(path)
    cells = [dict(zip(header, row)) for row in rows]
    path_column = [h for h in header if "Path" in h]
    check(path_column, "the volume report's header %s has no path column" % header)
    paths = [c[path_column[0]] for c in cells]
    check(paths == sorted(paths), "the volume report's rows are not in plain character order: %s" % paths)
    for name, shown, bytes_ in (("a-notes.txt", "1.5 MB", "1500000"), ("B-notes.txt", "1.0 KB", "999")):
        row = [r for r, p in zip(rows, paths) if p.endswith(name)]
        check(row, "the volume report lists no %s: %s" % (name, paths))
        check(shown in row[0] and bytes_ in row[0], "the row of %s reads %s, without %r and %r" % (name, row[0], shown, bytes_))
    for clip in fixture["clips"]:
        check(any(p.endswith(clip["name"] + ".mov") for p in paths), "the volume report lists no %s.mov" % clip["name"])
    log("CSV volume report: %d files in plain character order" % len(rows))


def report_library(session):
    """The sheet over the prepared report library: the shooting day selected, "Scene" hidden and the
    table sorted by Name descending, then a PDF and a CSV clips report and a CSV volume report."""
    import fixtures

    session.standard(volumes=fixtures.VOLUMES["report"])
    fixture = fixtures.prepare(session, "report")
    program = Program(session).start()
    ax.click(road.sidebar_cell(program, fixture["day"]))
    program.choose_menu("View", "Table")
    names = [clip["name"] for clip in fixture["clips"]]
    wait_until(lambda: sorted(clip_order(program, names)) == sorted(names), 20, "the shooting day's clips listed")
    hide_column(program, "Scene")
    sort_descending(program, "Name", names)
    visible = visible_headers(road.versions_table(program))
    rows_shown = visible_rows(road.versions_table(program))
    order = clip_order(program, names)
    reports = os.path.join(session.home, "Reports")
    os.makedirs(reports)
    import menus

    item = "File › Reports › Export Reports…"
    check(menus.read_menus(program, ("File",)).get(item), "%s is not enabled over the shooting day" % item)

    pdf = os.path.join(reports, "Day 1 clips.pdf")
    export_through_sheet(program, "PDF", "Clips Report", pdf)
    check_fixture_pdf(pdf, [t for t in visible if t not in ("Poster", "Play Status")], order)

    table = os.path.join(reports, "Day 1 clips.csv")
    export_through_sheet(program, "CSV", "Clips Report", table)
    check_fixture_csv(table, visible, rows_shown, fixture)

    files = os.path.join(reports, "SHUTTLE A files.csv")
    export_through_sheet(program, "CSV", "Volume Report", files, before_export=lambda sheet: choose_volume(sheet, "SHUTTLE A"),
                         proposed="Volume Report - SHUTTLE A")
    check_fixture_volume_csv(files, fixture)

    open_sheet(program)
    ax.key("Escape")
    wait_until(lambda: not visible_sheet(program), 20, "Escape to close the report sheet")
    status = program.quit(20)
    check(status == 0, "Xandorack ended with status %s" % status)
    saved = session.read_preferences().get("com.korvane.reportExport.CSVExportPath")
    check(saved == reports, "the defaults remember %r as the CSV folder, not %r" % (saved, reports))
