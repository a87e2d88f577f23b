#!/usr/bin/env python3
"""The site layout (site.py) on a small made-up program and data: the same inputs give the same
site, byte for byte."""

import filecmp
import os
import subprocess
import sys
import tempfile
import unittest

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


if __name__ == "__main__":
    unittest.main()
