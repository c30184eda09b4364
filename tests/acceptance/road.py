"""The main road: a card offloaded to two volumes through File › Offload…, checked on disk and in
the library, browsed without a restart, and the program quit."""

import os
import re

import ax
import media
from flows import Program, table_dicts
from harness import CaseFailure, check, log, wait_until

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE_ROOT = os.path.dirname(os.path.dirname(HERE))
MHL_SCHEMAS = os.path.join(SOURCE_ROOT, "tools", "mhl", "tests", "fixtures", "ascmhl")
WIZARD = "Review files to offload"
FINISHED = "com.korvane.workState.finishedSuccessfully"


def entity(session, name):
    rows = session.sqlite("SELECT Z_ENT FROM Z_PRIMARYKEY WHERE Z_NAME = '%s'" % name)
    check(rows, "the library's model has no entity %s" % name)
    return int(rows[0][0])


def offload(program, card, volumes, by_menu=True, clips=None):
    """File › Offload… → the open panel → the card → Generic → Continue → a destination per volume
    through the folder chooser → Backup Files; waits for the job to end."""
    if by_menu:
        program.choose_menu("File", "Offload…")
        program.choose_in_file_dialog(card)
    wizard = program.window(WIZARD, timeout=60)
    ax.focus(program.x_window("^%s$" % WIZARD))
    combo = ax.find(wizard, "combo box", what="the card layout chooser")
    program.choose_combo_item(combo, "Generic")
    clips = clips or len(media.CARD_CLIPS)
    summary = wait_until(lambda: [ax.name(n) for n in ax.find_all(wizard, "label")
                                  if re.search(r"\b%d clips\b" % clips, ax.name(n))], 60,
                         "the wizard to count %d clips" % clips)
    log("wizard: %s" % summary[0])
    program.press_when_enabled(wizard, "Continue")
    wait_until(lambda: ax.find_all(wizard, "label", "Choose copy destinations"), 30, "the destinations page")
    for volume in volumes:
        program.press_when_enabled(wizard, "+")
        program.choose_in_file_dialog(volume)
    wait_until(lambda: ax.find_all(wizard, "label", "%d Destination Paths selected" % len(volumes)), 20,
               "%d destinations chosen" % len(volumes))
    program.press_when_enabled(wizard, "Backup Files")
    program.window_gone(WIZARD, timeout=60)
    wait_for_job(program)


def wait_for_job(program, timeout=180):
    """Until the main window's job summary reads "Completed …"; a failed job fails the case at once."""

    def state():
        texts = [ax.name(n) for n in ax.find_all(program.main(), "label", only_showing=True)]
        failed = [t for t in texts if re.match(r"(Failed|Cancell?ed|Aborted|Stopped)\b", t)]
        if failed:
            raise CaseFailure("the job summary reads %s" % failed)
        done = [t for t in texts if t.startswith("Completed")]
        return done[0] if done else None

    log("job: %s" % wait_until(state, timeout, "the job summary to read 'Completed'", interval=0.5))


def check_on_disk(session, card, volumes):
    files = media.card_files(card)
    roots = [media.find_copy_root(volume, os.path.basename(card), files) for volume in volumes]
    media.check_copies(card, roots)
    for root in roots:
        media.check_ascmhl(root, MHL_SCHEMAS, files)
    check(all(os.path.isdir(os.path.join(root, media.CARD_EMPTY_FOLDER)) for root in roots),
          "the card's empty folder is missing from a copy")
    log("copies equal, manifests valid: %s" % ", ".join(roots))
    return roots


def library_clips(session):
    """name → (codec, frames, fps) of every video clip in the library."""
    rows = session.sqlite("SELECT ZNAME, ZCODEC, ZDURATION, ZFPS FROM ZRESOURCEOWNER WHERE Z_ENT = %d" %
                          entity(session, "VideoClip"))
    return {name: (codec, int(float(frames or 0)), float(fps or 0)) for name, codec, frames, fps in rows}


