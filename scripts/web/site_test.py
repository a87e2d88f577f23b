#!/usr/bin/env python3
"""The site layout (site.py) on a small made-up program and data: the same inputs give the same
site, byte for byte, and the site carries the notices of what it holds, linked from its pages."""

import filecmp
import html.parser
import json
import os
import struct
import subprocess
import sys
import tempfile
import unittest
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
SITE = os.path.join(HERE, "site.py")
FILE_PACKAGER = "/usr/share/emscripten/tools/file_packager.py"


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data if isinstance(data, bytes) else data.encode())


def tree(root):
    return sorted(os.path.relpath(os.path.join(d, n), root)
                  for d, _, names in os.walk(root) for n in names)


@unittest.skipUnless(os.path.isfile(FILE_PACKAGER), "Emscripten's file packager is not installed")
class SiteTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.base = self.tmp.name
        write(os.path.join(self.base, "bin", "game.js"), "console.log('game');\n")
        write(os.path.join(self.base, "bin", "game.wasm"), b"\0asm\1\0\0\0")
        data = os.path.join(self.base, "bin")
        write(os.path.join(data, "manifest"),
              '[{"id": "audio/a.ogg", "path": "audio/a.ogg", "type": "sound"}]\n')
        write(os.path.join(data, "audio", "a.ogg"), os.urandom(3000))
        write(os.path.join(data, "font", "cozy.ttf"), os.urandom(2000))

    def tearDown(self):
        self.tmp.cleanup()

    def build(self, out, extra=()):
        proc = subprocess.run(
            [sys.executable, SITE, "--program", os.path.join(self.base, "bin", "game.js"),
             "--data", os.path.join(self.base, "bin"), "--out", out,
             "--package", "game-common=manifest,audio,font",
             "--title", "Game", "--background", "#102030", "--accent", "#ffeedd",
             "--icon", os.path.join(HERE, "default-icon.svg"), *extra],
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.assertEqual(proc.returncode, 0, proc.stderr)
        return out

    def test_same_inputs_same_site(self):
        first = self.build(os.path.join(self.base, "one"))
        second = self.build(os.path.join(self.base, "two"))
        files = tree(first)
        self.assertEqual(files, tree(second))
        self.assertIn("game-common.data.js", files)
        _, differ, errors = filecmp.cmpfiles(first, second, files, shallow=False)
        self.assertEqual((differ, errors), ([], []))


    def test_notices_are_laid_out_and_linked(self):
        notices = os.path.join(self.base, "licenses")
        # As the libraries' build leaves them: Debian's copyright and upstream's files by source
        # package, and an upstream-named copy of the same text that the site needs only once.
        write(os.path.join(notices, "libfoo", "copyright"),
              "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
              "Upstream-Name: Foo\n\nFiles: *\nCopyright: 2020 Foo\nLicense: LGPL-2.1+\n"
              " See /usr/share/common-licenses/LGPL-2.1.\n")
        write(os.path.join(notices, "libfoo", "LICENSE"), "Foo's own licence\n")
        write(os.path.join(notices, "Foo", "LICENSE.txt"), "Foo's own licence\n")
        write(os.path.join(self.base, "own.txt"), "The game's licence\n")
        out = self.build(os.path.join(self.base, "site"), [
            "--licence", os.path.join(self.base, "own.txt"), "--notices", notices,
            "--notice-package", "base-files=the system's files, for the test"])

        def links(page):
            class Links(html.parser.HTMLParser):
                found = []

                def handle_starttag(self, tag, attrs):
                    if tag == "a":
                        self.found.append(dict(attrs)["href"])
            parser = Links()
            parser.found = []
            with open(os.path.join(out, page), encoding="utf-8") as f:
                parser.feed(f.read())
            return parser.found

        self.assertIn("licenses.html", links("index.html"))
        listed = sorted(h for h in links("licenses.html") if h != "./")
        self.assertEqual(listed, sorted("licenses/" + f for f in tree(os.path.join(out, "licenses"))))
        for name, text in [("LICENSE.txt", "The game's licence\n"),
                           ("libfoo/LICENSE.txt", "Foo's own licence\n")]:
            with open(os.path.join(out, "licenses", name), encoding="utf-8") as f:
                self.assertEqual(f.read(), text)
        laid = tree(os.path.join(out, "licenses"))
        for name in ("base-files/copyright.txt", "common-licenses/LGPL-2.1.txt",
                     "libfoo/copyright.txt"):
            self.assertIn(name, laid)
        self.assertEqual([n for n in laid if n.startswith("Foo/")], [])
        # The service worker knows their bytes, and keeps them once they are read.
        with open(os.path.join(out, "sw.js"), encoding="utf-8") as f:
            worker = f.read()
        self.assertIn('"licenses/libfoo/copyright.txt"', worker)
        self.assertIn('"licenses.html"', worker)

    def test_every_page_names_an_icon_the_site_holds(self):
        # Else the browser asks the host for /favicon.ico, which it has not: a 404 in the console.
        out = self.build(os.path.join(self.base, "site"))
        for page in ("index.html", "licenses.html"):
            class Icons(html.parser.HTMLParser):
                found = []

                def handle_starttag(self, tag, attrs):
                    a = dict(attrs)
                    if tag == "link" and "icon" in (a.get("rel") or "").split():
                        self.found.append(a.get("href"))
            parser = Icons()
            parser.found = []
            with open(os.path.join(out, page), encoding="utf-8") as f:
                parser.feed(f.read())
            self.assertTrue(parser.found, page)
            for href in parser.found:
                self.assertTrue(os.path.isfile(os.path.join(out, href)), f"{page}: {href}")

    def test_manifest_names_a_maskable_icon(self):
        out = self.build(os.path.join(self.base, "site"))
        with open(os.path.join(out, "manifest.webmanifest"), encoding="utf-8") as f:
            icons = json.load(f)["icons"]
        maskable = [i for i in icons if i.get("purpose") == "maskable"]
        self.assertEqual(len(maskable), 1, icons)
        with open(os.path.join(out, maskable[0]["src"]), "rb") as f:
            png = f.read()
        # A PNG of the size named, whose corners are the background (full bleed, no transparency).
        self.assertEqual(png[:8], b"\x89PNG\r\n\x1a\n")
        width, height = struct.unpack(">II", png[16:24])
        self.assertEqual("%dx%d" % (width, height), maskable[0]["sizes"])
        # Opaque RGB, and the first pixel of the first row (stored as it is, whichever filter the
        # row takes) is the background.
        self.assertEqual(png[24:26], b"\x08\x02", "8-bit RGB, no transparency")
        chunks, at = [], 8
        while at < len(png):
            length, kind = struct.unpack(">I4s", png[at:at + 8])
            chunks.append((kind, png[at + 8:at + 8 + length]))
            at += 12 + length
        idat = b"".join(body for kind, body in chunks if kind == b"IDAT")
        self.assertEqual(zlib.decompressobj().decompress(idat, 4)[1:4], b"\x10\x20\x30")


if __name__ == "__main__":
    unittest.main()
