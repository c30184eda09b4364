"""File › Export › Final Cut Pro 7 XML… and Final Cut Pro X XML… after the main road's offload:
every version of the bin selected, the wizard gone through, open mode refused with its alert (there
is no Final Cut Pro here and no open command is set), then save mode through the save panel; the
documents checked with xmllint and small readers of their own (ElementTree, fractions)."""

import fractions
import os
import re
import subprocess
import urllib.parse
import xml.etree.ElementTree as ElementTree

import ax
import commands
import media
from flows import Program
from harness import check, log, wait_until

FPS = 24
CLIPS = {os.path.splitext(os.path.basename(name))[0]: frames for name, frames in media.CARD_CLIPS}


def xmllint_ok(path):
    result = subprocess.run(["xmllint", "--noout", path], capture_output=True, text=True)
    check(result.returncode == 0, "xmllint refuses %s: %s" % (path, result.stderr.strip()[:600]))


def xpath(path, expression):
    result = subprocess.run(["xmllint", "--xpath", expression, path], capture_output=True, text=True)
    check(result.returncode == 0, "xmllint --xpath %r on %s: %s" % (expression, path, result.stderr.strip()))
    return result.stdout


def file_of_url(url):
    parsed = urllib.parse.urlparse(url)
    check(parsed.scheme == "file", "the file URL %r is not a file URL" % url)
    return urllib.parse.unquote(parsed.path)


def start_export(program, session, item, first_step, options_step):
    """The offloaded bin's versions selected, File › Export › item, Continue to the options step."""
    commands.select_every_version(program)
    program.choose_menu("File", "Export", item)
    wizard = program.window_with_label(first_step, what="the wizard %r" % first_step)
    program.press_when_enabled(wizard, "Continue")
    wait_until(lambda: ax.find_all(wizard, "label", options_step), 20, "the options step %r" % options_step)
    return wizard


def refuse_open_mode(program, wizard, alert):
    """Open mode's finish button shows the alert and leaves the wizard open."""
    program.press_when_enabled(wizard, "Open in FCP")
    program.answer_alert(alert)
    check(ax.showing(wizard), "the wizard closed after the alert %r" % alert)
    log("open mode: %r, the wizard stays open" % alert)


def save_from_wizard(program, wizard, target):
    program.press_when_enabled(wizard, "Save FCP XML…")
    program.save_in_file_dialog(target)
    wait_until(lambda: os.path.isfile(target) and os.path.getsize(target) > 0, 30, "the file at %s" % target)
    wait_until(lambda: not ax.showing(wizard), 30, "the wizard to close")


def library_starts(session):
    """clip name → the start frame of its timecode range, as the library holds it (read after the
    quit)."""
    rows = session.sqlite("SELECT o.ZNAME, t.ZSTARTFRAME FROM ZRESOURCEOWNER o JOIN ZTIMECODERANGE t "
                          "ON o.ZTIMECODERANGE = t.Z_PK")
    return {name: int(start) for name, start in rows if start != ""}


def card_starts(card):
    """clip name → the start frame of the card's movie, from the start timecode ffprobe reads."""
    starts = {}
    for name, _ in media.CARD_CLIPS:
        result = subprocess.run(["ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                                 "stream_tags=timecode", "-of", "default=noprint_wrappers=1:nokey=1",
                                 os.path.join(card, name)], capture_output=True, text=True)
        check(result.returncode == 0, "ffprobe failed on %s: %s" % (name, result.stderr.strip()))
        h, m, s, f = (int(part) for part in re.split("[:;]", result.stdout.strip()))
        starts[os.path.splitext(os.path.basename(name))[0]] = ((h * 60 + m) * 60 + s) * FPS + f
    return starts


def check_starts(session, starts, what):
    """The document's starts are the library's, which are the card's timecodes."""
    held = library_starts(session)
    card = card_starts(os.path.join(session.work, commands.BIN))
    for stem, start in starts.items():
        check(held.get(stem) == start, "%s starts at frame %s in the %s, at %s in the library" %
              (stem, start, what, held.get(stem)))
        check(card.get(stem) == start, "%s starts at frame %s in the %s; its movie's timecode is frame %s" %
              (stem, start, what, card.get(stem)))
    log("%s: the starts %s are the library's and the card's timecodes" % (what, starts))


