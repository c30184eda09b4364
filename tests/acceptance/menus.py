"""Menu states: every item of the File, Edit, Clip, Playback, Grade, View, Versions and Window
menus, enabled or not as the command targets' validation says, on a fresh library, with a project
selected and with a clip selected.

Each item has a rule; a rule is a function of the facts of the moment (what is selected, which
centre pane shows, where the focus is). An item the table does not know fails the case: a new
menu item gets its rule here."""

import os
import re

import ax
import media
import road
from flows import Program
from harness import CaseFailure, check, log, wait_until

MENUS = ["File", "Edit", "Clip", "Playback", "Grade", "View", "Versions", "Window"]


# ---- rules ------------------------------------------------------------------------------------
# The command targets' validity (which target answers an action, and when it is valid), and the
# menu validation some targets add on top of it; with the library window key, the key-window rule
# allows every item.

def always(f):
    return True


def never(f):
    return False


def selected_versions(f):
    # Selected versions, the centre browser not on its statistics pane.
    return f["versions_selected"] and not f["statistics_pane"]


def selected_video_versions(f):
    return f["video_selected"]


def current_video_version(f):
    # Invalid until the current video version first changes after launch.
    return f["video_selected"] and f["selection_changed"]


def player_shown(f):
    return f["player_shown"]


def reports(f):
    # The current folder lists versions (or is a volumes folder).
    return f["listed_versions"]


def copy_grade(f):
    # Exactly one video version selected, and it has a grade.
    return f["video_selected"] and f["selected_count"] == 1 and f["clip_has_grade"]


def full_screen(f):
    # The centre browser on its table, collection or player pane.
    return f["centre_pane_not_statistics"]


def table_or_collection(f):
    # Not in the activity view.
    return not f["activity_view"]


def select_all(f):
    # The focused widget is an item view (a table, tree or list) or a text field: the clip table
    # once clicked; at start the focus is on no such widget.
    return f["table_clicked"]


