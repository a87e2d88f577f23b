#!/usr/bin/env python3
"""Generates the game's content afresh in a folder of its own and compares every file, byte for
byte, with a build's: the same recipes must give the same bytes on every run and every machine,
or each build ships as a new version and players download it all again.

Usage: repeatable.py --source <repo>/content --data <build>/bin [--jobs N] [--keep DIR]
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))


def files_under(root):
    found = set()
    for folder, _, names in os.walk(root):
        for name in names:
            found.add(os.path.relpath(os.path.join(folder, name), root).replace(os.sep, "/"))
    return found


def same_bytes(a, b):
    with open(a, "rb") as fa, open(b, "rb") as fb:
        while True:
            x, y = fa.read(1 << 20), fb.read(1 << 20)
            if x != y:
                return False
            if not x:
                return True


def compare(fresh, data):
    """Returns one line for each file that the two trees do not share byte for byte."""
    made = files_under(fresh)
    if "manifest" not in made:
        return ["the generator wrote no manifest"]
    problems = []
    for rel in sorted(made):
        theirs = os.path.join(data, rel)
        if not os.path.isfile(theirs):
            problems.append("%s: made afresh, missing from %s" % (rel, data))
        elif not same_bytes(os.path.join(fresh, rel), theirs):
            problems.append("%s: differs (%d bytes afresh, %d in %s)"
                            % (rel, os.path.getsize(os.path.join(fresh, rel)),
                               os.path.getsize(theirs), data))
    return problems


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--source", required=True, help="the content/ folder")
    parser.add_argument("--data", required=True, help="a build's data root (its bin/ folder)")
    parser.add_argument("--jobs", type=int, default=2)
    parser.add_argument("--keep", help="generate here and keep it, instead of a temporary folder")
    args = parser.parse_args()

    started = time.monotonic()
    scratch = args.keep or tempfile.mkdtemp(prefix="content-repeat-")
    try:
        out, work = os.path.join(scratch, "out"), os.path.join(scratch, "work")
        for folder in (out, work):
            shutil.rmtree(folder, ignore_errors=True)
        proc = subprocess.run([sys.executable, os.path.join(HERE, "generate.py"),
                               "--source", args.source, "--out", out, "--work", work,
                               "--jobs", str(args.jobs)])
        if proc.returncode != 0:
            print("repeatable: the generator failed", file=sys.stderr)
            return 1
        problems = compare(out, os.path.abspath(args.data))
        count = len(files_under(out))
    finally:
        if not args.keep:
            shutil.rmtree(scratch, ignore_errors=True)

    for line in problems[:20]:
        print("repeatable: %s" % line, file=sys.stderr)
    if len(problems) > 20:
        print("repeatable: and %d more" % (len(problems) - 20), file=sys.stderr)
    print("repeatable: %d of %d files the same as %s, in %.1f s"
          % (count - len(problems), count, args.data, time.monotonic() - started))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