def offloaded(session):
    session.standard(volumes=("DEST_A", "DEST_B"))
    card = os.path.join(session.work, commands.BIN)
    media.make_card(card)
    program = Program(session).start()
    import road

    road.offload(program, card, session.volumes)
    program.focus_main()
    return program


# ---- Final Cut Pro 7 ----------------------------------------------------------------------------

def check_fcp7(path):
    """The xmeml document: one clip per card clip with its duration, start timecode and a file URL
    that names an existing copy."""
    xmllint_ok(path)
    root = ElementTree.parse(path).getroot()
    check(root.tag == "xmeml" and root.get("version") == "4", "the document's root is %s %s" % (root.tag, root.attrib))
    found = {}
    for clip in root.iter("clip"):
        name = clip.findtext("name", "")
        stem = os.path.splitext(name)[0]
        check(stem in CLIPS, "the document names a clip %r that is not on the card" % name)
        duration = int(clip.findtext("duration", "-1"))
        check(duration == CLIPS[stem], "%s lasts %d frames in the document, not %d" % (stem, duration, CLIPS[stem]))
        check(clip.findtext("rate/timebase") == str(FPS), "%s has the timebase %r" % (stem, clip.findtext("rate/timebase")))
        urls = [element.text or "" for element in clip.iter("pathurl")]
        check(urls, "%s has no pathurl" % stem)
        for url in urls:
            path_of_file = file_of_url(url)
            check(os.path.isfile(path_of_file), "the pathurl %r of %s names no file (%s)" % (url, stem, path_of_file))
            check(os.path.basename(path_of_file).startswith(stem), "the pathurl of %s names %s" % (stem, path_of_file))
        found[stem] = int(clip.findtext("file/timecode/frame", "-1"))
    check(sorted(found) == sorted(CLIPS), "the document holds the clips %s, not %s" % (sorted(found), sorted(CLIPS)))
    log("FCP 7 XML %s: %s" % (path, found))
    return found


def fcp7_export(session):
    program = offloaded(session)
    wizard = start_export(program, session, "Final Cut Pro 7 XML…", "Choose Clips and Media Files for FCP 7 XML Export",
                          "Choose FCP 7 XML Export Options")
    mode = ax.find(wizard, "combo box", what="the import mode chooser", only_showing=True)
    program.choose_combo_item(mode, "Open in Final Cut Pro 7")
    refuse_open_mode(program, wizard, "Could not start Final Cut Pro 7")
    program.choose_combo_item(ax.find(wizard, "combo box", "Open in Final Cut Pro 7", what="the import mode chooser"),
                              "Save to a file")
    target = os.path.join(session.home, "A001 & day one.xml")
    save_from_wizard(program, wizard, target)
    starts = check_fcp7(target)
    status = program.quit(20)
    check(status == 0, "Xandorack ended with status %s" % status)
    check_starts(session, starts, "FCP 7 XML")
    saved = session.read_preferences().get("exportFCP7XMLPath")
    check(saved == session.home, "the defaults remember %r as the FCP 7 XML folder, not %r" % (saved, session.home))


# ---- Final Cut Pro X ----------------------------------------------------------------------------

TIME_ATTRIBUTES = ("offset", "start", "duration", "tcStart", "frameDuration")


def fraction_of(value):
    """A time attribute ("0s", "a/bs", "as") as a fraction of seconds."""
    match = re.fullmatch(r"(\d+)(?:/(\d+))?s", value)
    check(match is not None, "the time %r is neither '0s' nor 'a/bs'" % value)
    return fractions.Fraction(int(match.group(1)), int(match.group(2) or 1))


