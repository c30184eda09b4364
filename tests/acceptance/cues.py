"""The grade bins and the cue points after the main road's offload, with a clip of the card current.

The Grade Bins side tab lists the project's bin "General" and the "Slots" group with its four slots.
Its look import (the open panel "Choose ALEXA Look .xml files") with nothing selected in the bin tree
asks "Can't import Looks"; "Create Group" makes a bin "Unnamed" that takes the readable looks: Warm
(a look of the format as written, with its 4096-line tone map), Cool (written by hand, its elements
in another order), Entity (its saturation an external entity, its DTD on a loopback server that must
see no request) and not Broken (not well formed). The library then holds them as ALEXA look grades
whose numbers equal the files' as `xmllint --xpath` reads them, Entity's saturation 0.

Playback › Add Cue Point at two playhead positions lists two cue points in the user information pane
with their timecodes; Playback › Next Cue Point past the last goes to the first (the timecode display);
the library counts two cue points of the clip; both selected in the list and Playback › Delete Cue
Point leave none linked to it."""

import os
import re
import subprocess

import ax
import commands
import flows
import media
import road
from flows import Program
from harness import CaseFailure, check, log, wait_until

CLIP = "A001C003_261218_R1AB"
TIMECODE = re.compile(r"^\d\d:\d\d:\d\d[:;.]\d\d$")

WARM = {"saturation": "0.85000", "printer": "0.10000 0.00000 -0.05000", "slope": "1.10000 1.00000 0.90000",
        "offset": "0.01000 0.00000 -0.02000", "power": "1.00000 0.95000 1.05000"}


class DTDServer:
    """A loopback HTTP server that notes every request: the look reader must fetch no DTD."""

    def __init__(self):
        import http.server
        import threading

        requests = self.requests = []

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                requests.append(self.path)
                self.send_response(200)
                self.end_headers()
                self.wfile.write(b'<!ENTITY y "1">')

            def log_message(self, *arguments):
                pass

        self.server = http.server.HTTPServer(("127.0.0.1", 0), Handler)
        self.port = self.server.server_address[1]
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def stop(self):
        self.server.shutdown()
        self.server.server_close()


