"""The fixture step: a prepared library written into the case's private home before the program
starts, by the test-only program KorvaneAcceptanceFixtures (tests/acceptance/support/), which makes
it with the library's own model classes and its media with ffmpeg on the case's volumes.

    session.standard(volumes=fixtures.VOLUMES["report"])
    fixture = fixtures.prepare(session, "report")
    program = Program(session).start()

The volumes must be mounted first: the library's volumes are found as the program finds them, so
they come online at its start. The answer describes what was written (names, frames, timecodes,
paths, sizes) as the program printed it."""

import json
import os
import subprocess

from harness import check, log

# The volumes each fixture keeps its media on, in the order the program takes them.
VOLUMES = {
    "report": ("SHUTTLE A", "shuttle b"),
    "fcpx": ("DEST_A",),
    "ircp": ("DEST_A",),
}


def program_path(session):
    return os.path.join(session.build_dir, "bin", "KorvaneAcceptanceFixtures")


def prepare(session, name):
    """Writes the fixture library `name` where the program opens its library; fails the case when
    it cannot."""
    check(not os.path.exists(session.library), "a library exists before the fixture step: %s" % session.library)
    program = program_path(session)
    check(os.access(program, os.X_OK), "the fixture program is not built: %s" % program)
    mounts = [os.path.join("/media", volume) for volume in VOLUMES[name]]
    for mount in mounts:
        check(mount in session.volumes, "the fixture %r needs the volume %s mounted" % (name, mount))
    result = subprocess.run([program, name, session.library] + mounts, env=session.env, capture_output=True, text=True,
                            timeout=600, cwd=session.work)
    check(result.returncode == 0, "the fixture %r was not written (status %s): %s" %
          (name, result.returncode, (result.stderr or result.stdout).strip()[-800:]))
    lines = result.stdout.strip().splitlines()
    check(lines, "the fixture program described nothing")
    described = json.loads(lines[-1])
    log("fixture %s written: %s" % (name, session.library))
    return described
