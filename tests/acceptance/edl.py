"""Edit decision lists become clip lists (the wizard, then the library-wide panel with handles): a card of four clips at 25 fps (start timecodes
01:00:00:00, 01:00:20:00, 02:00:00:00, 02:00:10:00, 20 s each) offloaded, then File › Import ›
EDL… with the bin current: the chooser, matching by reel unticked, cut.edl (events inside the
first, second and fourth clip, one in no clip, one audio-only); the status line, the log's
unmatched event, Finish; a second import; checked in the library with sqlite3 against the
timecodes ffprobe reads from the clips."""

import os
import re
import subprocess

import ax
import media
import road
from flows import MAIN_WINDOW, WINDOW_ROLES, Program
from harness import check, log, wait_until

HERE = os.path.dirname(os.path.abspath(__file__))
CUT = os.path.join(HERE, "fixtures", "cut.edl")
CARD = "EDLCARD"
FPS = 25
FRAMES = 500
CLIPS = [("EDL0001.mov", "01:00:00:00"), ("EDL0002.mov", "01:00:20:00"), ("EDL0003.mov", "02:00:00:00"),
         ("EDL0004.mov", "02:00:10:00")]
STATUS = "Found matching clips for 3 of 4 EDL events, for 1 no clip could be found."
# event number → clip it lies in (the case's own reading of cut.edl)
MATCHES = {"001": "EDL0001", "002": "EDL0002", "003": "EDL0004"}
CHOOSE = "Choose an EDL file"
REVIEW = "Review matching EDL events"


def make_card(folder):
    for name, timecode in CLIPS:
        path = os.path.join(folder, name)
        os.makedirs(folder, exist_ok=True)
        result = subprocess.run(
            ["ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
             "testsrc2=size=320x180:rate=%d" % FPS, "-frames:v", str(FRAMES), "-c:v", "prores_ks", "-profile:v", "0",
             "-pix_fmt", "yuv422p10le", "-timecode", timecode, path], capture_output=True, text=True, timeout=180)
        check(result.returncode == 0, "ffmpeg could not make %s: %s" % (name, result.stderr.strip()))


def frames_of(timecode, fps=FPS):
    h, m, s, f = (int(x) for x in re.split(r"[:;.]", timecode))
    return ((h * 60 + m) * 60 + s) * fps + f


def probed_start(path):
    """The clip's start timecode as ffprobe reads it."""
    result = subprocess.run(["ffprobe", "-v", "error", "-show_entries", "stream_tags=timecode", "-of",
                             "default=noprint_wrappers=1:nokey=1", path], capture_output=True, text=True, timeout=60)
    codes = [line.strip() for line in result.stdout.splitlines() if line.strip()]
    check(codes, "ffprobe reads no timecode from %s: %s" % (path, result.stderr.strip()))
    return codes[0]


def read_cut():
    """number → (source in, exclusive source out) frames of cut.edl's video events."""
    events = {}
    for line in open(CUT):
        parts = line.split()
        if len(parts) >= 8 and parts[0].isdigit() and "V" in parts[2]:
            events[parts[0]] = (frames_of(parts[4]), frames_of(parts[5]))
    return events


def wizard_window(program, timeout=30):
    def look():
        for child in ax.children(program.app):
            if child is None or ax.role(child) not in WINDOW_ROLES or ax.name(child) == MAIN_WINDOW:
                continue
            if ax.showing(child) and (ax.find_all(child, "label", CHOOSE) or ax.find_all(child, "label", REVIEW)):
                return child
        return None

    return wait_until(look, timeout, "the EDL import wizard")


def status_text(wizard):
    labels = [ax.name(n) for n in ax.find_all(wizard, "label", only_showing=True)]
    found = [t for t in labels if t.startswith("Found matching clips") or t.startswith("No EDL events")]
    return found[0] if found else None


def uncheck(wizard, title):
    box = ax.find(wizard, "check box", title)
    if ax.has_state(box, ax.pyatspi.STATE_CHECKED):
        ax.press(box)
    wait_until(lambda: not ax.has_state(box, ax.pyatspi.STATE_CHECKED), 10, "the %r box to be unticked" % title)