def write_looks(folder, dtd_port):
    """Warm.xml as the format is written (tab indents, five decimals, a tone map of 4096 lines),
    Cool.xml by hand in another order, Entity.xml whose saturation is an external entity and whose
    DTD lies on the loopback server, Broken.xml not well formed."""
    os.makedirs(folder, exist_ok=True)
    lines = ['<?xml version="1.0" encoding="UTF-8"?>', '<adicam version="1.0" camera="alexa">',
             "\t<Saturation>%s</Saturation>" % WARM["saturation"],
             "\t<PrinterLight>%s</PrinterLight>" % WARM["printer"], '\t<ToneMapLut rows="4096" cols="1">']
    lines += ["\t\t%d" % min(4095, (i * i) // 4095) for i in range(4096)]
    lines += ["\t</ToneMapLut>", "\t<SOPNode>", "\t\t<Slope>%s</Slope>" % WARM["slope"],
              "\t\t<Offset>%s</Offset>" % WARM["offset"], "\t\t<Power>%s</Power>" % WARM["power"], "\t</SOPNode>",
              "</adicam>"]
    paths = {}
    paths["Warm"] = os.path.join(folder, "Warm.xml")
    with open(paths["Warm"], "w") as out:
        out.write("\n".join(lines) + "\n")
    paths["Cool"] = os.path.join(folder, "Cool.xml")
    with open(paths["Cool"], "w") as out:
        out.write('<?xml version="1.0"?>\n<adicam><look><SOPNode><Power>1 1 0.9</Power><Offset>0 0.01 0.03</Offset>'
                  '<Slope>0.9 1 1.2</Slope></SOPNode></look><Saturation>1.2</Saturation>'
                  '<PrinterLight>0 0 0.1</PrinterLight></adicam>\n')
    half = os.path.join(folder, "half.txt")
    with open(half, "w") as out:
        out.write("0.5")
    paths["Entity"] = os.path.join(folder, "Entity.xml")
    with open(paths["Entity"], "w") as out:
        out.write('<?xml version="1.0"?>\n<!DOCTYPE adicam SYSTEM "http://127.0.0.1:%d/adicam.dtd" '
                  '[<!ENTITY x SYSTEM "file://%s">]>\n<adicam><Saturation>&x;</Saturation><SOPNode><Slope>1 1 1'
                  '</Slope><Offset>0 0 0</Offset><Power>1 1 1</Power></SOPNode></adicam>\n' % (dtd_port, half))
    paths["Broken"] = os.path.join(folder, "Broken.xml")
    with open(paths["Broken"], "w") as out:
        out.write("<adicam><SOPNode><Slope>1 1 1</Slope>\n")
    return paths


def xpath(path, expression):
    result = subprocess.run(["xmllint", "--xpath", "string(%s)" % expression, path], capture_output=True, text=True)
    check(result.returncode == 0, "xmllint could not read %s of %s: %s" % (expression, path, result.stderr))
    return [float(v) for v in result.stdout.split()]


def tree(program, name, timeout=30):
    return wait_until(lambda: next((n for n in ax.find_all(program.main(), name_is=name, only_showing=True)
                                    if ax.role(n) in ("tree", "tree table", "table")), None),
                      timeout, "the outline %r" % name)


def rows_of(outline):
    return [cells[0] for cells in flows.table_rows(outline) if cells]


def grade_rows(session):
    columns = [row[1] for row in session.sqlite("PRAGMA table_info(ZGRADE)")]
    check("ZSLOPER" in columns, "the library's grade table has no ZSLOPER column: %s" % columns)
    rows = session.sqlite("SELECT ZNAME, ZSLOPER, ZSLOPEG, ZSLOPEB, ZOFFSETR, ZOFFSETG, ZOFFSETB, ZPOWERR, ZPOWERG, "
                          "ZPOWERB, ZSATURATION, ZPRINTERLIGHTSR, ZPRINTERLIGHTSG, ZPRINTERLIGHTSB, "
                          "ZTONEMAPCHANNELCOUNT, length(ZTONEMAP) FROM ZGRADE WHERE Z_ENT = %d"
                          % road.entity(session, "AlexaLookGrade"))
    return {row[0]: row for row in rows}


def check_grade(name, row, path):
    expected = (xpath(path, "//SOPNode/Slope") + xpath(path, "//SOPNode/Offset") + xpath(path, "//SOPNode/Power") +
                xpath(path, "//Saturation") + xpath(path, "//PrinterLight"))
    stored = [float(v) for v in row[1:14]]
    check(all(abs(a - b) < 5e-6 for a, b in zip(stored, expected)),
          "the grade %s holds %s, the file %s" % (name, stored, expected))


def cue_list(program):
    return tree(program, "Cue Points")


def same_frame(a, b):
    """Two timecodes of one frame, whatever separates the frames (":", ";" or ".")."""
    return a is not None and b is not None and re.sub(r"[:;.]", ":", a) == re.sub(r"[:;.]", ":", b)


def timecode_display(program):
    labels = [ax.name(n) for n in ax.find_all(program.main(), "label", only_showing=True)
              if TIMECODE.match(ax.name(n) or "")]
    return labels[0] if labels else None


def cue_points_of_clip(session):
    clip = session.sqlite("SELECT Z_PK FROM ZRESOURCEOWNER WHERE ZNAME = '%s'" % CLIP)
    check(clip, "the library has no clip %s" % CLIP)
    return session.sqlite("SELECT ZFRAMEPOSITION FROM ZCUEPOINT WHERE ZVIDEOCLIP = %s ORDER BY ZFRAMEPOSITION"
                          % clip[0][0])


def grade_bins_and_cues(session):
    session.standard(volumes=("DEST_A", "DEST_B"))
    card = os.path.join(session.work, commands.BIN)
    media.make_card(card)
    # The open panel starts in Documents the first time.
    dtd = DTDServer()
    looks = write_looks(os.path.join(session.home, "Documents"), dtd.port)
    program = Program(session).start()
    road.offload(program, card, session.volumes)
    program.focus_main()
    commands.select_bin_table(program, CLIP)

    # The side tab lists the project's bin and its four slots.
    program.choose_menu("View", "Grade Bins")
    program.leave_menu_bar()
    bins = tree(program, "Grade Bins")
    wait_until(lambda: rows_of(bins) == ["General"], 20, "the bin tree to list General (it lists %s)" % rows_of(bins))
    slots = tree(program, "Slots")
    wait_until(lambda: rows_of(slots) == ["Slots"] + ["Empty slot"] * 4, 20,
               "the Slots group with four slots (it lists %s)" % rows_of(slots))
    log("grade bins: %s; slots: %s" % (rows_of(bins), rows_of(slots)))

    # The look import with nothing selected in the bin tree.
    program.press_when_enabled(program.main(), "Import Looks…")
    dialog, field = program.file_dialog()
    check(ax.name(dialog) == "Choose ALEXA Look .xml files", "the open panel is titled %r" % ax.name(dialog))
    program.choose_in_file_dialog('"Warm.xml" "Cool.xml" "Entity.xml" "Broken.xml"')
    program.answer_alert("Can't import Looks", "Create Group")
    wait_until(lambda: rows_of(bins) == ["General", "Unnamed", "Cool", "Entity", "Warm"], 30,
               "the bin Unnamed with Cool, Entity and Warm (the tree lists %s)" % rows_of(bins))
    dtd.stop()
    check(dtd.requests == [], "the look import fetched %s from the DTD server" % dtd.requests)
    log("look import: %s" % rows_of(bins))

    # Cue points at two playhead positions.
    program.choose_menu("View", "Player")
    program.leave_menu_bar()
    ax.settle(1)
    program.choose_menu("Playback", "Add Cue Point")
    program.leave_menu_bar()
    for _ in range(5):
        program.choose_menu("Playback", "Step Forward")
        program.leave_menu_bar()
    ax.settle(0.5)
    program.choose_menu("Playback", "Add Cue Point")
    program.leave_menu_bar()
    program.choose_menu("View", "User Information")
    program.leave_menu_bar()
    listed = cue_list(program)
    wait_until(lambda: len(flows.table_rows(listed)) == 2, 20,
               "two cue points in the list (it lists %s)" % flows.table_rows(listed))
    rows = flows.table_rows(listed)
    codes = [cells[1] for cells in rows]
    check(all(TIMECODE.match(c) for c in codes) and codes[0] != codes[1],
          "the list's timecodes read %s" % codes)
    log("cue points listed: %s" % rows)

    # Past the last the next cue point is the first.
    program.choose_menu("Playback", "Next Cue Point")
    program.leave_menu_bar()
    wait_until(lambda: same_frame(timecode_display(program), codes[0]), 20,
               "the timecode display to read %s (it reads %s)" % (codes[0], timecode_display(program)))
    log("next cue point past the last: %s" % timecode_display(program))
    check(len(cue_points_of_clip(session)) == 2, "the library holds %s cue points of %s, not two" %
          (cue_points_of_clip(session), CLIP))

    # Both selected, then Delete Cue Point.
    table = ax.fresh(listed).queryTable()
    for row in range(table.nRows):
        table.addRowSelection(row)
    wait_until(lambda: ax.fresh(listed).queryTable().nSelectedRows == 2, 10, "both cue points selected")
    program.choose_menu("Playback", "Delete Cue Point")
    program.leave_menu_bar()
    wait_until(lambda: len(flows.table_rows(cue_list(program))) == 0, 20, "the list to be empty")

    status = program.quit(20)
    check(status == 0, "Xandorack ended with status %s" % status)
    check(cue_points_of_clip(session) == [], "cue points still linked to %s: %s" % (CLIP, cue_points_of_clip(session)))

    # The library: the grade folders of the project, and the imported looks.
    root = session.sqlite("SELECT Z_PK FROM ZFOLDER WHERE ZFOLDERTYPE = 20015 AND ZNAME = 'Grades'")
    check(root, "the library has no Grades folder")
    children = sorted(name for (name,) in session.sqlite("SELECT ZNAME FROM ZFOLDER WHERE ZPARENT = %s" % root[0][0]))
    check(children == ["General", "Slot1", "Slot2", "Slot3", "Slot4", "Unnamed"],
          "the Grades folder holds %s" % children)
    grades = grade_rows(session)
    check(sorted(grades) == ["Cool", "Entity", "Warm"],
          "the library holds the look grades %s, not Cool, Entity and Warm" % sorted(grades))
    check(float(grades["Entity"][10] or 0) == 0.0,
          "Entity's saturation is %s: the external entity was substituted" % grades["Entity"][10])
    for name in ("Cool", "Warm"):
        check_grade(name, grades[name], looks[name])
    check(int(grades["Warm"][14] or 0) == 1 and int(grades["Warm"][15] or 0) == 8192,
          "Warm's tone map: %s channel(s), %s bytes" % (grades["Warm"][14], grades["Warm"][15]))
    check(int(grades["Cool"][14] or 0) == 0, "Cool has no tone map, the library says %s" % grades["Cool"][14])
    log("library: the grades %s equal their files (xmllint)" % sorted(grades))
