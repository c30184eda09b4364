"""The suite's cases by name: each a function of a harness.Session, with the screen it runs on."""

import os


class Case:
    def __init__(self, function, screen=(1600, 1000)):
        self.function = function
        self.screen = screen


def explore(session):
    """Not a test: starts the program on a fresh library and writes its accessible tree to
    tree.txt in the case's folder (run with --keep)."""
    import ax

    session.standard()
    window = session.launch()
    app = ax.application(session.app.pid)
    ax.focus(window)
    ax.settle(2)
    with open(os.path.join(session.root, "tree.txt"), "w") as out:
        ax.dump(app, out)
    session.screenshot("explore")
    print("tree in %s" % os.path.join(session.root, "tree.txt"))
    ax.key("ctrl+q")
    print("exit status %s" % session.wait_exit(20))


def _road(session):
    import road

    road.main_road(session)


def _menus(session):
    import menus

    menus.menu_states(session)


def _fit(session):
    import fit

    fit.screen_fit(session)


def _views(session):
    import views

    views.toolbar_and_bars(session)


def _command(name):
    def run(session):
        import commands

        getattr(commands, name)(session)

    return run


def _tape(session):
    import tape

    tape.archive_to_tape(session)


def _tape_restore(session):
    import tape

    tape.tape_restore(session)


CASES = {
    "explore": Case(explore),
    "main_road": Case(_road),
    "menu_states": Case(_menus),
    "screen_fit": Case(_fit, screen=(1366, 768)),
    "toolbar_and_bars": Case(_views),
    "new_project_and_bin": Case(_command("new_project_and_bin")),
    "select_all": Case(_command("select_all")),
    "backup_bin": Case(_command("backup_bin")),
    "new_smart_folder": Case(_command("new_smart_folder")),
    "tape_archive": Case(_tape),
    "tape_restore": Case(_tape_restore),
    "copy_times": Case(_command("copy_times")),
    "c300_offload": Case(lambda session: __import__("c300").c300_offload(session)),
    "ale_export": Case(lambda session: __import__("ale").ale_export(session)),
    "relink": Case(lambda session: __import__("relink").relink(session)),
    "transcode": Case(lambda session: __import__("transcode").transcode(session)),
    "player_road": Case(lambda session: __import__("player").player_road(session)),
    "amira_card": Case(lambda session: __import__("cards").amira_card(session)),
    "unreadable_folder": Case(lambda session: __import__("cards").unreadable_folder(session)),
    "full_destination": Case(lambda session: __import__("full").full_destination(session)),
    "timecode_track": Case(lambda session: __import__("timecode").timecode_track(session)),
    "redcinex_export": Case(lambda session: __import__("redcinex").redcinex_export(session)),
    "arriraw_playback": Case(lambda session: __import__("arriraw").arriraw_playback(session)),
    "cinemadng_playback": Case(lambda session: __import__("cinemadng").cinemadng_playback(session)),
    "edl_import": Case(lambda session: __import__("edl").edl_import(session)),
    "fcp7_export": Case(lambda session: __import__("exports").fcp7_export(session)),
    "ircp_export": Case(lambda session: __import__("ircp").ircp_export(session)),
    "fcpx_export": Case(lambda session: __import__("exports").fcpx_export(session)),
    "fcpx_library": Case(lambda session: __import__("exports").fcpx_library(session)),
    "log_duplicates": Case(lambda session: __import__("duplicates").log_duplicates(session)),
    "edl_import_action": Case(lambda session: __import__("edl_action").edl_import_action(session)),
    "report_sheet": Case(lambda session: __import__("report_sheet").report_sheet(session)),
    "report_library": Case(lambda session: __import__("report_sheet").report_library(session)),
    "log_imports": Case(lambda session: __import__("imports").log_imports(session)),
    "lut_service_host": Case(lambda session: __import__("lut_preferences").lut_service_host(session)),
    "compressor_export": Case(lambda session: __import__("compressor").compressor_export(session)),
    "grade_bins_and_cues": Case(lambda session: __import__("cues").grade_bins_and_cues(session)),
}


def explore_script(session):
    """Not a test: runs the Python file named by KORVANE_EXPLORE with session, ax and media at hand."""
    import ax
    import media

    script = os.environ["KORVANE_EXPLORE"]
    with open(script) as stream:
        code = stream.read()
    exec(compile(code, script, "exec"), {"session": session, "ax": ax, "media": media, "os": os})


CASES["explore_script"] = Case(explore_script)
