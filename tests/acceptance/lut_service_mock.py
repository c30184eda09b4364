#!/usr/bin/python3
"""A loopback stand-in for the camera maker's LUT service.

Serves the four exchanges of the look-LUT creator under /fileadmin/adapps/luts/release/ on
127.0.0.1 and a free port: the cookie step (GET of the base address), the upload of the look
(POST index.php, read with email.parser), the LUT request (GET of the base address with the
fixed query, checked key by key) and the download of zip/<name> (archives made with zipfile).
Every request is appended to the log as one JSON line with what was wrong with it, if anything.

    lut_service_mock.py --log FILE [--scenario NAME] [--fixtures DIR] [--lifetime SECONDS]
                        [--stop-on-stdin-close]

prints "PORT <n>" once it listens and stops after the lifetime (600 s by default), on SIGTERM
or, with --stop-on-stdin-close, when its standard input closes. --fixtures writes each served archive's entry there as well,
for comparing with what the client unpacked.

Scenarios: normal, nocookies, cookie404, upload500 (the first upload only), lut404, otherform
(a plain-text answer), name=<text> (the LUT request names that archive), html200, download503,
oversize (a download of 2 MiB that begins like a zip),
slow (the LUT request answers after 4 s), login401 (the upload asks for a login).
"""

import argparse
import email.parser
import email.policy
import hashlib
import io
import json
import os
import signal
import sys
import threading
import time
import urllib.parse
import zipfile
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

BASE = "/fileadmin/adapps/luts/release/"
BOUNDARY = "___supercalifragilisticexpialidocious_boundary___"
QUERY = [("_", "1310562680221"), ("preset", "lookupload"), ("model", "alexa"), ("camera", "SUP3.x"),
         ("src", "logc"), ("inrange", "extended"), ("dst", "video"), ("outrange", "extended"),
         ("colorspace", "rec709"), ("video", "photometric"), ("3d", "3d"), ("dim", ""), ("bits", ""),
         ("format", None), ("look", "LCC")]
CONTENT_TYPES = {"jpg": "image/jpg", "m4v": "video/x-m4v", "xml": "application/xml"}


def fixture_cube(stem):
    """A small .cube whose values depend on the look's name, so archives can be told apart."""
    seed = int(hashlib.sha256(stem.encode("utf-8")).hexdigest()[:6], 16) / float(0xFFFFFF)
    lines = ["TITLE \"%s\"" % stem, "LUT_3D_SIZE 2"]
    for b in (0, 1):
        for g in (0, 1):
            for r in (0, 1):
                lines.append("%.6f %.6f %.6f" % (r * (0.9 + 0.1 * seed), g, b * (1.0 - 0.1 * seed)))
    return ("\n".join(lines) + "\n").encode("ascii")


def fixture_zip(stem):
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as archive:
        archive.writestr(stem + ".cube", fixture_cube(stem))
    return out.getvalue()


