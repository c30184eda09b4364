"""Camera cards and checks of what an offload leaves, with the suite's own tools (ffmpeg, cmp,
md5sum, xmllint, sqlite3), never the project's classes."""

import glob
import hashlib
import os
import subprocess
import xml.etree.ElementTree as ElementTree

from harness import CaseFailure, check

# name (relative to the card), frames at 24 fps, a colour of the test pattern
CARD_CLIPS = [
    ("A001C001_261218_R1AB.mov", 24),
    ("A001C002_261218_R1AB.mov", 36),
    ("CLIPS/A001C003_261218_R1AB.mov", 48),
]
CARD_DOCUMENT = "Camera Report.txt"
CARD_EMPTY_FOLDER = "EMPTY"


def make_card(folder, clips=CARD_CLIPS):
    """A card of ProRes 422 HQ clips (one in a subfolder), a document and an empty folder."""
    os.makedirs(os.path.join(folder, CARD_EMPTY_FOLDER), exist_ok=True)
    for index, (name, frames) in enumerate(clips):
        path = os.path.join(folder, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        source = "testsrc2=size=320x180:rate=24:duration=%f" % (frames / 24.0)
        result = subprocess.run(
            ["ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i", source, "-frames:v", str(frames),
             "-c:v", "prores_ks", "-profile:v", "3", "-pix_fmt", "yuv422p10le", "-timecode", "01:00:%02d:00" % index,
             "-metadata", "reel_name=A001", path],
            capture_output=True, text=True, timeout=120)
        check(result.returncode == 0, "ffmpeg could not make %s: %s" % (name, result.stderr.strip()))
    with open(os.path.join(folder, CARD_DOCUMENT), "w") as out:
        out.write("Camera A, roll A001, 18 December 2026\n")
    return [name for name, _ in clips]


# A still: a DPX sequence of one frame, which the offload's review step hides when asked.
STILL_DPX = "DPX/A001C007_0000001.dpx"


def add_still_dpx(folder, relative=STILL_DPX):
    path = os.path.join(folder, relative)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    result = subprocess.run(["ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                             "testsrc2=size=320x180:rate=24", "-frames:v", "1", path],
                            capture_output=True, text=True, timeout=120)
    check(result.returncode == 0, "ffmpeg could not make %s: %s" % (relative, result.stderr.strip()))
    return relative


def card_files(folder):
    """Every file of the card, relative to it."""
    found = []
    for root, _, files in os.walk(folder):
        for name in files:
            found.append(os.path.relpath(os.path.join(root, name), folder))
    return sorted(found)


def md5(path):
    digest = hashlib.md5()
    with open(path, "rb") as stream:
        for block in iter(lambda: stream.read(1 << 20), b""):
            digest.update(block)
    return digest.hexdigest()


def md5sum(path):
    result = subprocess.run(["md5sum", "-b", path], capture_output=True, text=True, check=True)
    return result.stdout.split()[0]


def cmp_equal(a, b):
    return subprocess.run(["cmp", "-s", a, b]).returncode == 0


def find_copy_root(destination, card_name, relative_files):
    """The folder under destination holding the card's copy: the one where every card file lies."""
    candidates = []
    for root, dirs, files in os.walk(destination):
        if all(os.path.isfile(os.path.join(root, f)) for f in relative_files):
            candidates.append(root)
    check(candidates, "no copy of the card's %d files under %s (there: %s)" %
          (len(relative_files), destination, sorted(card_files(destination))[:40]))
    # The deepest match is the copy itself, not a parent that happens to hold it too.
    return max(candidates, key=len)


def ffprobe_frames(path):
    result = subprocess.run(["ffprobe", "-v", "error", "-select_streams", "v:0", "-count_packets", "-show_entries",
                             "stream=nb_read_packets,codec_name,codec_tag_string", "-of", "default=nw=1", path],
                            capture_output=True, text=True, timeout=60)
    values = dict(line.split("=", 1) for line in result.stdout.splitlines() if "=" in line)
    return values


# ---- ASC MHL ----------------------------------------------------------------------------------

ASC_NS = "urn:ASC:MHL:v2.0"
ASC_DIRECTORY_NS = "urn:ASC:MHL:DIRECTORY:v2.0"


def xmllint_valid(document, schema):
    result = subprocess.run(["xmllint", "--noout", "--schema", schema, document], capture_output=True, text=True,
                            timeout=60)
    return result.returncode == 0, (result.stderr or result.stdout).strip()


def check_ascmhl(copy_root, schema_folder, relative_files):
    """The ascmhl folder of a copy: every manifest and the chain valid against their schemas, and
    each file's md5 equal to md5sum's. Answers the md5 hashes by relative path."""
    folder = os.path.join(copy_root, "ascmhl")
    check(os.path.isdir(folder), "no ascmhl folder in %s (there: %s)" % (copy_root, os.listdir(copy_root)))
    manifests = sorted(glob.glob(os.path.join(folder, "*.mhl")))
    check(manifests, "no .mhl manifest in %s" % folder)
    chain = os.path.join(folder, "ascmhl_chain.xml")
    check(os.path.isfile(chain), "no ascmhl_chain.xml in %s" % folder)
    ok, message = xmllint_valid(chain, os.path.join(schema_folder, "ASCMHLDirectory.xsd"))
    check(ok, "ascmhl_chain.xml is not valid against ASCMHLDirectory.xsd: %s" % message)
    hashes = {}
    for manifest in manifests:
        ok, message = xmllint_valid(manifest, os.path.join(schema_folder, "ASCMHL.xsd"))
        check(ok, "%s is not valid against ASCMHL.xsd: %s" % (os.path.basename(manifest), message))
        root = ElementTree.parse(manifest).getroot()
        for entry in root.iter("{%s}hash" % ASC_NS):
            path_node = entry.find("{%s}path" % ASC_NS)
            md5_node = entry.find("{%s}md5" % ASC_NS)
            if path_node is not None and md5_node is not None:
                hashes[path_node.text] = md5_node.text.strip().lower()
    for relative in relative_files:
        check(relative in hashes, "the manifests of %s hold no md5 of %s (they hold %s)" %
              (copy_root, relative, sorted(hashes)))
        expected = md5sum(os.path.join(copy_root, relative))
        check(hashes[relative] == expected, "the manifest's md5 of %s is %s, md5sum says %s" %
              (relative, hashes[relative], expected))
    return hashes


def check_copies(card, copy_roots):
    files = card_files(card)
    for root in copy_roots:
        for relative in files:
            copy = os.path.join(root, relative)
            check(os.path.isfile(copy), "%s is missing from the copy at %s" % (relative, root))
            check(cmp_equal(os.path.join(card, relative), copy), "%s differs from its source" % copy)


__all__ = ["CaseFailure"]
