"""The Export tab's Compressor submission after an offload: a stub of the test stands in for the
Compressor program (it lists clusters for "-show" and records each job's argument vector), a
preset folder the case writes, the bin's versions selected and the toolbar's Export button
pressed; the tab ticks the browser's selection and shows the preset tree, a preset is dragged onto
the drop target with xdotool, the submit panel proposes the bin's name and lists the two clusters,
a destination folder is chosen through the open panel; the recorded vectors are the jobs'."""

import json
import os
import stat
import subprocess
import time
import urllib.parse

import ax
import commands
import media
import road
from flows import Program
from harness import check, log, wait_until

STUB = """#!/usr/bin/python3
import json, os, sys
if '-show' in sys.argv:
    print('Compressor cluster listing')
    print('<cluster name="This Computer" address="127.0.0.1:50000" kind="local"/>')
    print('<cluster name="This Computer again" address="127.0.0.1:50000" kind="local"/>')
    print('<cluster name="Without kind" address="127.0.0.3:1"/>')
    print('<cluster name="Render Farm" address="127.0.0.2:60000" kind="managed"/>')
    sys.exit(0)
with open(%r, 'a') as log:
    log.write(json.dumps(sys.argv[1:]) + '\\n')
"""

PRESET_NAME = "ProRes 422 HQ"
# A DPX sequence of the card, and the sound file the folder of sound files holds for it (longer
# than the picture).
SEQUENCE = "A001C003"
SEQUENCE_FRAMES = 12
SOUND = SEQUENCE + "L#07.wav"


def add_sequence(card, sounds):
    for command in (["-f", "lavfi", "-i", "testsrc2=size=320x180:rate=24", "-frames:v", str(SEQUENCE_FRAMES),
                     "-start_number", "1", os.path.join(card, "DPX", SEQUENCE + "_%07d.dpx")],
                    ["-f", "lavfi", "-i", "sine=frequency=440:duration=2", "-ar", "48000", "-c:a", "pcm_s16le",
                     os.path.join(sounds, SOUND)]):
        os.makedirs(os.path.dirname(command[-1]), exist_ok=True)
        result = subprocess.run(["ffmpeg", "-nostdin", "-loglevel", "error", "-y"] + command, capture_output=True,
                                text=True, timeout=120)
        check(result.returncode == 0, "ffmpeg could not make %s: %s" % (command[-1], result.stderr.strip()))


def probe(path, entries, stream):
    result = subprocess.run(["ffprobe", "-v", "error", "-count_frames", "-select_streams", stream, "-show_entries",
                             entries, "-of", "default=noprint_wrappers=1", path], capture_output=True, text=True)
    check(result.returncode == 0, "ffprobe failed on %s: %s" % (path, result.stderr.strip()))
    return dict(line.split("=", 1) for line in result.stdout.split() if "=" in line)


def check_sequence_movie(path):
    """The rendered movie: the sequence's frames and one PCM stream as long as the picture."""
    video = probe(path, "stream=codec_name,nb_read_frames", "v:0")
    check(video.get("nb_read_frames") == str(SEQUENCE_FRAMES), "the movie %s holds %s frames" % (path, video))
    audio = probe(path, "stream=codec_type,codec_name,duration", "a")
    check(audio.get("codec_name", "").startswith("pcm_"), "the movie's sound stream is %s" % audio)
    seconds = float(audio.get("duration", "0"))
    check(abs(seconds - SEQUENCE_FRAMES / 24.0) < 0.05, "the sound lasts %.3f s, the picture %.3f s"
          % (seconds, SEQUENCE_FRAMES / 24.0))
    log("the sequence's movie %s: %s frames, sound %.3f s" % (os.path.basename(path), SEQUENCE_FRAMES, seconds))


def setting(name, description, extension="mov"):
    return ('<?xml version="1.0" encoding="UTF-8"?>\n<xmeml version="1"><setting name="%s">'
            '<description>%s</description><encoder name="QuickTime"><file-extension>%s</file-extension>'
            '</encoder></setting></xmeml>' % (name, description, extension)).encode()


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as out:
        out.write(data)


def make_presets(root):
    """Two groups and an empty one at the top; "Apple" holds two groups and the preset file of
    ProRes 422 HQ (its name escaped twice), "Apple/Web" a file with padding after the document,
    an unparsable file and one whose extension is "Setting"."""
    write(os.path.join(root, "Apple", "ProRes 422 HQ.setting"), setting("ProRes%2520422%2520HQ", "Editing%2520master"))
    write(os.path.join(root, "Apple", "Web", "H264.setting"),
          setting("H.264%20Web", "Small", "mp4") + b"\n\x00padding")
    write(os.path.join(root, "Apple", "Web", "broken.setting"), b"<xmeml><setting")
    write(os.path.join(root, "Apple", "Web", "X.Setting"), setting("Capital", "not a preset"))
    os.makedirs(os.path.join(root, "Apple", "Audio"), exist_ok=True)
    os.makedirs(os.path.join(root, "Empty"), exist_ok=True)
    write(os.path.join(root, "Mine", "Proxy.setting"), setting("Proxy", "Small%20proxies"))


