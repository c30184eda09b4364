"""File › Relink… after an offload with SHA-1 checksums: one destination's copies moved into a
deeper tree, one of them deleted and one changed by a byte; the wizard lists the bin's clips,
the moved folder is chosen, and the relink job takes the intact file as a new file of its clip
(its missing file detached) while the changed file fails its SHA-1 check."""

import hashlib
import os
import shutil

import ax
import media
import road
from flows import Program
from harness import check, log, wait_until

BIN = "A001"
SHA1_MODE = "com.korvane.copyOption.hashMode.sha1"
NEW_TREE = os.path.join("new", "A001R1")


def sha1sum(path):
    digest = hashlib.sha1()
    with open(path, "rb") as stream:
        for block in iter(lambda: stream.read(1 << 20), b""):
            digest.update(block)
    return digest.hexdigest()


def flip_byte(path):
    size = os.path.getsize(path)
    with open(path, "r+b") as stream:
        stream.seek(size // 2)
        value = stream.read(1)
        stream.seek(size // 2)
        stream.write(bytes([value[0] ^ 0xFF]))


def clip_stem(name):
    return os.path.splitext(os.path.basename(name))[0]


def move_copies(volume, card):
    """The card's clips of one destination moved below volume/new/A001R1 (their folders kept);
    answers (moved paths by clip, the old relative paths on the volume by clip)."""
    files = [name for name, _ in media.CARD_CLIPS]
    root = media.find_copy_root(volume, os.path.basename(card), files)
    moved, old = {}, {}
    for name in files:
        source = os.path.join(root, name)
        target = os.path.join(volume, NEW_TREE, name)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        shutil.move(source, target)
        moved[clip_stem(name)] = target
        # The library keeps a volume's relative paths with a leading "/".
        old[clip_stem(name)] = "/" + os.path.relpath(source, volume)
    return moved, old


def relink_tasks_done(session, count):
    rows = session.sqlite("SELECT t.ZSTATEIDENTIFIER FROM ZACTIVITYTASK t WHERE t.Z_ENT = %d" %
                          road.entity(session, "RelinkTask"))
    ended = [state for (state,) in rows if state and ("finished" in state or "failed" in state.lower())]
    return rows if len(rows) == count and len(ended) == count else None


def relink(session):
    session.standard(volumes=("DEST_A", "DEST_B"))
    session.write_preferences({"copyHashModeIdentifier": SHA1_MODE})
    card = os.path.join(session.work, BIN)
    media.make_card(card)
    program = Program(session).start()
    road.offload(program, card, session.volumes)
    volume = session.volumes[0]
    moved, old = move_copies(volume, card)
    stems = [clip_stem(name) for name, _ in media.CARD_CLIPS]
    intact, changed, deleted = stems
    os.remove(moved[deleted])
    flip_byte(moved[changed])
    log("moved the copies on %s below %s, deleted %s, changed a byte of %s" % (volume, NEW_TREE, deleted, changed))

    program.focus_main()
    ax.click(road.sidebar_cell(program, BIN))
    program.choose_menu("File", "Relink…")
    title = "Choose Files for Relink with %s" % BIN
    wizard = program.window(title, timeout=30)
    ax.focus(program.x_window("^%s$" % title))
    outline = wait_until(lambda: [n for n in ax.find_all(wizard, "table cell", enter_bulky=True)
                                  if ax.name(n) in stems], 20, "the wizard to list the clips")
    listed = sorted(set(ax.name(n) for n in outline))
    check(listed == sorted(stems), "the relink wizard lists %s, not %s" % (listed, sorted(stems)))
    program.press_when_enabled(wizard, "Choose…")
    program.choose_in_file_dialog(os.path.join(volume, "new"))
    expected = "Relinking 2 of 3 clips, replacing any mising file resource of 2 clips."
    wait_until(lambda: ax.find_all(wizard, "label", expected), 60, "the subtitle %r" % expected)
    log("relink wizard: %s" % expected)
    program.press_when_enabled(wizard, "Start Relink")
    wait_until(lambda: relink_tasks_done(session, 2), 120, "the two relink tasks to end")
    status = program.quit(20)
    check(status == 0, "Xandorack ended with status %s" % status)

    clip_entity = road.entity(session, "VideoClip")
    hashes = dict(session.sqlite(
        "SELECT o.ZNAME, h.ZSHA1 FROM ZHASHINFO h JOIN ZRESOURCEOWNER o ON h.ZRESOURCEOWNER = o.Z_PK "
        "WHERE o.Z_ENT = %d" % clip_entity))
    check(hashes.get(intact, "").lower() == sha1sum(moved[intact]),
          "the library's SHA-1 of %s is %r, sha1sum of the moved file says %s" %
          (intact, hashes.get(intact), sha1sum(moved[intact])))
    check(hashes.get(changed, "").lower() != sha1sum(moved[changed]), "the changed file still has its SHA-1")

    def resources(stem):
        return session.sqlite(
            "SELECT r.ZRELATIVEPATH, v.ZMOUNTPATH FROM ZFILERESOURCE r JOIN ZRESOURCEOWNER o ON r.ZOWNER = o.Z_PK "
            "LEFT JOIN ZVOLUME v ON r.ZVOLUME = v.Z_PK WHERE o.ZNAME = '%s'" % stem)

    new_relative = "/" + os.path.relpath(moved[intact], volume)
    intact_resources = resources(intact)
    check([new_relative, volume] in intact_resources,
          "%s has no resource %s on %s: %s" % (intact, new_relative, volume, intact_resources))
    check([old[intact], volume] not in intact_resources,
          "the missing file %s is still a resource of %s" % (old[intact], intact))
    detached = session.sqlite("SELECT r.ZOWNER FROM ZFILERESOURCE r JOIN ZVOLUME v ON r.ZVOLUME = v.Z_PK "
                              "WHERE v.ZMOUNTPATH = '%s' AND r.ZRELATIVEPATH = '%s'" % (volume, old[intact]))
    check(detached and all(owner in (None, "") for (owner,) in detached),
          "the missing resource of %s is not detached: %s" % (intact, detached))
    recorded = session.sqlite("SELECT d.ZRELATIVEPATH FROM ZDESTINATIONPATH d JOIN ZVOLUME v ON d.ZVOLUMEINFO = v.Z_PK "
                              "WHERE v.ZMOUNTPATH = '%s' AND d.ZRELATIVEPATH = '%s'" % (volume, old[intact]))
    check(recorded, "the missing path %s is not recorded among the deleted paths" % old[intact])
    changed_resources = resources(changed)
    check(not [r for r in changed_resources if r[0] == "/" + os.path.relpath(moved[changed], volume)],
          "the changed file became a resource of %s: %s" % (changed, changed_resources))
    log("library: %s relinked to %s, its missing file detached; %s refused" % (intact, new_relative, changed))