def import_cut(program, check_log=False):
    """File › Import › EDL… → the chooser → cut.edl, reel matching off → Finish."""
    program.focus_main()
    program.choose_menu("File", "Import", "EDL…")
    wizard = wizard_window(program)
    # The chooser starts in the folder of "importEDLPath"; a whole path typed into a dialog
    # filtered to EDLs is split by the dialog, so the name alone is typed.
    program.choose_in_file_dialog(os.path.basename(CUT))
    wait_until(lambda: ax.find_all(wizard, "label", "cut.edl, 4 events"), 20, "the wizard to read cut.edl")
    wait_until(lambda: ax.find_all(wizard, "label", REVIEW), 20, "the wizard's title to ask for a review")
    uncheck(wizard, "Reel name")
    status = wait_until(lambda: status_text(wizard) == STATUS and status_text(wizard), 20,
                        "the status line to read %r (it reads %r)" % (STATUS, status_text(wizard)))
    log("wizard: %s" % status)
    if check_log:
        program.press_when_enabled(wizard, "Log")

        def popover_text():
            for child in ax.children(program.app):
                if child is None or not ax.showing(child):
                    continue
                for node in ax.find_all(child, "text", only_showing=True):
                    value = ax.text(node)
                    if "* EDL Events:" in value:
                        return value
            return None

        text = wait_until(popover_text, 20, "the log popover's text")
        check("For the following 1 event(s) no matching clip could be found:" in text and "cut.edl - 004" in text,
              "the log does not name the unmatched event 004: %r" % text)
        log("log popover names cut.edl - 004")
        ax.key("Escape")
        ax.settle(0.5)
    program.press_when_enabled(wizard, "Finish")
    wait_until(lambda: not ax.showing(wizard), 30, "the wizard to close")


PANEL = "EDL Across the Library"
PANEL_RESULT = "Matching 3 of 4 clips, 1 have no match."
HANDLES = 10


def panel_import(program):
    """File › Import › EDL Across the Library (with Handles)… → cut.edl → reel matching off →
    the result line → Create Bin → the warning of the unmatched event answered OK."""
    program.focus_main()
    program.choose_menu("File", "Import", "EDL Across the Library (with Handles)…")
    program.choose_in_file_dialog(CUT)
    panel = program.window(PANEL, timeout=30)
    uncheck(panel, "Reel name")

    def result():
        texts = [ax.name(n) for n in ax.find_all(panel, "label", only_showing=True)]
        return PANEL_RESULT if PANEL_RESULT in texts else None

    wait_until(result, 30, "the panel's result line to read %r" % PANEL_RESULT)
    log("panel: %s" % PANEL_RESULT)
    program.press_when_enabled(panel, "Create Bin")

    def alert_ok():
        for child in ax.children(program.app):
            if child is None or not ax.showing(child):
                continue
            if ax.find_all(child, "label", "EDL could not be perfectly matched!"):
                buttons = [b for b in ax.find_all(child, "push button") if ax.name(b) in ("OK", "&OK")]
                if buttons:
                    return buttons[0]
        return None

    ax.press(wait_until(alert_ok, 20, "the alert that not every event matched"))
    wait_until(lambda: not ax.showing(panel), 30, "the panel to close")


def check_panel_bin(session, card):
    starts = clip_starts(card)
    events = read_cut()
    projects = session.sqlite("SELECT Z_PK FROM ZFOLDER WHERE ZFOLDERTYPE = 20003")
    bins = session.sqlite("SELECT ZMEDIABININFO FROM ZFOLDER WHERE ZNAME = 'cut' AND ZPARENT = %s" % projects[0][0])
    check(len(bins) == 1, "the project holds the panel's bins %s, not one named cut" % bins)
    rows = session.sqlite(
        "SELECT v.ZCAPTION, v.ZINPOINT, v.ZOUTPOINTINCLUSIVE, o.ZNAME FROM ZVERSION v "
        "JOIN ZRESOURCEOWNER o ON v.ZOWNER = o.Z_PK WHERE v.ZMEDIABIN = %s" % bins[0][0])
    got = {caption: (int(inp), int(out), owner) for caption, inp, out, owner in rows}
    wanted = {}
    for number, clip in MATCHES.items():
        source_in, source_out = events[number]
        # The panel takes out points as inclusive by default; handles on both sides.
        wanted[clip + ".mov"] = (source_in - starts[clip] - HANDLES, source_out - starts[clip] + HANDLES, clip)
    check(got == wanted, "the panel's bin holds %s, not %s" % (got, wanted))
    comments = session.sqlite(
        "SELECT o.ZNAME, u.ZCOMMENT FROM ZRESOURCEOWNER o JOIN ZUSERINFO u ON o.ZUSERINFO = u.Z_PK "
        "WHERE o.ZNAME IN ('EDL0001', 'EDL0002', 'EDL0004')")
    texts = {name: comment for name, comment in comments}
    for clip in MATCHES.values():
        check("Created with EDL cut (handles 10 frames)" in (texts.get(clip) or ""),
              "the comment of %s reads %r" % (clip, texts.get(clip)))
    log("library: the panel's bin 'cut' with handles %s, comments %s" % (sorted(got.items()), texts))