def check_library(session, card, volumes):
    clip_names = {os.path.splitext(os.path.basename(name))[0]: frames for name, frames in media.CARD_CLIPS}
    clips = library_clips(session)
    check(set(clips) == set(clip_names), "the library holds the clips %s, the card %s" %
          (sorted(clips), sorted(clip_names)))
    for name, (codec, frames, fps) in clips.items():
        check(codec == "apch", "clip %s has codec %r, not ProRes 422 HQ (apch)" % (name, codec))
        check(frames == clip_names[name], "clip %s lasts %d frames, not %d" % (name, frames, clip_names[name]))
        check(abs(fps - 24.0) < 0.01, "clip %s runs at %s fps, not 24" % (name, fps))
    # Two copies of each clip, one per volume, each made by a copy task that ended verified.
    rows = session.sqlite(
        "SELECT o.ZNAME, v.ZMOUNTPATH, r.ZRELATIVEPATH, t.ZSTATEIDENTIFIER, t.ZSTATUS "
        "FROM ZFILERESOURCE r JOIN ZRESOURCEOWNER o ON r.ZOWNER = o.Z_PK JOIN ZVOLUME v ON r.ZVOLUME = v.Z_PK "
        "JOIN ZACTIVITYTASK t ON r.ZDESTINATIONOFCOPYTASK = t.Z_PK WHERE o.Z_ENT = %d" % entity(session, "VideoClip"))
    copies = {}
    for name, mount, relative, state, status in rows:
        check(state == FINISHED, "the copy of %s to %s ended as %s" % (name, mount, state))
        check(status == "verify", "the copy of %s to %s was not verified (status %r)" % (name, mount, status))
        copies.setdefault(name, set()).add(mount)
    for name in clip_names:
        check(copies.get(name) == set(volumes), "clip %s has verified copies on %s, not on %s" %
              (name, sorted(copies.get(name, ())), sorted(volumes)))
    # The hash the library keeps for each clip is its md5.
    hashes = dict(session.sqlite(
        "SELECT o.ZNAME, h.ZMD5 FROM ZHASHINFO h JOIN ZRESOURCEOWNER o ON h.ZRESOURCEOWNER = o.Z_PK "
        "WHERE o.Z_ENT = %d" % entity(session, "VideoClip")))
    for name, frames in media.CARD_CLIPS:
        clip = os.path.splitext(os.path.basename(name))[0]
        expected = media.md5sum(os.path.join(card, name))
        check(hashes.get(clip, "").lower() == expected, "the library's md5 of %s is %r, md5sum says %s" %
              (clip, hashes.get(clip), expected))
    jobs = session.sqlite("SELECT ZNAME, ZSTATEIDENTIFIER FROM ZACTIVITYJOB WHERE Z_ENT = %d" %
                          entity(session, "OffloadJob"))
    check(jobs and all(state == FINISHED for _, state in jobs), "the library records the offload jobs %s" % jobs)
    log("library: %d clips, codec apch, %d verified copies each" % (len(clips), len(volumes)))


def duration_frames(value, fps=24):
    """Frames in a duration as the table shows it ("1.5 sec", "00:00:01:12"); None for anything else."""
    value = value.strip()
    match = re.fullmatch(r"(\d+):(\d+):(\d+)[:;](\d+)", value)
    if match:
        h, m, s, f = (int(g) for g in match.groups())
        return ((h * 60 + m) * 60 + s) * fps + f
    match = re.fullmatch(r"(\d+(?:\.\d+)?) sec", value)
    if match:
        return round(float(match.group(1)) * fps)
    return None


def sidebar_tree(program):
    """The library tree of the left sidebar: the tree (outline) that lists the project's folders."""

    def look():
        for tree in ax.find_all(program.main(), "tree", only_showing=True):
            names = [ax.name(c) for c in ax.children(tree) if ax.role(c) == "table cell"]
            if "Camera Rolls" in names or "Volumes" in names:
                return tree
        return None

    return wait_until(look, 20, "the sidebar's library tree")


def sidebar_cell(program, title, timeout=20):
    def look():
        tree = sidebar_tree(program)
        for cell in ax.children(tree):
            if ax.role(cell) == "table cell" and ax.name(cell) == title:
                return cell
        return None

    return wait_until(look, timeout, "the sidebar to list %r" % title)