def check_fcpx(path, new_style):
    """The fcpxml document: ids r1 … rN in order, every ref naming one of them, every time a
    rational, the clips' durations and starts the card's, and the layout's own elements."""
    xmllint_ok(path)
    root = ElementTree.parse(path).getroot()
    check(root.tag == "fcpxml", "the document's root is %s" % root.tag)
    resources = root.find("resources")
    check(resources is not None, "the document has no resources")
    ids = [element.get("id") for element in resources if element.get("id")]
    check(ids == ["r%d" % n for n in range(1, len(ids) + 1)], "the resources' ids are %s" % ids)
    for element in root.iter():
        for reference in ("ref", "format"):
            if element.get(reference) is not None:
                check(element.get(reference) in ids,
                      "<%s %s=%r> names no resource (%s)" % (element.tag, reference, element.get(reference), ids))
        for attribute in TIME_ATTRIBUTES:
            if element.get(attribute) is not None:
                fraction_of(element.get(attribute))
    formats = [element for element in resources if element.tag == "format"]
    check(len(formats) == 1, "%d format lines for one format" % len(formats))
    check(fraction_of(formats[0].get("frameDuration")) == fractions.Fraction(1, FPS),
          "the format's frame duration is %s" % formats[0].get("frameDuration"))
    assets = {element.get("id"): element for element in resources if element.tag == "asset"}
    starts = {}
    check(len(assets) == len(CLIPS), "%d assets for %d clips" % (len(assets), len(CLIPS)))
    for asset in assets.values():
        source = asset.get("src") or ""
        check(os.path.isfile(file_of_url(source)), "the asset %s names no file: %r" % (asset.get("id"), source))
        frames = fraction_of(asset.get("duration")) * FPS
        check(frames == CLIPS.get(os.path.splitext(asset.get("name", ""))[0]),
              "the asset %s lasts %s frames" % (asset.get("name"), frames))
        stem = os.path.splitext(asset.get("name", ""))[0]
        check(stem in CLIPS, "the asset %s names a clip %r that is not on the card" % (asset.get("id"), stem))
        starts[stem] = fraction_of(asset.get("start")) * FPS
        check(starts[stem].denominator == 1, "the asset of %s starts between frames: %s" % (stem, asset.get("start")))
        starts[stem] = int(starts[stem])
    tags = {element.tag for element in root.iter()}
    layout = {"media", "sequence", "spine", "ref-clip"}
    if new_style:
        check(layout <= tags, "the new-style document lacks %s" % sorted(layout - tags))
        clips = list(root.iter("ref-clip"))
    else:
        check(not (layout & tags), "the legacy document holds %s" % sorted(layout & tags))
        clips = list(root.find("library/event"))
    found = {}
    for clip in clips:
        # The slate (scene, shot, take) leads the clip's name; the offloaded clips have none, so a
        # blank stands before the name.
        stem = os.path.splitext(clip.get("name", "").strip())[0]
        check(stem in CLIPS, "the document names a clip %r that is not on the card" % clip.get("name"))
        frames = fraction_of(clip.get("duration")) * FPS
        check(frames == CLIPS[stem], "%s lasts %s frames in the document, not %d" % (stem, frames, CLIPS[stem]))
        found[stem] = clip.get("duration")
    check(sorted(found) == sorted(CLIPS), "the document holds the clips %s, not %s" % (sorted(found), sorted(CLIPS)))
    if new_style:
        for media_element in resources.iter("media"):
            start = media_element.find("sequence").get("tcStart")
            stem = os.path.splitext(media_element.get("name", "").strip())[0]
            check(fraction_of(start) * FPS == starts.get(stem), "the media %s starts at %s, its asset at frame %s" %
                  (stem, start, starts.get(stem)))
    log("FCP X XML (%s) %s: %s" % ("new style" if new_style else "legacy", path, found))
    return starts


def set_check_box(program, wizard, title, on):
    box = ax.find(wizard, "check box", title, what="the check box %r" % title)
    if ax.has_state(box, ax.pyatspi.STATE_CHECKED) != on:
        ax.do_action(box, "Toggle", "Press", "click")
        wait_until(lambda: ax.has_state(box, ax.pyatspi.STATE_CHECKED) == on, 10, "%r to read %s" % (title, on))


