#!/usr/bin/env python3
"""Serves a built web site on this machine only, as a static host would.

Usage: serve.py [--root build-web] [--port 8000]
Environment: SERVE_QUIET=1 (no request lines on stderr), SERVE_LOG=<file> (appends a line per
response: method, path, status and the body's bytes; a 200 carried the file, a 304 only said
it is current), SERVE_NO_VALIDATORS=1 (tests: no ETag or Last-Modified, as some static hosts
send, so that nothing can be revalidated).

Listens on 127.0.0.1, prints the address, and sends every response with the content security
policy the page is made for, the right MIME types, gzip when the browser takes it, and
"Cache-Control: no-cache" with an ETag and Last-Modified: the browser keeps what it downloaded and
asks on every use whether it is still current, and an unchanged file costs a 304, not its bytes
(the page's service worker fills its offline copy from there).

Only files whose real path is inside the root are served, folders are never listed (one without
an index.html does not exist), and a path that is not plain answers 400.
"""

import argparse
import email.utils
import gzip
import hashlib
import http.server
import os
import re
import sys
import threading
import urllib.parse

CSP = "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'"
TYPES = {
    ".html": "text/html; charset=utf-8",
    ".css": "text/css; charset=utf-8",
    ".js": "text/javascript; charset=utf-8",
    ".wasm": "application/wasm",
    ".data": "application/octet-stream",
    ".webmanifest": "application/manifest+json",
    ".json": "application/json",
    ".png": "image/png",
    ".svg": "image/svg+xml",
    ".txt": "text/plain; charset=utf-8",
}
# Already compressed formats gain nothing.
COMPRESS = {".html", ".css", ".js", ".wasm", ".data", ".webmanifest", ".json", ".svg", ".txt"}


class Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = dict(http.server.SimpleHTTPRequestHandler.extensions_map, **TYPES)
    # (path, gzipped) -> (the file's state, body, ETag): the latest version of each file only.
    bodies = {}
    lock = threading.Lock()

    def end_headers(self):
        self.send_header("Content-Security-Policy", CSP)
        self.send_header("X-Content-Type-Options", "nosniff")
        self.send_header("Cache-Control", "no-cache")
        super().end_headers()

    def representation(self, path, gzipped):
        stat = os.stat(path)
        state = (stat.st_mtime_ns, stat.st_size)
        with self.lock:
            found = self.bodies.get((path, gzipped))
        if found is None or found[0] != state:
            with open(path, "rb") as f:
                raw = f.read()
            # The gzipped bytes are another representation: they get their own tag.
            tag = '"%s%s"' % (hashlib.sha256(raw).hexdigest()[:32], "-gzip" if gzipped else "")
            found = (state, gzip.compress(raw, 6) if gzipped else raw, tag)
            with self.lock:
                self.bodies[(path, gzipped)] = found
        return found[1], found[2], stat

    def unchanged(self, tag, stat):
        """Whether the browser's copy is current (If-None-Match, else If-Modified-Since)."""
        match = self.headers.get("If-None-Match")
        if match is not None:
            tags = [t.strip() for t in match.split(",")]
            return "*" in tags or tag in (t[2:] if t.startswith("W/") else t for t in tags)
        since = self.headers.get("If-Modified-Since")
        if since is None:
            return False
        try:
            when = email.utils.parsedate_to_datetime(since)
        except (TypeError, ValueError, IndexError, OverflowError):
            return False
        return when.tzinfo is not None and int(stat.st_mtime) <= when.timestamp()

    def send_head(self):
        self.body_length = "-"
        parts = _clean_parts(self.path)
        if parts is None:
            self.send_error(400, "Malformed path")
            return None
        path = os.path.join(self.directory, *parts)
        if os.path.isdir(path):
            path = os.path.join(path, "index.html")
        # Links are followed only as far as the root: what they reach outside it does not exist.
        path = os.path.realpath(path)
        if not path.startswith(self.directory + os.sep) or not os.path.isfile(path):
            self.send_error(404, "File not found")
            return None
        ext = os.path.splitext(path)[1]
        gzipped = ext in COMPRESS and "gzip" in self.headers.get("Accept-Encoding", "")
        body, tag, stat = self.representation(path, gzipped)
        fresh = os.environ.get("SERVE_NO_VALIDATORS") != "1" and self.unchanged(tag, stat)
        self.body_length = 0 if fresh else len(body)
        self.send_response(304 if fresh else 200)
        if os.environ.get("SERVE_NO_VALIDATORS") != "1":
            self.send_header("ETag", tag)
            self.send_header("Last-Modified", email.utils.formatdate(stat.st_mtime, usegmt=True))
        if ext in COMPRESS:
            self.send_header("Vary", "Accept-Encoding")
        if fresh:
            self.end_headers()
            return None
        self.send_header("Content-Type", self.guess_type(path))
        if gzipped:
            self.send_header("Content-Encoding", "gzip")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        return _Body(body)

    def log_request(self, code="-", size="-"):
        log = os.environ.get("SERVE_LOG")
        if log:
            with self.lock, open(log, "a", encoding="utf-8") as f:
                f.write("%s %s %s %s\n" % (self.command, self.path, getattr(code, "value", code),
                                            getattr(self, "body_length", "-")))
        super().log_request(code, size)

    def log_message(self, fmt, *args):
        if os.environ.get("SERVE_QUIET") != "1":
            super().log_message(fmt, *args)


def _clean_parts(target):
    """The decoded names of a request path (without its query), or None when the path is not a
    plain absolute path: bad percent escapes, bytes that are not UTF-8, control
    characters, "." or ".." steps, empty steps, or slashes hidden in escapes."""
    raw = target.split("?", 1)[0]
    if not raw.startswith("/") or any(c < " " or c > "~" or c in "#\\" for c in raw) \
            or re.search("%(?![0-9A-Fa-f]{2})", raw):
        return None
    steps = raw[1:].split("/")
    if steps[-1] == "":
        steps.pop()  # a folder's trailing slash
    parts = []
    for step in steps:
        try:
            name = urllib.parse.unquote_to_bytes(step).decode("utf-8")
        except UnicodeDecodeError:
            return None
        if name in ("", ".", "..") or any(c < " " or c == "\x7f" or c in "/\\" for c in name):
            return None
        parts.append(name)
    return parts


class _Body:
    """A file-like body for SimpleHTTPRequestHandler.copyfile."""

    def __init__(self, data):
        self.data = data

    def read(self, size=-1):
        data, self.data = self.data, b""
        return data

    def close(self):
        pass


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--root", default="build-web")
    ap.add_argument("--port", type=int, default=int(os.environ.get("PORT", "8000")))
    a = ap.parse_args()
    root = os.path.realpath(a.root)
    if not os.path.isfile(os.path.join(root, "index.html")):
        print("serve: no site in %s (make web builds it)" % root, file=sys.stderr)
        sys.exit(1)

    def handler(*args, **kwargs):
        return Handler(*args, directory=root, **kwargs)

    server = http.server.ThreadingHTTPServer(("127.0.0.1", a.port), handler)
    print("Serving %s on http://127.0.0.1:%d/" % (root, server.server_address[1]), flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    finally:
        server.server_close()


if __name__ == "__main__":
    main()