def outline_cell(program, name, timeout=30):
    def look():
        for outline in ax.find_all(program.main(), None, "Compressor Presets", only_showing=True):
            for cell in ax.walk(outline, enter_bulky=True):
                if ax.name(cell) == name and ax.showing(cell):
                    return cell
        return None

    return wait_until(look, timeout, "the preset outline to list %r" % name)


def drag(source, target):
    """Press on the source row, move in steps, release on the target, as a user drags."""
    sx, sy, sw, sh = ax.extents(source)
    tx, ty, tw, th = ax.extents(target)
    start = (sx + min(sw // 4, 40), sy + sh // 2)
    end = (tx + tw // 2, ty + th // 2)
    ax.xdotool("mousemove", str(start[0]), str(start[1]))
    time.sleep(0.3)
    ax.xdotool("mousedown", "1")
    for step in range(1, 21):
        x = start[0] + (end[0] - start[0]) * step // 20
        y = start[1] + (end[1] - start[1]) * step // 20
        ax.xdotool("mousemove", str(x), str(y))
        time.sleep(0.05)
    time.sleep(0.5)
    ax.xdotool("mouseup", "1")


def compressor_export(session):
    session.standard(volumes=("DEST_A", "DEST_B"))
    jobs_log = os.path.join(session.root, "jobs.jsonl")
    stub = os.path.join(session.root, "compressor-stub")
    with open(stub, "w") as out:
        out.write(STUB % jobs_log)
    os.chmod(stub, stat.S_IRWXU)
    presets = os.path.join(session.root, "presets")
    make_presets(presets)
    destination = os.path.join(session.root, "transcodes")
    os.makedirs(destination)
    sounds = os.path.join(session.root, "sounds")
    session.write_preferences({"compressorExecutablePath": stub, "compressorPresetsFolderPath": presets,
                               "kxArchiveSoundFilePath": sounds})
    card = os.path.join(session.work, commands.BIN)
    media.make_card(card)
    add_sequence(card, sounds)
    program = Program(session).start()
    road.offload(program, card, session.volumes, clips=len(media.CARD_CLIPS) + 1)
    program.focus_main()
    jobs, order = submit_from_tab(session, program, presets, destination, jobs_log, 0)
    sources = check_jobs(jobs, order, presets, destination)
    check(all(os.path.splitext(source)[1] == ".mov" for source in sources), "the jobs' sources are %s" % sources)
    check_sequence_movie(sources[order.index(SEQUENCE)])
    prefs = session.read_preferences()
    check(prefs.get("compressorDestinationPath") == destination,
          "the defaults hold the destination %r" % prefs.get("compressorDestinationPath"))
    status = program.quit()
    check(status == 0, "the program quit with status %s" % status)

    # Again with the grade: each job is a Motion project written beside its movie.
    prefs = session.read_preferences()
    prefs["compressorUseGradeSettings"] = True
    session.write_preferences(prefs)
    program = Program(session).start()
    jobs, order = submit_from_tab(session, program, presets, None, jobs_log, len(sources))
    projects = check_jobs(jobs, order, presets, destination)
    for clip, movie_source, project in zip(order, sources, projects):
        if clip == SEQUENCE:
            # Rendered again: a movie of its own with its project beside it.
            movie_source = os.path.splitext(project)[0] + ".mov"
            check_sequence_movie(movie_source)
        check(project == os.path.splitext(movie_source)[0] + ".motn",
              "the graded job's source is %s, not the project beside %s" % (project, movie_source))
        result = subprocess.run(["xmllint", "--noout", project], capture_output=True, text=True)
        check(result.returncode == 0, "xmllint refuses %s: %s" % (project, result.stderr.strip()[:400]))
        url = subprocess.run(["xmllint", "--xpath", "string(//clip/pathURL)", project], capture_output=True,
                             text=True).stdout.strip()
        check(urllib.parse.unquote(urllib.parse.urlparse(url).path) == movie_source,
              "the project %s references %r" % (project, url))
    log("graded jobs: Motion projects %s" % [os.path.basename(p) for p in projects])
    status = program.quit()
    check(status == 0, "the program quit with status %s" % status)


def submit_from_tab(session, program, presets, destination, jobs_log, earlier):
    """The bin's versions selected, the Export tab, the preset dropped, the submit panel (a
    destination chosen when one is given, else the remembered one kept), Submit; the jobs the
    stub recorded after the earlier ones."""
    commands.select_every_version(program)
    listed = len(media.CARD_CLIPS) + 1  # the clip versions; the card's document has none

    import views

    ax.press(views.toolbar_button(program, "Export"))
    tab = wait_until(lambda: [n for n in ax.find_all(program.main(), None, "Export Versions") if ax.showing(n)], 30,
                     "the Export tab's versions table")[0]
    rows = [cell for index, cell in enumerate(ax.children(tab)) if ax.role(cell) == "table cell"
            and ax.name(cell) and ax.name(cell).startswith("A001C") and not ax.has_state(cell, ax.pyatspi.STATE_CHECKABLE)]
    table_order = [ax.name(c) for c in rows]
    log("the tab lists %s" % table_order)
    ticks = wait_until(lambda: [c for c in ax.children(tab) if ax.has_state(c, ax.pyatspi.STATE_CHECKED)] or None, 20,
                       "the tab's ticks")
    check(len(ticks) == listed, "%d versions ticked in the tab, %d clip versions selected in the browser"
          % (len(ticks), listed))

    apple = outline_cell(program, "Apple")
    check(outline_cell(program, "Empty") is not None, "the empty group is not listed")
    log("groups listed: Apple, Empty, Mine")
    target = ax.find(program.main(), None, "Drop Compressor Preset here!", what="the preset drop target")
    preset = outline_cell(program, PRESET_NAME)
    for attempt in range(3):
        drag(preset, target)
        try:
            target = wait_until(lambda: ax.find_all(program.main(), None, PRESET_NAME, only_showing=True)
                                and [n for n in ax.find_all(program.main(), None, PRESET_NAME, only_showing=True)
                                     if ax.role(n) not in ("table cell", "tree item")], 5, "the drop target to name the preset")
            break
        except Exception:
            log("drag %d did not land: again" % (attempt + 1))
    else:
        check(False, "the preset could not be dropped onto the target")
    log("the drop target names %r" % PRESET_NAME)

    program.press_when_enabled(program.main(), "Submit…")
    panel = program.window("Submit to Compressor")
    batch = ax.find(panel, "text", "Batch Name")
    check(ax.text(batch) == commands.BIN, "the batch name reads %r, not the bin's name" % ax.text(batch))
    combos = [c for c in ax.find_all(panel, "combo box") if ax.showing(c)]
    check(len(combos) == 2, "the submit panel shows %d pop-ups" % len(combos))
    clusters = combos[0]
    lists = ax.find_all(clusters, "list", enter_bulky=True)
    names = [ax.name(i) for i in ax.children(lists[0])] if lists else []
    check(names == ["This Computer", "Render Farm"], "the cluster pop-up lists %s" % names)
    if destination:
        program.press_when_enabled(panel, "Browse…")
        program.choose_in_file_dialog(destination)
        wait_until(lambda: ax.text(ax.find(panel, "text", "Destination")) == destination, 10, "the destination field")
    program.press_when_enabled(panel, "Submit")

    def recorded():
        if not os.path.exists(jobs_log):
            return None
        with open(jobs_log) as stream:
            lines = [json.loads(line) for line in stream if line.strip()]
        return lines[earlier:] if len(lines) == earlier + listed else None

    jobs = wait_until(recorded, 120, "the stub to record %d jobs" % listed)
    return jobs, table_order


def check_jobs(jobs, order, presets, destination):
    """Each vector, in the table's order, is its clip's job: the source (answered; a sequence's is
    its movie in the destination's "transcode" folder), the preset file, the output path in the
    destination, the batch name, the first cluster's address, high priority."""
    preset_file = os.path.join(presets, "Apple", "ProRes 422 HQ.setting")
    stems = []
    check(len(jobs) == len(order), "%d jobs for the %d listed versions %s" % (len(jobs), len(order), order))
    for stem, vector in zip(order, jobs):
        check(len(vector) == 14 and vector[0] == "-jobpath", "a job's vector is %s" % vector)
        source = vector[1]
        stems.append(stem)
        check(os.path.isfile(source), "the job's source %s is no file" % source)
        if stem == SEQUENCE:
            check(os.path.dirname(source) == os.path.join(destination, "transcode") and
                  os.path.basename(source).startswith(SEQUENCE + "_"), "the sequence's source is %s" % source)
        else:
            check(os.path.basename(source).startswith(stem + "."), "the job for %s has the source %s" % (stem, source))
        expected = ["-jobpath", source, "-settingpath", preset_file, "-destinationpath",
                    os.path.join(destination, "%s_%s.mov" % (stem, PRESET_NAME)), "-batchname", commands.BIN,
                    "-clusterid", "127.0.0.1:50000", "-priority", "high", "-timeout", "1"]
        check(vector == expected, "the job's vector is\n%s\nnot\n%s" % (vector, expected))
    card_stems = sorted([os.path.basename(name).split(".")[0] for name, _ in media.CARD_CLIPS] + [SEQUENCE])
    check(sorted(stems) == card_stems, "the jobs submit %s, not the card's clips %s" % (stems, card_stems))
    log("the stub recorded %d jobs: %s" % (len(jobs), stems))
    return [vector[1] for vector in jobs]