def choose_radio(program, wizard, title):
    button = ax.find(wizard, "radio button", title, what="the radio button %r" % title)
    ax.do_action(button, "Press", "Toggle", "click")
    wait_until(lambda: ax.has_state(button, ax.pyatspi.STATE_CHECKED), 10, "%r chosen" % title)


def template_files(folder):
    return sorted(os.path.relpath(os.path.join(root, name), folder) for root, _, names in os.walk(folder)
                  for name in names)


def fcpx_export(session):
    templates = os.path.join(session.home, "Clip Grades")
    os.makedirs(templates)
    session.write_preferences({"fcpxClipGradeTemplatesPath": templates})
    program = offloaded(session)
    for new_style in (True, False):
        wizard = start_export(program, session, "Final Cut Pro X XML…",
                              "Choose Clips and Media Files for FCP X XML Export", "Choose FCP X XML Export Options")
        set_check_box(program, wizard, "New-style effect references", new_style)
        choose_radio(program, wizard, "Open in Final Cut Pro X")
        wait_until(lambda: ax.find_all(wizard, "push button", "Open in FCP", only_showing=True), 10,
                   "the finish button to read 'Open in FCP'")
        refuse_open_mode(program, wizard, "Final Cut is not running")
        check(template_files(templates) == [], "the refused open wrote %s" % template_files(templates))
        choose_radio(program, wizard, "Save to a file")
        target = os.path.join(session.home, "A001 %s.fcpxml" % ("new" if new_style else "legacy"))
        save_from_wizard(program, wizard, target)
        starts = check_fcpx(target, new_style)
        program.focus_main()
    # The offloaded clips carry no grade: no clip-grade template.
    check(template_files(templates) == [], "the template folder holds %s" % template_files(templates))
    status = program.quit(20)
    check(status == 0, "Xandorack ended with status %s" % status)
    check_starts(session, starts, "FCP X XML")
    defaults = session.read_preferences()
    check(defaults.get("exportFCPXXMLPath") == session.home,
          "the defaults remember %r as the FCP X XML folder" % defaults.get("exportFCPXXMLPath"))
    check(defaults.get("fcpxXMLFCPImportMode") == 1 and defaults.get("fcpxXMLUseNewStyleFilterReferencing") is False,
          "the options step's defaults read mode %r, new style %r" %
          (defaults.get("fcpxXMLFCPImportMode"), defaults.get("fcpxXMLUseNewStyleFilterReferencing")))


# ---- Final Cut Pro X over the prepared FCP X library --------------------------------------------

def select_bin_versions(program, bin_name, first_row):
    """The bin clicked in the sidebar, shown as a table, a row clicked and every version selected."""
    import menus
    import road

    ax.click(road.sidebar_cell(program, bin_name))
    program.choose_menu("View", "Table")
    ax.click(road.table_cell(program, first_row))
    wait_until(lambda: menus.status_counts(program)[0] == 1, 20, "one clip selected")
    program.focus_main()
    ax.key("ctrl+a")
    listed = menus.status_counts(program)[1]
    wait_until(lambda: menus.status_counts(program) == (listed, listed), 20, "every version selected")
    return listed


def fcpx_fixture_export(program, session, templates, new_style, target):
    """One road through the wizard over the selected versions: open mode refused, then saved."""
    program.choose_menu("File", "Export", "Final Cut Pro X XML…")
    wizard = program.window_with_label("Choose Clips and Media Files for FCP X XML Export",
                                       what="the FCP X XML export wizard")
    program.press_when_enabled(wizard, "Continue")
    wait_until(lambda: ax.find_all(wizard, "label", "Choose FCP X XML Export Options"), 20, "the options step")
    set_check_box(program, wizard, "New-style effect references", new_style)
    choose_radio(program, wizard, "Open in Final Cut Pro X")
    wait_until(lambda: ax.find_all(wizard, "push button", "Open in FCP", only_showing=True), 10,
               "the finish button to read 'Open in FCP'")
    refuse_open_mode(program, wizard, "Final Cut is not running")
    check(template_files(templates) == [], "the refused open wrote %s" % template_files(templates))
    choose_radio(program, wizard, "Save to a file")
    save_from_wizard(program, wizard, target)
    program.focus_main()



