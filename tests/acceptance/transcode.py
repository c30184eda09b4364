"""Clip › Transcode: after the main road's offload, a version selected in the clip table, Ctrl+T
(File › Transcode Selected Versions…) opens the transcode wizard; a preset is added in the
"Presets…" sheet, a configuration on a folder of the private home through the folder dialog, the
preset chosen from the row's pop-up, and the render job's movie checked with ffprobe."""

import json
import os
import subprocess

import ax
import commands
import media
import road
from flows import Program
from harness import check, log, wait_until

FIRST_STEP = "Choose Clips to Transcode"
OPTIONS_STEP = "Choose Transcode Settings"
CLIP = "A001C001_261218_R1AB"


def probe(path):
    result = subprocess.run(["ffprobe", "-v", "error", "-show_streams", "-show_format", "-of", "json", path],
                            capture_output=True, text=True, timeout=60)
    if result.returncode != 0:
        return None
    return json.loads(result.stdout)


def rendered_movie(folder):
    movies = [os.path.join(folder, name) for name in os.listdir(folder) if name.endswith(".mov")]
    return movies[0] if len(movies) == 1 else None


def render_task_ended(session):
    rows = session.sqlite("SELECT ZSTATEIDENTIFIER FROM ZACTIVITYTASK WHERE Z_ENT = %d" %
                          road.entity(session, "RenderTask"))
    states = [state for (state,) in rows]
    if any(state and "fail" in state.lower() for state in states):
        raise AssertionError("a render task failed: %s" % states)
    return states if states and all(state and "finished" in state for state in states) else None


def transcode(session):
    session.standard(volumes=("DEST_A", "DEST_B"))
    card = os.path.join(session.work, commands.BIN)
    media.make_card(card)
    target = os.path.join(session.home, "Transcodes")
    os.makedirs(target)
    program = Program(session).start()
    road.offload(program, card, session.volumes)
    program.focus_main()
    commands.select_bin_table(program, CLIP)
    program.focus_main()
    ax.key("ctrl+t")
    wizard = program.window(FIRST_STEP, timeout=30)
    ax.focus(program.x_window("^%s$" % FIRST_STEP))
    program.press_when_enabled(wizard, "Continue")
    wait_until(lambda: ax.find_all(wizard, "label", OPTIONS_STEP), 20, "the transcode settings step")
    program.press_when_enabled(wizard, "Presets…")
    sheet = program.window("Render Presets", timeout=20)
    program.press_when_enabled(sheet, "Add Preset")
    wait_until(lambda: [c for c in ax.find_all(sheet, "table cell", enter_bulky=True) if ax.name(c) == "Untitled"], 20,
               "the preset Untitled in the sheet")
    log("Presets…: added 'Untitled'")
    program.press_when_enabled(sheet, "Done")
    wait_until(lambda: not ax.showing(sheet), 20, "the presets sheet to close")
    # The project's own configurations (its default export folder) are unticked: only the new
    # one renders.
    for box in ax.find_all(wizard, "check box", name_starts="Enabled: ", only_showing=True):
        if ax.has_state(box, ax.pyatspi.STATE_CHECKED):
            ax.press(box)
            wait_until(lambda: not ax.has_state(box, ax.pyatspi.STATE_CHECKED), 10, "%r unticked" % ax.name(box))
    program.press_when_enabled(wizard, "Add Configuration")
    program.choose_in_file_dialog(target)
    # The new configuration's pop-up offers the presets under its "Choose Preset…" title.
    combo = ax.find(wizard, "combo box", name_starts="Choose Preset", timeout=20)
    program.choose_combo_item(combo, "Untitled")
    log("configuration on %s with the preset Untitled" % target)
    program.press_when_enabled(wizard, "Start Render Job")
    wait_until(lambda: not ax.showing(wizard), 60, "the wizard to close")
    wait_until(lambda: render_task_ended(session), 240, "the render task to finish")
    movie = wait_until(lambda: rendered_movie(target), 30, "one movie in %s" % target)
    status = program.quit(20)
    check(status == 0, "Xandorack ended with status %s" % status)

    info = probe(movie)
    check(info, "ffprobe cannot read %s" % movie)
    video = [s for s in info["streams"] if s.get("codec_type") == "video"]
    check(video, "%s has no video stream: %s" % (movie, info))
    stream = video[0]
    check(stream.get("codec_name") == "prores" and stream.get("codec_tag_string") == "apcn",
          "%s is %s/%s, not ProRes 422 (apcn)" % (movie, stream.get("codec_name"), stream.get("codec_tag_string")))
    check((stream.get("width"), stream.get("height")) == (1920, 1080),
          "%s is %sx%s, not 1920x1080" % (movie, stream.get("width"), stream.get("height")))
    timecodes = [s.get("tags", {}).get("timecode") for s in info["streams"]] + \
        [info.get("format", {}).get("tags", {}).get("timecode")]
    # The clip's start timecode as the library records it.
    start = session.sqlite("SELECT t.ZSTARTFRAME, t.ZFPS FROM ZRESOURCEOWNER o JOIN ZTIMECODERANGE t "
                           "ON o.ZTIMECODERANGE = t.Z_PK WHERE o.ZNAME = '%s'" % CLIP)
    check(start, "the library has no timecode range for %s" % CLIP)
    frames, fps = int(float(start[0][0])), round(float(start[0][1]))
    expected = "%02d:%02d:%02d:%02d" % (frames // (fps * 3600), frames // (fps * 60) % 60, frames // fps % 60, frames % fps)
    check(expected in timecodes, "%s starts at %s, not the clip's %s" % (movie, timecodes, expected))
    rows = session.sqlite("SELECT COUNT(*) FROM ZACTIVITYJOB WHERE Z_ENT = %d" % road.entity(session, "RenderJob"))
    check(rows == [["1"]], "the library holds %s render jobs, not one" % rows)
    log("rendered %s: ProRes 422, 1920x1080, timecode %s" % (movie, expected))
