"""The player after the main road's offload: a clip of the card selected in the clip table and shown
in the player, the space bar plays it (two pictures of the player a second apart differ, and so do
those taken between them), in and out points set through the Playback menu land in the library, and
full screen from the Playback menu fills the screen until Escape brings the player back to its tab."""

import os
import subprocess
import time

import ax
import commands
import media
import road
from flows import Program
from harness import CaseFailure, check, log, wait_until

CLIP = "A001C003_261218_R1AB"  # 48 frames: two seconds of playing


def player_view(program, timeout=20):
    """The playback view (accessible name "Player") while it shows, with a picture on screen."""
    return wait_until(lambda: next((n for n in ax.find_all(program.main(), name_is="Player", only_showing=True)
                                    if ax.role(n) not in ("page tab", "push button", "menu item", "check box",
                                                          "radio button", "toggle button")), None),
                      timeout, "the player view")


def picture(session, view, name):
    x, y, w, h = ax.extents(view)
    check(w > 50 and h > 50, "the player view is %dx%d on screen" % (w, h))
    path = session.screenshot(name, (x, y, w, h))
    with open(path, "rb") as stream:
        from PIL import Image

        return Image.open(stream).convert("RGB").tobytes()


def version_points(session):
    """(owner name, in point, out point) of every clip version whose in or out point is set."""
    table = [row[0] for row in session.sqlite("SELECT name FROM sqlite_master WHERE type = 'table' AND "
                                              "sql LIKE '%ZOUTPOINTINCLUSIVE%'")]
    check(table, "the library has no table with the versions' out points")
    columns = [row[1] for row in session.sqlite("PRAGMA table_info(%s)" % table[0])]
    owner = next((c for c in ("ZRESOURCEOWNER", "ZOWNER", "ZVIDEOCLIP") if c in columns), None)
    name = "o.ZNAME" if owner else "''"
    join = " LEFT JOIN ZRESOURCEOWNER o ON v.%s = o.Z_PK" % owner if owner else ""
    rows = session.sqlite("SELECT %s, v.ZINPOINT, v.ZOUTPOINTINCLUSIVE FROM %s v%s WHERE v.Z_ENT = %d AND "
                          "((v.ZINPOINT IS NOT NULL AND v.ZINPOINT != -1) OR "
                          "(v.ZOUTPOINTINCLUSIVE IS NOT NULL AND v.ZOUTPOINTINCLUSIVE != -1))" %
                          (name, table[0], join, road.entity(session, "VideoVersion")))
    return [(n, int(float(i or -1)), int(float(o or -1))) for n, i, o in rows]


def screen_size():
    output = subprocess.run(["xdpyinfo"], capture_output=True, text=True, check=True).stdout
    for line in output.splitlines():
        if "dimensions:" in line:
            w, h = line.split()[1].split("x")
            return int(w), int(h)
    raise CaseFailure("xdpyinfo names no screen dimensions")


def active_geometry():
    output = subprocess.run(["xdotool", "getactivewindow", "getwindowgeometry"], capture_output=True,
                            text=True).stdout
    for line in output.splitlines():
        if "Geometry:" in line:
            w, h = line.split()[1].split("x")
            return int(w), int(h)
    return None


def playback_step(program, times, label):
    for _ in range(times):
        program.choose_menu("Playback", label)
        program.leave_menu_bar()


def player_road(session):
    session.standard(volumes=("DEST_A", "DEST_B"))
    card = os.path.join(session.work, commands.BIN)
    media.make_card(card)
    program = Program(session).start()
    road.offload(program, card, session.volumes)
    program.focus_main()
    commands.select_bin_table(program, CLIP)
    program.choose_menu("View", "Player")
    program.leave_menu_bar()
    view = player_view(program)
    program.focus_main()
    ax.settle(1)

    # The space bar plays: the picture moves on, and keeps moving through the second that follows
    # (a player that fell behind and showed late frames, or none, would hold a picture for long).
    ax.key("space")
    ax.settle(0.3)
    first = picture(session, view, "playing-1")
    pictures = []
    started = time.monotonic()
    while time.monotonic() - started < 1.0:
        pictures.append(picture(session, view, "playing-%d" % (len(pictures) + 2)))
    second = pictures[-1]
    check(first != second, "two pictures of the player 1 s apart are the same: the space bar did not play")
    distinct = len(set(pictures))
    check(distinct >= min(3, len(pictures)),
          "only %d different pictures in %d taken over a second of playing: the player does not keep up"
          % (distinct, len(pictures)))
    log("space bar: the player's picture changes while playing (%d different pictures in %d over 1 s)"
        % (distinct, len(pictures)))
    ax.key("space")
    ax.settle(0.5)

    # In and out points at frames 5 and 15 of the clip.
    playback_step(program, 1, "Previous Clip")
    ax.settle(0.5)
    playback_step(program, 5, "Step Forward")
    ax.settle(0.5)
    playback_step(program, 1, "Set In Point")
    ax.settle(1)
    playback_step(program, 10, "Step Forward")
    ax.settle(0.5)
    playback_step(program, 1, "Set Out Point")
    ax.settle(1)

    # Full screen from the Playback menu fills the screen; Escape brings back the Player tab.
    program.choose_menu("Playback", "Full Screen")
    size = screen_size()
    wait_until(lambda: active_geometry() == size, 20,
               "the active window to fill the %dx%d screen (it is %s)" % (size + (active_geometry(),)))
    session.screenshot("fullscreen")
    log("full screen: the active window is %dx%d" % size)
    ax.key("Escape")
    wait_until(lambda: active_geometry() not in (None, size), 20, "full screen to end")
    player_view(program)
    log("Escape: the player shows in its tab again")

    status = program.quit(20)
    check(status == 0, "Xandorack ended with status %s" % status)
    points = version_points(session)
    check([(i, o) for _, i, o in points] == [(5, 15)],
          "the library holds the in and out points %s, not in 5 and out 15 of %s" % (points, CLIP))
    check(points[0][0] in ("", CLIP) or points[0][0].startswith(CLIP),
          "the in and out points belong to %r, not %s" % (points[0][0], CLIP))
    log("library: %s in %d out %d" % points[0])