class State:
    def __init__(self, scenario, log_path, fixtures):
        self.scenario = scenario
        self.log_path = log_path
        self.fixtures = fixtures
        self.lock = threading.Lock()
        self.uploads = 0
        self.last_stem = None
        self.archives = {}  # archive name -> look stem

    def log(self, record):
        with self.lock, open(self.log_path, "a", encoding="utf-8") as log:
            log.write(json.dumps(record, sort_keys=True) + "\n")


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    # Headers and body leave in separate writes: without this each answer waits on a delayed ACK.
    disable_nagle_algorithm = True
    server_version = "LUTServiceMock/1"

    def log_message(self, format, *args):
        pass

    def answer(self, status, body=b"", content_type="text/plain", headers=()):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        for name, value in headers:
            self.send_header(name, value)
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)

    def record(self, step, problems, **fields):
        raw_query = urllib.parse.urlsplit(self.path).query
        record = {"step": step, "method": self.command, "path": urllib.parse.urlsplit(self.path).path,
                  "query": raw_query, "cookie": self.headers.get("Cookie"), "problems": problems}
        record.update(fields)
        self.server.state.log(record)

    def do_GET(self):
        state = self.server.state
        scenario = state.scenario
        split = urllib.parse.urlsplit(self.path)
        if split.path == BASE and not split.query:
            self.record("cookie", [])
            if scenario == "cookie404":
                return self.answer(404, b"not here")
            headers = [] if scenario in ("nocookies", "cookie404") else [
                ("Set-Cookie", "fe_typo_user=mock%d; path=/" % (state.uploads + 1)),
                ("Set-Cookie", "lutsession=s3cret; path=/; HttpOnly")]
            return self.answer(200, b"<html>welcome</html>", "text/html", headers)
        if split.path == BASE:
            return self.lut_request(split.query)
        if split.path.startswith(BASE + "zip/"):
            return self.download(urllib.parse.unquote(split.path[len(BASE + "zip/"):]))
        self.record("other", ["unknown path"])
        return self.answer(404, b"no such page")

    def lut_request(self, raw_query):
        state = self.server.state
        problems = []
        if not raw_query.startswith("&"):
            problems.append("query does not begin with an ampersand")
        pairs = urllib.parse.parse_qsl(raw_query, keep_blank_values=True)
        keys = [key for key, _ in pairs]
        if keys != [key for key, _ in QUERY]:
            problems.append("keys %r" % keys)
        fmt = None
        for (key, value), (want_key, want) in zip(pairs, QUERY):
            if key == want_key == "format":
                fmt = value
            elif key == want_key and value != want:
                problems.append("%s=%r" % (key, value))
        if self.headers.get("X-Requested-With") != "XMLHttpRequest":
            problems.append("no X-Requested-With")
        content_type = self.headers.get("Content-Type") or ""
        if content_type != "application/x-www-form-urlencoded, multipart/form-data; boundary=" + BOUNDARY:
            problems.append("content type %r" % content_type)
        self.record("lut", problems, format=fmt)
        scenario = state.scenario
        if scenario == "slow":
            time.sleep(4)
        if scenario == "lut404":
            return self.answer(404, b"no LUT")
        if scenario == "otherform":
            return self.answer(200, b"zip/LOOK_123.zip")
        if scenario.startswith("name="):
            name = scenario[len("name="):]
        else:
            name = "LOOK_%d.zip" % (122 + state.uploads)
        state.archives[name] = state.last_stem or "look"
        body = json.dumps({"file": "zip/" + name}).replace("/", "\\/").encode("ascii")
        return self.answer(200, body, "application/json")

    def download(self, name):
        state = self.server.state
        self.record("download", [], name=name)
        if state.scenario == "download503":
            return self.answer(503, b"<html>busy</html>", "text/html")
        if state.scenario == "html200":
            return self.answer(200, b"<html><body>Internal error</body></html>", "text/html")
        if state.scenario == "oversize":
            return self.answer(200, b"PK\x03\x04" + b"\0" * (2 * 1024 * 1024), "application/zip")
        stem = state.archives.get(name)
        if stem is None:
            return self.answer(404, b"no such archive")
        if state.fixtures:
            os.makedirs(state.fixtures, exist_ok=True)
            with open(os.path.join(state.fixtures, stem + ".cube"), "wb") as out:
                out.write(fixture_cube(stem))
        return self.answer(200, fixture_zip(stem), "application/zip")

    def do_POST(self):
        state = self.server.state
        split = urllib.parse.urlsplit(self.path)
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length)
        if split.path != BASE + "index.php":
            self.record("other", ["unknown path"])
            return self.answer(404, b"no such page")
        problems = []
        content_type = self.headers.get("Content-Type") or ""
        message = email.parser.BytesParser(policy=email.policy.HTTP).parsebytes(
            b"Content-Type: " + content_type.encode("latin-1") + b"\r\n\r\n" + body)
        if message.get_content_type() != "multipart/form-data":
            problems.append("content type %r" % content_type)
        if message.get_param("boundary") != BOUNDARY:
            problems.append("boundary %r" % message.get_param("boundary"))
        parts = list(message.iter_parts()) if message.is_multipart() else []
        fields = {}
        if len(parts) != 1:
            problems.append("%d parts" % len(parts))
        for part in parts:
            name = part.get_param("name", header="content-disposition")
            filename = part.get_param("filename", header="content-disposition")
            data = part.get_payload(decode=True) or b""
            fields = {"field": name, "filename": filename, "partType": part.get_content_type(),
                      "size": len(data), "sha256": hashlib.sha256(data).hexdigest()}
            if name != "look":
                problems.append("field %r" % name)
            extension = filename.rsplit(".", 1)[1] if filename and "." in filename else ""
            want = CONTENT_TYPES.get(extension, "application/octet-stream")
            if part.get_content_type() != want:
                problems.append("part type %r for %r" % (part.get_content_type(), filename))
            if filename:
                state.last_stem = filename.rsplit(".", 1)[0] if "." in filename else filename
        if not body.endswith(("--" + BOUNDARY + "--\r\n").encode("ascii")):
            problems.append("no closing line")
        state.uploads += 1
        self.record("upload", problems, **fields)
        if state.scenario == "upload500" and state.uploads == 1:
            return self.answer(500, b"upload failed")
        if state.scenario == "login401":
            return self.answer(401, b"login", headers=[("WWW-Authenticate", "Basic realm=\"luts\"")])
        return self.answer(200, b"{\"status\":\"ok\"}", "application/json")


