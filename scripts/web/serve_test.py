#!/usr/bin/env python3
"""The site server (serve.py) on a temporary site: what it serves, what it refuses, and the
headers it keeps. Starts the real script on 127.0.0.1 with a port the system picks."""

import gzip
import http.client
import os
import subprocess
import sys
import tempfile
import unittest

SERVE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "serve.py")


class ServeTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        base = os.path.realpath(cls.tmp.name)
        root = os.path.join(base, "site")
        outside = os.path.join(base, "outside")
        for folder in (root, outside, os.path.join(outside, "listed"),
                       os.path.join(root, "sub"), os.path.join(root, "bare")):
            os.makedirs(folder)
        files = {
            os.path.join(root, "index.html"): "<!doctype html><p>site</p>" * 20,
            os.path.join(root, "sub", "index.html"): "sub page",
            os.path.join(root, "bare", "a.txt"): "in a folder without a page",
            os.path.join(root, "a b.txt"): "spaced",
            os.path.join(outside, "secret.txt"): "outside the site",
            os.path.join(outside, "listed", "index.html"): "outside page",
        }
        for path, text in files.items():
            with open(path, "w", encoding="utf-8") as f:
                f.write(text)
        os.symlink(os.path.join(outside, "secret.txt"), os.path.join(root, "file-link"))
        os.symlink(outside, os.path.join(root, "dir-link"))
        os.symlink(os.path.join(outside, "listed"), os.path.join(root, "page-link"))
        os.symlink("../index.html", os.path.join(root, "sub", "inner-link.html"))

        env = dict(os.environ, SERVE_QUIET="1", SERVE_LOG=os.path.join(base, "serve.log"))
        cls.log = env["SERVE_LOG"]
        cls.server = subprocess.Popen(
            [sys.executable, SERVE, "--root", root, "--port", "0"],
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, env=env)
        line = cls.server.stdout.readline()
        if not line.startswith("Serving "):
            cls.server.kill()
            raise RuntimeError("serve.py did not start: %r %s" % (line, cls.server.stderr.read()))
        cls.port = int(line.rstrip().rstrip("/").rsplit(":", 1)[1])

    @classmethod
    def tearDownClass(cls):
        cls.server.terminate()
        try:
            cls.server.wait(timeout=10)
        except subprocess.TimeoutExpired:
            cls.server.kill()
            cls.server.wait()
        cls.server.stdout.close()
        cls.server.stderr.close()
        cls.tmp.cleanup()

    def get(self, path, headers=None):
        """Sends `path` as it is (no client-side cleaning) and returns status, headers and body."""
        conn = http.client.HTTPConnection("127.0.0.1", self.port, timeout=10)
        try:
            conn.putrequest("GET", path, skip_accept_encoding=True)
            for name, value in (headers or {}).items():
                conn.putheader(name, value)
            conn.endheaders()
            r = conn.getresponse()
            return r.status, r.headers, r.read()
        finally:
            conn.close()

    def test_serves_only_files_inside_the_root(self):
        cases = [
            ("/", 200, b"site"),
            ("/index.html?v=2", 200, b"site"),
            ("/sub/", 200, b"sub page"),
            ("/sub", 200, b"sub page"),
            ("/a%20b.txt", 200, b"spaced"),
            ("/bare/a.txt", 200, b"in a folder"),
            ("/sub/inner-link.html", 200, b"site"),  # a link that stays inside
            ("/file-link", 404, None),
            ("/dir-link/secret.txt", 404, None),
            ("/dir-link/", 404, None),
            ("/dir-link", 404, None),
            ("/page-link/", 404, None),
            ("/bare/", 404, None),
            ("/bare", 404, None),
            ("/missing.txt", 404, None),
        ]
        for path, status, body in cases:
            with self.subTest(path=path):
                got, _, data = self.get(path)
                self.assertEqual(got, status)
                if body is not None:
                    self.assertIn(body, data)
                else:
                    self.assertNotIn(b"outside", data)
                    self.assertNotIn(b"Directory listing", data)

    def test_malformed_paths_are_refused(self):
        for path in ["/%00", "/index.html%00.txt", "/%zz", "/a%2", "/%", "/%ff", "/%C3",
                     "/%0a", "/%2e%2e/outside/secret.txt", "/../outside/secret.txt",
                     "/sub/../index.html", "/./index.html", "/a%2fb", "/a%5cb", "/a\\b",
                     "/sub//index.html", "index.html", "*"]:
            with self.subTest(path=path):
                status, _, data = self.get(path)
                self.assertEqual(status, 400)
                self.assertNotIn(b"outside", data)
        self.assertEqual(self.get("/")[0], 200)  # and it still serves after them

    def test_keeps_headers_compression_and_revalidation(self):
        status, headers, body = self.get("/index.html", {"Accept-Encoding": "gzip"})
        self.assertEqual(status, 200)
        self.assertEqual(headers["Content-Encoding"], "gzip")
        self.assertIn(b"site", gzip.decompress(body))
        self.assertEqual(headers["Content-Type"], "text/html; charset=utf-8")
        self.assertEqual(headers["Cache-Control"], "no-cache")
        self.assertIn("script-src 'self'", headers["Content-Security-Policy"])
        self.assertEqual(headers["X-Content-Type-Options"], "nosniff")
        tag = headers["ETag"]
        status, headers, body = self.get("/index.html", {"Accept-Encoding": "gzip",
                                                         "If-None-Match": tag})
        self.assertEqual((status, body), (304, b""))
        # Refusals carry the same headers.
        status, headers, _ = self.get("/%00")
        self.assertEqual(headers["Cache-Control"], "no-cache")
        with open(self.log, encoding="utf-8") as f:
            self.assertIn("GET /index.html 304 0\n", f.read())


if __name__ == "__main__":
    unittest.main()