def clip_starts(card):
    return {os.path.splitext(name)[0]: frames_of(probed_start(os.path.join(card, name))) for name, _ in CLIPS}


def check_clip_lists(session, card, bins_expected):
    starts = clip_starts(card)
    events = read_cut()
    folders = session.sqlite("SELECT Z_PK, ZNAME, ZSORTINDEX, ZPARENT FROM ZFOLDER WHERE ZFOLDERTYPE = 20017")
    check(len(folders) == 1, "the library holds the clip-lists folders %s, not one" % folders)
    lists_pk, name, sort_index, parent = folders[0]
    check(name == "Imported Clip Lists" and int(sort_index) == 1200000,
          "the clip-lists folder is %r with the sort index %s" % (name, sort_index))
    projects = session.sqlite("SELECT ZFOLDERTYPE FROM ZFOLDER WHERE Z_PK = %s" % parent)
    check(projects and int(projects[0][0]) == 20003, "the clip-lists folder's parent is %s, not a project" % projects)
    bins = session.sqlite("SELECT Z_PK, ZNAME, ZMEDIABININFO FROM ZFOLDER WHERE ZPARENT = %s" % lists_pk)
    check(len(bins) == bins_expected and all(b[1] == "cut" for b in bins),
          "the clip-lists folder holds the bins %s, not %d named cut" % (bins, bins_expected))
    for _, _, info in bins:
        rows = session.sqlite(
            "SELECT v.ZCAPTION, v.ZINPOINT, v.ZOUTPOINTINCLUSIVE, o.ZNAME FROM ZVERSION v "
            "JOIN ZRESOURCEOWNER o ON v.ZOWNER = o.Z_PK WHERE v.ZMEDIABIN = %s" % info)
        got = {caption: (int(inp), int(out), owner) for caption, inp, out, owner in rows}
        wanted = {}
        for number, clip in MATCHES.items():
            source_in, source_out = events[number]
            # The exclusive out point made inclusive: the event's last frame.
            wanted["From EDL: cut - %s" % number] = (source_in - starts[clip], source_out - 1 - starts[clip], clip)
        check(got == wanted, "the bin's versions are %s, not %s" % (got, wanted))
    log("library: one 'Imported Clip Lists' folder with %d bins 'cut' of %s" % (bins_expected, sorted(wanted.items())))


def edl_import(session):
    session.standard(volumes=("DEST_A", "DEST_B"))
    card = os.path.join(session.work, CARD)
    make_card(card)
    session.write_preferences({"importEDLPath": os.path.dirname(CUT)})
    program = Program(session).start()
    road.offload(program, card, session.volumes, clips=len(CLIPS))
    program.focus_main()
    ax.click(road.sidebar_cell(program, CARD))
    import_cut(program, check_log=True)
    # The versions are made in the background; wait for them in the library.
    wait_until(lambda: session.sqlite("SELECT COUNT(*) FROM ZVERSION WHERE ZCAPTION LIKE 'From EDL: cut - %'")[0][0]
               in (3, "3"), 60, "three versions from the EDL in the library")
    program.focus_main()
    ax.click(road.sidebar_cell(program, CARD))
    import_cut(program)
    wait_until(lambda: session.sqlite("SELECT COUNT(*) FROM ZVERSION WHERE ZCAPTION LIKE 'From EDL: cut - %'")[0][0]
               in (6, "6"), 60, "six versions from the EDL in the library")
    program.focus_main()
    ax.click(road.sidebar_cell(program, CARD))
    panel_import(program)
    status = program.quit(20)
    check(status == 0, "Xandorack ended with status %s" % status)
    check_clip_lists(session, card, 2)
    check_panel_bin(session, card)