class Mock:
    """The mock as a case uses it: started with a scenario in a folder of the case, its port, the
    requests it logged and the checks of a run over some looks.

        mock = lut_service_mock.Mock(folder).start()
        session.write_preferences({"lutServiceHost": "127.0.0.1:%d" % mock.port})
        ...
        problems = mock.check_looks(["My_Look.xml", "Day_Night.xml"])
        mock.stop()
    """

    def __init__(self, folder, scenario="normal"):
        self.folder = folder
        self.scenario = scenario
        self.log = os.path.join(folder, "lut-service.jsonl")
        self.fixtures = os.path.join(folder, "lut-service-fixtures")
        self.process = None
        self.port = None

    def start(self, timeout=20):
        import subprocess
        self.process = subprocess.Popen(
            ["/usr/bin/python3", os.path.abspath(__file__), "--log", self.log, "--scenario", self.scenario,
             "--fixtures", self.fixtures, "--lifetime", "900"],
            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, text=True)
        line = self.process.stdout.readline()
        if not line.startswith("PORT "):
            self.stop()
            raise RuntimeError("the LUT service mock did not start")
        self.port = int(line.split()[1])
        return self

    def stop(self):
        if self.process and self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(10)
            except Exception:
                self.process.kill()
                self.process.wait(10)

    def requests(self):
        if not os.path.exists(self.log):
            return []
        with open(self.log, encoding="utf-8") as log:
            return [json.loads(line) for line in log if line.strip()]

    def fixture(self, stem):
        """The .cube the archive of a look held, as the mock served it."""
        return os.path.join(self.fixtures, stem + ".cube")

    def check_looks(self, look_names):
        """What is wrong with the run over the looks (their file names, in order): per look the
        four requests in order, each without problems, the cookie on the upload and the LUT
        request and none on the download. An empty list when all is well."""
        problems = []
        requests = self.requests()
        if len(requests) != 4 * len(look_names):
            problems.append("%d requests for %d looks: %s" % (len(requests), len(look_names),
                                                             [r["step"] for r in requests]))
            return problems
        for index, name in enumerate(look_names):
            group = requests[4 * index:4 * index + 4]
            steps = [r["step"] for r in group]
            if steps != ["cookie", "upload", "lut", "download"]:
                problems.append("look %s: the steps %s" % (name, steps))
            for request in group:
                if request["problems"]:
                    problems.append("look %s, %s: %s" % (name, request["step"], request["problems"]))
            if group[1].get("filename") != name:
                problems.append("look %s: the upload sent %r" % (name, group[1].get("filename")))
            cookies = [r["cookie"] for r in group]
            if not cookies[1] or cookies[1] != cookies[2] or cookies[0] or cookies[3]:
                problems.append("look %s: the cookies %s" % (name, cookies))
        return problems


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--log", required=True)
    parser.add_argument("--scenario", default="normal")
    parser.add_argument("--fixtures")
    parser.add_argument("--lifetime", type=float, default=600.0)
    parser.add_argument("--stop-on-stdin-close", action="store_true")
    args = parser.parse_args()
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    server.state = State(args.scenario, args.log, args.fixtures)
    open(args.log, "a").close()
    signal.signal(signal.SIGTERM, lambda *_: threading.Thread(target=server.shutdown).start())

    def watch_stdin():
        try:
            while sys.stdin.buffer.read(1024):
                pass
        except (OSError, ValueError):
            return
        server.shutdown()

    if args.stop_on_stdin_close:
        threading.Thread(target=watch_stdin, daemon=True).start()
    timer = threading.Timer(args.lifetime, server.shutdown)
    timer.daemon = True
    timer.start()
    print("PORT %d" % server.server_address[1], flush=True)
    server.serve_forever(poll_interval=0.2)
    server.server_close()


if __name__ == "__main__":
    main()