def sidebar_project_cell(program, title, timeout=20):
    """The project's row in the sidebar's list of projects (above the library tree)."""

    def look():
        for table in ax.find_all(program.main(), "table", only_showing=True):
            for cell in ax.children(table):
                if ax.role(cell) == "table cell" and ax.name(cell) == title:
                    return cell
        return None

    return wait_until(look, timeout, "the project %r in the sidebar" % title)


def table_cell(program, name, timeout=20):
    """The Name cell of a row of the centre's clip table."""

    def look():
        table = versions_table(program)
        for cell in ax.children(table):
            if ax.role(cell) == "table cell" and ax.name(cell) == name and ax.showing(cell):
                return cell
        return None

    return wait_until(look, timeout, "the clip table's row %r" % name)


def versions_table(program, timeout=20):
    """The centre's clip table (the one whose headers include Name and Duration)."""

    def look():
        for role in ("tree table", "table", "tree"):
            for table in ax.find_all(program.main(), role, only_showing=True):
                try:
                    headers = [h for h in flows_headers(table)]
                except Exception:
                    continue
                if "Duration" in headers and "Name" in headers:
                    return table
        return None

    return wait_until(look, timeout, "the clip table")


def flows_headers(table):
    from flows import table_headers

    return table_headers(table)


def check_browse_bin(program, bin_name):
    """Clicks the bin in the sidebar, shows the table (View › Table) and reads it: the card's clips,
    each once with its duration; besides them only the card's document."""
    cell = sidebar_cell(program, bin_name)
    ax.click(cell)
    program.choose_menu("View", "Table")
    table = versions_table(program)
    clips = {os.path.splitext(os.path.basename(name))[0]: frames for name, frames in media.CARD_CLIPS}
    others = {os.path.splitext(media.CARD_DOCUMENT)[0], media.CARD_DOCUMENT}

    def listed():
        return [(row.get("Name", ""), row.get("Duration", "")) for row in table_dicts(table)]

    def complete():
        rows = listed()
        names = [os.path.splitext(name)[0] if name not in others else name for name, _ in rows]
        shown = [n for n in names if n in clips]
        return rows if sorted(shown) == sorted(clips) else None

    try:
        rows = wait_until(complete, 20, "the table to list the card's clips")
    except CaseFailure:
        raise CaseFailure("the bin %r lists %s, not the card's clips %s" % (bin_name, listed(), sorted(clips)))
    for name, duration in rows:
        stem = os.path.splitext(name)[0]
        if stem in clips:
            frames = duration_frames(duration)
            check(frames == clips[stem], "the table shows %s lasting %r (%s frames), not %d frames" %
                  (name, duration, frames, clips[stem]))
        else:
            check(name in others, "the bin %r lists %r, which is not on the card" % (bin_name, name))
    log("bin %s lists %s" % (bin_name, rows))


def check_clip_pane(program, clip, copies):
    """The clip pane (top of the left sidebar) of a clip just offloaded: its file and backups."""
    ax.click(table_cell(program, clip))
    expected = "1 file with %d backups" % copies
    wait_until(lambda: ax.find_all(program.main(), "label", expected, only_showing=True), 20,
               "the clip pane to read %r for %s" % (expected, clip))
    log("clip pane of %s: %s" % (clip, expected))


def main_road(session):
    session.standard(volumes=("DEST_A", "DEST_B"))
    card = os.path.join(session.work, "A001")
    media.make_card(card)
    program = Program(session).start()
    offload(program, card, session.volumes)
    check_on_disk(session, card, session.volumes)
    program.focus_main()
    check_browse_bin(program, "A001")
    check_clip_pane(program, "A001C002_261218_R1AB", len(session.volumes))
    status = program.quit(20)
    check(status == 0, "Xandorack ended with status %s" % status)
    check(session.lock_free(), "the library's lock is still held after quitting")
    integrity = session.sqlite("PRAGMA integrity_check")
    check(integrity == [["ok"]], "the library's integrity check says %s" % integrity)
    # The library file as the program left it: read once it has quit, when every save is written.
    check_library(session, card, session.volumes)