RULES = {
    # File: the library target (a current project), the project target (always), offload (always),
    # the wizards target (a project, folder, bin, camera roll or smart folder is current; its
    # ungated wizards always), exports and transcoding (selected clips), reports.
    "File › New Project": always,
    "File › New Folder": always,
    "File › New Bin": always,
    "File › New Smart Folder…": always,
    "File › Edit Smart Folder…": always,
    "File › New Bin from Smart Folder": always,
    "File › Duplicate": always,
    "File › Delete": always,
    "File › Delete Project…": always,
    "File › Offload…": always,
    "File › Backup…": always,
    "File › Relink…": always,
    "File › Archive to Tape…": always,
    "File › Restore from Tape…": always,
    "File › Import › EDL…": always,
    "File › Import › EDL Across the Library (with Handles)…": always,
    "File › Import › QTake XML…": always,
    "File › Import › MovieSlate XML…": always,
    "File › Export › Final Cut Pro 7 XML…": selected_video_versions,
    "File › Export › Final Cut Pro X XML…": selected_video_versions,
    "File › Export › Avid ALE…": selected_video_versions,
    "File › Export › REDCine-X Lua Script…": selected_video_versions,
    "File › Export › IRCP…": selected_video_versions,
    "File › Reports › Export Reports…": reports,
    "File › Reports › CSV…": reports,
    "File › Reports › XML…": reports,
    "File › Reports › HTML…": reports,
    "File › Reports › PDF…": reports,
    "File › Reports › Print…": reports,
    "File › Transcode Selected Versions…": selected_video_versions,
    "File › Create Render Job…": always,
    "File › Append Timecode Track…": always,
    # Edit: the focused widget's own editing, else the window's undo manager; nothing was edited.
    "Edit › Undo": never,
    "Edit › Redo": never,
    "Edit › Cut": never,
    "Edit › Copy": never,
    "Edit › Paste": never,
    "Edit › Delete": never,
    "Edit › Select All": select_all,
    # Clip: user info, label, scene/shot/take, open, play, preview, thumbnails, versions.
    "Clip › Flag": selected_versions,
    "Clip › Unflag": selected_versions,
    "Clip › Rating › No Rating": selected_versions,
    "Clip › Rating › ★": selected_versions,
    "Clip › Rating › ★★": selected_versions,
    "Clip › Rating › ★★★": selected_versions,
    "Clip › Rating › ★★★★": selected_versions,
    "Clip › Rating › ★★★★★": selected_versions,
    "Clip › Rating › Increase Rating": selected_versions,
    "Clip › Rating › Decrease Rating": selected_versions,
    "Clip › Open with Default Application": selected_versions,
    "Clip › Open in Player": selected_video_versions,
    "Clip › Preview": selected_versions,
    "Clip › Recreate Thumbnails": selected_video_versions,
    # Disabled while the player is not shown, whatever the selection.
    "Clip › Set Current Frame as Thumbnail": lambda f: f["video_selected"] and f["player_shown"],
    # Ungated: answered whatever the selection.
    "Clip › Save Current Frame as Still Image": always,
    "Clip › Reveal in Project Tree": current_video_version,
    "Clip › Duplicate Versions": current_video_version,
    # Playback: transport and timecode points while the player shows; the cue point items by
    # their own rules; full screen from the table, collection or player pane.
    "Playback › Play": player_shown,
    "Playback › Stop": player_shown,
    "Playback › Play or Stop": player_shown,
    "Playback › Step Forward": player_shown,
    "Playback › Step Backward": player_shown,
    "Playback › Next Clip": player_shown,
    "Playback › Previous Clip": player_shown,
    "Playback › Middle of Clip": player_shown,
    "Playback › Next Cue Point": never,  # no cue points anywhere
    "Playback › Loop Playback": player_shown,
    "Playback › Set In Point": player_shown,
    "Playback › Set Out Point": player_shown,
    "Playback › Add Cue Point": player_shown,
    "Playback › Close Cue Point": player_shown,
    "Playback › Delete Cue Point": never,  # no current cue point
    "Playback › Quick Info › Comment": player_shown,
    "Playback › Quick Info › Rating": player_shown,
    "Playback › Quick Info › Label": player_shown,
    "Playback › Quick Info › Cue Points": player_shown,
    "Playback › Quick Info › Scene, Shot and Take": player_shown,
    "Playback › Quick Info › Jump to Timecode": player_shown,
    "Playback › Full Screen": full_screen,
    "Playback › Show Timecode in Full Screen": never,  # only while the player is full screen
    # Grade: copying needs one selected clip with a grade; pasting a filled slot; applying a grade
    # chosen in the grade bins. No slot is filled and no grade bin is chosen here.
    "Grade › Copy Grade to Slot 1": copy_grade,
    "Grade › Copy Grade to Slot 2": copy_grade,
    "Grade › Copy Grade to Slot 3": copy_grade,
    "Grade › Copy Grade to Slot 4": copy_grade,
    "Grade › Paste Grade from Slot 1": never,
    "Grade › Paste Grade from Slot 2": never,
    "Grade › Paste Grade from Slot 3": never,
    "Grade › Paste Grade from Slot 4": never,
    "Grade › Apply Grade to Current Version": never,
    "Grade › Apply Grade to Selected Versions": never,
    "Grade › Apply Grade to Versions in Bin": never,
    # View: the delegate's zoom items, the views target (always valid), the main tab controller.
    "View › Zoom › Fit": always,
    "View › Zoom › 25 %": always,
    "View › Zoom › 50 %": always,
    "View › Zoom › 100 %": always,
    "View › Zoom › 200 %": always,
    "View › Zoom › 400 %": always,
    "View › Toggle Left Sidebar": always,
    "View › Toggle Right Sidebar": always,
    "View › Browse": always,
    "View › Prepare": always,
    "View › Color": always,
    "View › Export": always,
    "View › Activity": always,
    "View › Volumes": always,
    "View › Statistics": always,
    "View › Table": table_or_collection,
    "View › Collection": table_or_collection,
    "View › Player": always,
    "View › Library": always,
    "View › Information": always,
    "View › Grade Bins": always,
    "View › Color Tools": always,
    "View › Clip Information": always,
    "View › Header Information": always,
    "View › User Information": always,
    "View › File Information": always,
    "View › Editorial Information": always,
    "View › Data Wrangler Summary": always,
    "View › Image Technician Summary": always,
    "View › Jobs": always,
    "View › All Volumes": always,
    "View › Library Window": always,
    "View › Display Settings": always,
    # Versions: the delegate's items, always enabled.
    "Versions › Fold Stacks": always,
    "Versions › Unfold Stacks": always,
    # Window: closes the key window; the list of other windows.
    "Window › Close": always,
    "Window › No Windows": never,
}

# Label and scene items follow the same rules as their neighbours.
for _number in range(8):
    RULES["Clip › Label › %s" % ("No Label" if _number == 0 else "Label %d" % _number)] = selected_versions
RULES["Clip › Label › Next Label"] = selected_versions
RULES["Clip › Label › Previous Label"] = selected_versions
for _item in ("Next Scene", "Previous Scene", "Next Shot", "Previous Shot", "Next Take", "Previous Take",
              "Mark as Pick-Up"):
    RULES["Clip › Scene, Shot and Take › %s" % _item] = selected_video_versions


# ---- reading the menus ------------------------------------------------------------------------

def read_menus(program, menus=MENUS):
    """path → enabled for every item of the menus, each read while its menu shows."""
    states = {}
    for title in menus:
        popup = program.open_menu(title)
        for name, enabled, node in program.menu_items(popup):
            subs = [c for c in ax.children(node) if ax.role(c) in ("popup menu", "menu")]
            if subs:
                ax.do_action(node, "ShowMenu", "Press")
                wait_until(lambda: ax.showing(subs[0]), 10, "the submenu %s › %s" % (title, name))
                for sub_name, sub_enabled, _ in program.menu_items(subs[0]):
                    states["%s › %s › %s" % (title, name, sub_name)] = sub_enabled
            else:
                states["%s › %s" % (title, name)] = enabled
        program.close_menus()
    return states


