"""Cards the review step must read right: an AMIRA reel offered as AMIRA by the automatic
detection of the device pop-up, and a card with a folder that cannot be read, which the review
step lists as ignored."""

import os
import re
import shutil
import subprocess

import ax
import media
import road
from flows import Program
from harness import CaseFailure, check, log, wait_until

AMIRA_REEL = "A001R1AB"
AMIRA_CLIPS = [("A001C001_261218_R1AB.mov", 24), ("A001C002_261218_R1AB.mov", 36)]
AMIRA_DEVICE = "ARRI AMIRA"
AMIRA_PLUGIN = "com.korvane.importPlugin.arri.amira"
AUTOMATIC = "Automatic detection"


def make_amira_card(folder):
    """An AMIRA reel: "<reel>/<clip>.mov" in ProRes, the camera model named in each movie's metadata
    as the camera writes it."""
    for name, frames in AMIRA_CLIPS:
        path = os.path.join(folder, AMIRA_REEL, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        result = subprocess.run(
            ["ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
             "testsrc2=size=320x180:rate=24", "-frames:v", str(frames), "-c:v", "prores_ks", "-profile:v", "3",
             "-pix_fmt", "yuv422p10le", "-movflags", "use_metadata_tags", "-metadata",
             "com.arri.camera.CameraModel=AMIRA", path], capture_output=True, text=True, timeout=120)
        check(result.returncode == 0, "ffmpeg could not make %s: %s" % (name, result.stderr.strip()))


def description(node):
    return ax.fresh(node).description or ""


def check_offered_as_amira(program, wizard):
    """The device pop-up left on its automatic entry names the AMIRA as the card's device (the
    entry's second line, which assistive technologies read as its description)."""
    combo = ax.find(wizard, "combo box", what="the card layout chooser")
    check(ax.name(combo) == AUTOMATIC, "the device pop-up reads %r, not %r" % (ax.name(combo), AUTOMATIC))
    said = wait_until(lambda: description(combo) if description(combo).startswith(AMIRA_DEVICE + ":") else None,
                      30, "the automatic detection to name %s (it reads %r)" % (AMIRA_DEVICE, description(combo)))
    lists = ax.find_all(combo, "list", enter_bulky=True)
    check(lists, "the device pop-up has no list")
    entries = {ax.name(i): description(i) for i in ax.children(lists[0]) if ax.name(i)}
    check(entries.get(AUTOMATIC, "").startswith(AMIRA_DEVICE + ":"),
          "the pop-up's automatic entry reads %r" % entries.get(AUTOMATIC))
    check(AMIRA_DEVICE in entries, "the device pop-up offers no %s (it offers %s)" % (AMIRA_DEVICE, sorted(entries)))
    log("device pop-up: %s, %s" % (AUTOMATIC, said))


def amira_card(session):
    """File › Offload… of an AMIRA reel with the device pop-up on automatic detection: the pop-up
    names the AMIRA, the offload completes, and the library keeps its clips as AMIRA clips."""
    session.standard(volumes=("DEST_A",))
    card = os.path.join(session.work, "AMIRA_A001")
    make_amira_card(card)
    program = Program(session).start()
    road.offload(program, card, session.volumes, clips=len(AMIRA_CLIPS), review=check_offered_as_amira,
                 device=None)
    status = program.quit(20)
    check(status == 0, "Xandorack ended with status %s" % status)
    rows = session.sqlite("SELECT ZNAME, ZIMPORTPLUGINIDENTIFIER FROM ZRESOURCEOWNER WHERE Z_ENT = %d" %
                          road.entity(session, "VideoClip"))
    expected = {os.path.splitext(name)[0] for name, _ in AMIRA_CLIPS}
    check({name for name, _ in rows} == expected, "the library holds the clips %s, not %s" % (rows, sorted(expected)))
    check(all(plugin == AMIRA_PLUGIN for _, plugin in rows), "the clips were stored as %s, not by %s" %
          (rows, AMIRA_PLUGIN))
    log("library: %s, each of %s" % (sorted(expected), AMIRA_PLUGIN))


# ---- a folder that cannot be read -------------------------------------------------------------

LOCKED = "LOCKED"
# The program runs without the capabilities that let root (and the namespace's root) read
# any file, so that a folder of mode 000 stops it as it stops any user.
WITHOUT_OVERRIDE = ["setpriv", "--inh-caps=-dac_override,-dac_read_search",
                    "--bounding-set=-dac_override,-dac_read_search"]


def can_drop_override():
    if not shutil.which("setpriv"):
        return False, "setpriv is not installed (package util-linux)"
    probe = subprocess.run(WITHOUT_OVERRIDE + ["true"], capture_output=True, text=True)
    return probe.returncode == 0, probe.stderr.strip()


def check_locked_listed(program, wizard):
    """The review step's summary counts the folder as ignored and its log lists it."""
    summary = wait_until(lambda: [ax.name(n) for n in ax.find_all(wizard, "label", only_showing=True)
                                  if "ignored folder" in ax.name(n)], 30,
                         "the review step's summary to count an ignored folder")[0]
    check("Skipped 1 ignored folder" in summary, "the review step's summary reads %r" % summary)
    log("review step: %s" % summary)
    program.press_when_enabled(wizard, "Log")
    popover = program.window("Log", timeout=20)
    texts = wait_until(lambda: [ax.text(n) for n in ax.find_all(popover, "text", only_showing=True)
                                if "Folders ignored" in ax.text(n)], 20, "the log to list the ignored folders")
    lines = texts[0].split("\n")
    start = [i for i, line in enumerate(lines) if "Folders ignored" in line][0]
    listed = []
    for line in lines[start + 1:]:
        if not line.startswith("    "):
            break
        listed.append(line.strip())
    check([line for line in listed if re.match(r"%s\b" % LOCKED, line)],
          "the log's ignored folders are %s, not %s" % (listed, LOCKED))
    log("the log lists the ignored folder: %s" % listed)
    program.press_when_enabled(popover, "Close")
    program.window_gone("Log", timeout=20)
    ax.focus(program.x_window("^%s$" % road.WIZARD))


def unreadable_folder(session):
    """A card with a folder of mode 000: the review step's summary counts it as an ignored folder
    and its log lists it; the rest of the card is offloaded."""
    ok, why = can_drop_override()
    if not ok:
        # Only where the machine has no setpriv or forbids dropping capabilities: nothing else
        # makes a folder unreadable to root (or to the namespace's root).
        if os.environ.get("CI", "").lower() in ("1", "true", "yes"):
            raise CaseFailure("the program cannot be started without its read override: %s" % why)
        print("skipped: the program cannot be started without its read override: %s" % why)
        raise SystemExit(77)
    session.standard(volumes=("DEST_A",))
    card = os.path.join(session.work, "A001")
    media.make_card(card)
    locked = os.path.join(card, LOCKED)
    os.makedirs(os.path.join(locked, "inner"))
    with open(os.path.join(locked, "inner", "take notes.txt"), "w") as out:
        out.write("never read\n")
    files = media.card_files(card)
    os.chmod(locked, 0)
    session.launch_prefix = WITHOUT_OVERRIDE
    try:
        program = Program(session).start()
        road.offload(program, card, session.volumes, review=check_locked_listed)
    finally:
        os.chmod(locked, 0o755)
    root = media.find_copy_root(session.volumes[0], "A001", [f for f in files if not f.startswith(LOCKED)])
    check(not os.path.exists(os.path.join(root, LOCKED, "inner")), "the unreadable folder's content was copied")
    status = program.quit(20)
    check(status == 0, "Xandorack ended with status %s" % status)
