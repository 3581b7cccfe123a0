"""Loopback HTTP(S) server for tests, driven by testsupport::HttpServer.

Serves files below --root; a request path named in the JSON file --script gets
the scripted answer instead: {"<raw path>": {"status": 404, "body": "...",
"headers": {"Location": "..."}, "stall": 2.5, "cut": 10, "length": true,
"endless": false}} (body characters are bytes 0-255; stall waits that many
seconds before answering; cut, when not negative, sends only that many bytes of
the announced body, then closes; length false sends no Content-Length, the
body's end being the close; endless sends the body over and over without a
length until the client hangs up). The script is read again for
every request, so a test may change it while the server runs. Each request
path is appended to --requests before the answer goes out. Prints "PORT <n>"
once listening on 127.0.0.1, and ends by itself when its parent process goes
or after --lifetime seconds.
"""

import argparse
import http.server
import json
import os
import ssl
import sys
import threading
import time


def parse_args():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--script", required=True)
    parser.add_argument("--requests", required=True)
    parser.add_argument("--cert")
    parser.add_argument("--key")
    parser.add_argument("--lifetime", type=float, default=600.0)
    return parser.parse_args()


ARGS = parse_args()
RECORD_LOCK = threading.Lock()


def load_script():
    try:
        with open(ARGS.script, "r", encoding="utf-8") as f:
            return json.load(f)
    except (OSError, ValueError):
        return {}


def local_file(raw_path):
    """The file below the root for a request path; None when it would leave the root."""
    path = raw_path.split("?", 1)[0]
    parts = [p for p in path.split("/") if p not in ("", ".")]
    if any(p == ".." for p in parts):
        return None
    return os.path.join(ARGS.root, *parts)


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, format, *args):  # quiet: tests read the request record instead
        pass

    def raw_path(self):
        # http.server collapses leading doubled '/' in self.path; the request
        # line keeps the target exactly as the client sent it.
        words = self.requestline.split()
        return words[1] if len(words) >= 2 else self.path

    def record(self, path):
        with RECORD_LOCK:
            with open(ARGS.requests, "a", encoding="latin-1") as f:
                f.write(path + "\n")
                f.flush()

    def answer(self, status, body, headers, cut=-1, length=True, endless=False):
        self.send_response(status)
        for name, value in headers.items():
            self.send_header(name, value)
        if length and not endless:
            self.send_header("Content-Length", str(len(body)))
        self.send_header("Connection", "close")
        self.end_headers()
        self.close_connection = True
        if endless:
            chunk = (body or b"x") * max(1, (1 << 20) // max(1, len(body)))
            try:
                while True:
                    self.wfile.write(chunk)
            except OSError:  # the client hung up
                pass
            return
        if cut >= 0:
            body = body[:cut]
        try:
            view = memoryview(body)
            for at in range(0, len(body), 1 << 20):
                self.wfile.write(view[at:at + (1 << 20)])
        except OSError:
            pass

    def do_GET(self):
        path = self.raw_path()
        self.record(path)
        entry = load_script().get(path)
        if entry is not None:
            stall = float(entry.get("stall", 0))
            if stall > 0:
                time.sleep(stall)
            body = entry.get("body", "").encode("latin-1")
            self.answer(int(entry.get("status", 200)), body, entry.get("headers", {}),
                        int(entry.get("cut", -1)), bool(entry.get("length", True)),
                        bool(entry.get("endless", False)))
            return
        file = local_file(path)
        if file is None or not os.path.isfile(file):
            self.answer(404, ("Not Found: " + path).encode("latin-1", "replace"), {})
            return
        with open(file, "rb") as f:
            body = f.read()
        self.answer(200, body, {"Content-Type": "application/octet-stream"})


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):  # a client that hung up is no error here
        pass


def watch_parent(parent, deadline):
    while True:
        if os.getppid() != parent or time.monotonic() > deadline:
            os._exit(0)
        time.sleep(0.2)


def main():
    parent = os.getppid()
    server = Server(("127.0.0.1", 0), Handler)
    if ARGS.cert:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(ARGS.cert, ARGS.key)
        server.socket = context.wrap_socket(server.socket, server_side=True)
    threading.Thread(target=watch_parent, args=(parent, time.monotonic() + ARGS.lifetime),
                     daemon=True).start()
    sys.stdout.write("PORT %d\n" % server.server_address[1])
    sys.stdout.flush()
    server.serve_forever()


if __name__ == "__main__":
    main()