def compare(states, facts, situation):
    problems = []
    for path, enabled in sorted(states.items()):
        rule = RULES.get(path)
        if rule is None:
            problems.append("%s: no rule for this item (add one to menus.RULES)" % path)
            continue
        expected = bool(rule(facts))
        if enabled != expected:
            problems.append("%s is %s, expected %s" % (path, "enabled" if enabled else "disabled",
                                                        "enabled" if expected else "disabled"))
    for path in sorted(RULES):
        menu = path.split(" › ")[0]
        if path not in states and path not in OPTIONAL:
            problems.append("%s is missing from the %s menu" % (path, menu))
    if problems:
        raise CaseFailure("menu states %s (facts %s):\n  %s" % (situation, facts, "\n  ".join(problems)))
    log("menu states %s: %d items as expected" % (situation, len(states)))


# Items that show only in some states (the flag item's title follows the selection, the window
# list is empty or not).
OPTIONAL = {"Clip › Unflag", "Clip › Flag", "Window › No Windows"}


# ---- facts of the moment ----------------------------------------------------------------------

def status_counts(program):
    """(selected, listed) from the status line "n of m versions selected"."""
    for label in ax.find_all(program.main(), "label", only_showing=True):
        match = re.fullmatch(r"(\d+) of (\d+) versions? selected", ax.name(label))
        if match:
            return int(match.group(1)), int(match.group(2))
    raise CaseFailure("no status line 'n of m versions selected' in the library window")


def clip_pane_shows_clip(program):
    """Whether the clip pane (top of the left sidebar) names one of the card's clips."""
    clips = {os.path.splitext(os.path.basename(name))[0] for name, _ in media.CARD_CLIPS}
    return any(ax.name(label) in clips for label in ax.find_all(program.main(), "label", only_showing=True))


def facts(program, statistics_pane, selection_changed, clip_has_grade=False, player_shown=False):
    selected, listed = status_counts(program)
    return {
        "selection_changed": selection_changed,
        "table_clicked": selection_changed,
        "versions_selected": selected > 0,
        "video_selected": selected > 0 and clip_pane_shows_clip(program),
        "selected_count": selected,
        "listed_versions": listed > 0,
        "statistics_pane": statistics_pane,
        "centre_pane_not_statistics": not statistics_pane,
        "player_shown": player_shown,
        "activity_view": False,
        "clip_has_grade": clip_has_grade,
    }


def check_situation(program, situation, statistics_pane, selection_changed, clip_has_grade=False):
    program.focus_main()
    found = facts(program, statistics_pane, selection_changed, clip_has_grade)
    compare(read_menus(program), found, situation)


def menu_states(session):
    session.standard(volumes=("DEST_A", "DEST_B"))
    card = os.path.join(session.work, "A001")
    media.make_card(card)
    # A fresh library: the program makes its first project current, on the statistics pane.
    program = Program(session).start()
    wait_until(lambda: status_counts(program) == (0, 0), 20, "an empty project")
    check_situation(program, "on a fresh library", statistics_pane=True, selection_changed=False)
    quit(program)
    # The card offloaded by opening its folder with the program.
    program = Program(session).start([card], focus=False)
    road.offload(program, card, session.volumes, by_menu=False)
    quit(program)
    # Started again, the program selects its project: its overview, on the statistics pane, with
    # the selection it kept.
    program = Program(session).start()
    wait_until(lambda: status_counts(program)[1] > 0, 20, "the project listing its versions")
    check_situation(program, "with a project selected", statistics_pane=True, selection_changed=False,
                    clip_has_grade=clip_has_grade(session, None))
    # A clip selected in the bin's table.
    ax.click(road.sidebar_cell(program, "A001"))
    program.choose_menu("View", "Table")
    ax.click(road.table_cell(program, "A001C001_261218_R1AB"))
    wait_until(lambda: status_counts(program)[0] == 1, 20, "one clip selected")
    has_grade = clip_has_grade(session, "A001C001_261218_R1AB")
    check_situation(program, "with a clip selected", statistics_pane=False, selection_changed=True,
                    clip_has_grade=has_grade)
    quit(program)


def quit(program):
    status = program.quit(20)
    check(status == 0, "Xandorack ended with status %s" % status)


def clip_has_grade(session, clip):
    """Whether the clip's versions (any clip's, for None) carry a grade in the library."""
    query = "SELECT v.ZVERSIONGRADE FROM ZVERSION v JOIN ZRESOURCEOWNER o ON v.ZOWNER = o.Z_PK"
    if clip:
        query += " WHERE o.ZNAME = '%s'" % clip
    return any(value for (value,) in session.sqlite(query))
