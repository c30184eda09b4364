"""An offload to a destination that fills up: the job ends failed, the Activity view's details
of the failed copy name the full destination, every copy the library records is verified and
equal to its source, and nothing half-written lies under a final name."""

import os

import ax
import media
import road
import views
from flows import Program
from harness import CaseFailure, check, log, wait_until

SMALL = "DEST_SMALL"
# Each of the card's movies fits alone (the largest is 1.5 MB), not all of them together.
SMALL_SIZE = "2m"
FAILED = "com.korvane.workState.finishedUnsuccessfully"


def wait_for_failure(program, timeout=180):
    """Until the main window's job summary reads "Failed …"."""

    def state():
        texts = [ax.name(n) for n in ax.find_all(program.main(), "label", only_showing=True)]
        check(not [t for t in texts if t.startswith("Completed")], "the job summary reads %s, not Failed" % texts)
        return [t for t in texts if t.startswith("Failed")]

    log("job: %s" % wait_until(state, timeout, "the job summary to read 'Failed'", interval=0.5)[0])


def jobs_tree(program, card_name):
    def look():
        for tree in ax.find_all(program.main(), "tree", only_showing=True):
            names = [ax.name(c) for c in ax.children(tree)]
            if card_name in names and "Destination" in names:
                return tree
        return None

    return wait_until(look, 30, "the Activity view's list of jobs with the job %s" % card_name)


def shown_texts(program):
    found = []
    for node in ax.walk(program.main()):
        try:
            if ax.role(node) in ("label", "text") and ax.showing(node):
                found.append(ax.text(node) if ax.role(node) == "text" else ax.name(node))
        except Exception:
            continue
    return found


def failed_task_message(program, card_name, task_names):
    """Activity: the job's row opened, each copy task clicked with the Details shown, until one
    shows an error; answers it."""
    program.focus_main()
    ax.press(views.toolbar_button(program, "Activity"))
    tree = jobs_tree(program, card_name)
    ax.click([c for c in ax.children(tree) if ax.name(c) == card_name][0])
    ax.key("Right")
    wait_until(lambda: [c for c in ax.children(tree) if ax.name(c) in task_names], 20, "the job's tasks listed")
    ax.press(ax.find(program.main(), "push button", "Details"))
    seen = {}
    for name in task_names:
        cells = [c for c in ax.children(tree) if ax.name(c) == name and ax.showing(c)]
        if not cells:
            continue
        ax.click(cells[0])

        def error():
            # The form reads its value before its label ("…", "Error:").
            texts = shown_texts(program)
            if "Error:" not in texts or texts.index("Error:") == 0:
                return None
            seen[name] = texts[texts.index("Error:") - 1]
            return seen[name] if "No space left" in seen[name] else None

        try:
            return name, wait_until(error, 5, "the details of %s" % name)
        except CaseFailure:
            continue
    raise CaseFailure("no task's details show the error (details seen: %s)" % seen)


def full_destination(session):
    session.standard(volumes=("DEST_A", SMALL), sizes={SMALL: SMALL_SIZE})
    card = os.path.join(session.work, "A001")
    media.make_card(card)
    program = Program(session).start()
    road.offload(program, card, session.volumes, wait=False)
    wait_for_failure(program)
    tasks = [os.path.basename(f) for f in media.card_files(card)]
    name, message = failed_task_message(program, "A001", tasks)
    small = os.path.join("/media", SMALL)
    check(small in message, "the error of %s does not name the full destination %s: %r" % (name, small, message))
    log("details of %s: %s" % (name, message))
    status = program.quit(20)
    check(status == 0, "Xandorack ended with status %s" % status)
    integrity = session.sqlite("PRAGMA integrity_check")
    check(integrity == [["ok"]], "the library's integrity check says %s" % integrity)
    check_library(session, card, small)


def check_library(session, card, small):
    jobs = session.sqlite("SELECT ZSTATEIDENTIFIER, ZREADFLAG FROM ZACTIVITYJOB WHERE Z_ENT = %d" %
                          road.entity(session, "OffloadJob"))
    check([state for state, _ in jobs] == [FAILED], "the library records the offload jobs %s, not one failed" % jobs)
    # Seen in the Activity view: stored as read by the quit, before it closed the library.
    check(jobs[0][1] == "1", "the failed job seen in the Activity view is stored unread (read flag %r)" % jobs[0][1])
    tasks = session.sqlite("SELECT ZNAME, ZSTATEIDENTIFIER, ZSTATUS, ZERROR FROM ZACTIVITYTASK")
    failed = [(n, e) for n, s, _, e in tasks if s == FAILED]
    check(failed, "no copy task failed: %s" % tasks)
    for name, error in failed:
        check(small in (error or ""), "the failed copy of %s does not name %s: %r" % (name, small, error))
    # Every copy the library records was verified, and equals its source.
    rows = session.sqlite(
        "SELECT o.ZNAME, v.ZMOUNTPATH, r.ZRELATIVEPATH, t.ZSTATEIDENTIFIER, t.ZSTATUS "
        "FROM ZFILERESOURCE r JOIN ZRESOURCEOWNER o ON r.ZOWNER = o.Z_PK JOIN ZVOLUME v ON r.ZVOLUME = v.Z_PK "
        "JOIN ZACTIVITYTASK t ON r.ZDESTINATIONOFCOPYTASK = t.Z_PK")
    files = {os.path.basename(f): f for f in media.card_files(card)}
    on_small = []
    for owner, mount, relative, state, status in rows:
        check(state == road.FINISHED and status == "verify", "the copy %s%s is recorded as %s (%s)" %
              (mount, relative, state, status))
        copy = mount + relative
        source = os.path.join(card, files[os.path.basename(relative)])
        check(media.cmp_equal(source, copy), "the recorded copy %s differs from its source" % copy)
        if mount == small:
            on_small.append(os.path.basename(relative))
    clips = [n for n in on_small if n.endswith(".mov")]
    check(clips, "no clip fitted on %s (recorded there: %s)" % (small, on_small))
    # Nothing on either destination under a card file's name that is not its whole copy.
    for volume in session.volumes:
        for root, dirs, names in os.walk(volume):
            dirs[:] = [d for d in dirs if not d.endswith(".kvncopy")]
            for name in names:
                if name in files:
                    path = os.path.join(root, name)
                    check(media.cmp_equal(os.path.join(card, files[name]), path), "%s lies half-written on %s" %
                          (path, volume))
    log("library: %d copies recorded, all verified and equal; on %s: %s; failed: %s" %
        (len(rows), small, sorted(on_small), sorted(n for n, _ in failed)))