def check_fcpx_fixture(path, fixture, templates, new_style):
    """The document over the prepared library: references, ids and times; the clip-grade effects and
    filters; markers, keywords, ratings and the note; the template folder."""
    xmllint_ok(path)
    root = ElementTree.parse(path).getroot()
    resources = root.find("resources")
    check(resources is not None, "the document has no resources")
    ids = [element.get("id") for element in resources if element.get("id")]
    check(ids == ["r%d" % n for n in range(1, len(ids) + 1)], "the resources' ids are %s" % ids)
    for element in root.iter():
        for reference in ("ref", "format"):
            if element.get(reference) is not None:
                check(element.get(reference) in ids,
                      "<%s %s=%r> names no resource (%s)" % (element.tag, reference, element.get(reference), ids))
        for attribute in TIME_ATTRIBUTES:
            if element.get(attribute) is not None:
                fraction_of(element.get(attribute))
    kinds = [element.tag for element in resources]
    order = {"format": 0, "effect": 1, "asset": 2, "media": 3}
    check([order.get(k, 9) for k in kinds] == sorted(order.get(k, 9) for k in kinds),
          "the resources are not formats, effects, assets and media in that order: %s" % kinds)
    formats = [element for element in resources if element.tag == "format"]
    check([f.get("id") for f in formats] == ["r1", "r2"], "the formats are %s, not r1 and r2" % [f.get("id") for f in formats])
    durations = sorted(fraction_of(f.get("frameDuration")) for f in formats)
    check(durations == [fractions.Fraction(1, 25), fractions.Fraction(1, 24)],
          "the formats' frame durations are %s" % durations)
    check("100/2500s" in [f.get("frameDuration") for f in formats], "the 25 fps format is not in 100/2500s steps: %s" %
          [f.get("frameDuration") for f in formats])
    clips = {clip["name"]: clip for clip in fixture["clips"]}
    assets = [element for element in resources if element.tag == "asset"]
    check(len(assets) == len(clips), "%d assets for %d clips" % (len(assets), len(clips)))
    for asset in assets:
        stem = os.path.splitext(asset.get("name", ""))[0]
        clip = next((c for name, c in clips.items() if stem.startswith(name)), None)
        check(clip is not None, "the asset %r names no clip of the fixture" % asset.get("name"))
        rate = fractions.Fraction(clip["fps"]).limit_denominator(1000)
        check(fraction_of(asset.get("duration")) * rate == clip["frames"],
              "the asset %s lasts %s, not %d frames" % (stem, asset.get("duration"), clip["frames"]))
        check(fraction_of(asset.get("start")) * rate == clip["start"],
              "the asset %s starts at %s, not frame %d" % (stem, asset.get("start"), clip["start"]))
        check(file_of_url(asset.get("src", "")) == clip["path"], "the asset %s names %r" % (stem, asset.get("src")))
    effects = {e.get("id"): e.get("name") for e in resources if e.tag == "effect"}
    grades = {i: n for i, n in effects.items() if n and n.startswith("Day_Night")}
    check(sorted(grades.values()) == ["Day_Night", "Day_Night 1", "Day_Night 2"],
          "the document declares the clip-grade effects %s" % sorted(grades.values()))
    filters = [f for f in root.iter() if "filter" in f.tag and f.get("ref") in grades]
    check(len(filters) == 5, "%d filters refer to the clip grades, not five" % len(filters))
    first_grade = [i for i, n in grades.items() if n == "Day_Night"][0]
    check(sum(f.get("ref") == first_grade for f in filters) == 3, "the first clip grade is not referred to three times")
    lumbrel = [i for i, n in effects.items() if n and "DSLRLumbrel" in n]
    check(lumbrel and [f for f in root.iter() if "filter" in f.tag and f.get("ref") in lumbrel],
          "the Cinestyle clip has no DSLRLumbrel filter (effects %s)" % sorted(effects.values()))
    markers = [m for m in root.iter("marker")]
    check(len(markers) == 2 and any(m.get("value") == "A & B" for m in markers),
          "the markers are %s" % [(m.get("value"), m.get("start"), m.get("duration")) for m in markers])
    # The cue points lie on the first clip: (position, duration) in frames from its start.
    first = fixture["clips"][0]
    cues = {(position, duration) for position, duration, _ in fixture["cuePoints"]}
    marked = {(fraction_of(m.get("start")) * 24 - first["start"], fraction_of(m.get("duration", "0s")) * 24) for m in markers}
    # Cue points of 0 and 1 frame become markers one frame long; a longer one a keyword range.
    check(marked == {(p, 1) for p, d in cues if d <= 1}, "the markers lie at %s, the cue points at %s" % (marked, cues))
    keywords = [k for k in root.iter("keyword") if fraction_of(k.get("duration", "0s")) > 0]
    ranges = {(fraction_of(k.get("start")) * 24 - first["start"], fraction_of(k.get("duration")) * 24) for k in keywords}
    check((20, 5) in ranges, "no keyword range of the 5-frame cue point at frame 20: %s" % sorted(ranges))
    ratings = sorted(r.get("value") for r in root.iter("rating"))
    check(ratings == ["favorite", "reject"], "the ratings are %s" % ratings)
    text = open(path, encoding="utf-8").read()
    check("A &amp; B" in text, "the marker's name is not escaped in the document")
    notes = [n.text or "" for n in root.iter("note")]
    check(any(n.endswith("Focus & <soft> \"check\"") for n in notes), "no note reads the comment: %s" % notes)
    layout = {"media", "sequence", "spine", "ref-clip"}
    tags = {element.tag for element in root.iter()}
    if new_style:
        check(layout <= tags, "the new-style document lacks %s" % sorted(layout - tags))
    else:
        check(not (layout & tags), "the legacy document holds %s" % sorted(layout & tags))
        for clip in root.iter("clip"):
            children = [child.tag for child in clip]
            if "rating" in children and "filter" in children:
                check(max(i for i, t in enumerate(children) if t == "rating") < children.index("filter"),
                      "a legacy clip holds its filters before its ratings: %s" % children)
    files = template_files(templates)
    check(files == ["Day_Night 1/Day_Night 1.moef", "Day_Night 2/Day_Night 2.moef", "Day_Night/Day_Night.moef"],
          "the template folder holds %s" % files)
    for name in files:
        xmllint_ok(os.path.join(templates, name))
    log("FCP X XML over the fixture (%s): %d resources, templates %s" % ("new style" if new_style else "legacy",
                                                                         len(ids), files))


def fcpx_library(session):
    """File › Export › Final Cut Pro X XML… over the prepared FCP X library, in both layouts."""
    import shutil

    import fixtures

    templates = os.path.join(session.home, "Clip Grades")
    os.makedirs(templates)
    session.write_preferences({"fcpxClipGradeTemplatesPath": templates})
    session.standard(volumes=fixtures.VOLUMES["fcpx"])
    fixture = fixtures.prepare(session, "fcpx")
    program = Program(session).start()
    select_bin_versions(program, fixture["bin"], fixture["clips"][1]["name"])
    for new_style in (True, False):
        for entry in os.listdir(templates):
            shutil.rmtree(os.path.join(templates, entry))
        target = os.path.join(session.home, "Day 2 %s.fcpxml" % ("new" if new_style else "legacy"))
        fcpx_fixture_export(program, session, templates, new_style, target)
        check_fcpx_fixture(target, fixture, templates, new_style)
    status = program.quit(20)
    check(status == 0, "Xandorack ended with status %s" % status)
    defaults = session.read_preferences()
    check(defaults.get("exportFCPXXMLPath") == session.home,
          "the defaults remember %r as the FCP X XML folder" % defaults.get("exportFCPXXMLPath"))
    check(defaults.get("fcpxXMLFCPImportMode") == 1 and defaults.get("fcpxXMLUseNewStyleFilterReferencing") is False,
          "the options step's defaults read mode %r, new style %r" %
          (defaults.get("fcpxXMLFCPImportMode"), defaults.get("fcpxXMLUseNewStyleFilterReferencing")))
