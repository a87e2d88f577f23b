#!/usr/bin/env python3
"""Checks a package's machine-readable copyright file against the files the package holds.

Usage: check-copyright.py <unpacked package root> [--expect <path>=<License field>]...

The file is <root>/usr/share/doc/<package>/copyright for the one package there. It must be in
the machine-readable format (its Format line), every Files paragraph must give Files, Copyright
and License, every licence it names must have its text (below its License line or in a
stand-alone License paragraph), and every file of the package must be covered by a Files
pattern; the last matching paragraph is the one that applies, as in Debian. --expect checks the
License line that applies to a path.
"""

import argparse
import os
import re
import sys

FORMAT = "https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/"


def paragraphs(text):
    """Each paragraph as {field: [first line, continuation lines...]}."""
    out = []
    for block in re.split(r"\n\s*\n", text.strip("\n")):
        fields, current = {}, None
        for line in block.split("\n"):
            if line[:1] in (" ", "\t"):
                if current is None:
                    raise ValueError("a continuation line opens a paragraph: %r" % line)
                fields[current].append(line.strip())
            else:
                name, sep, value = line.partition(":")
                if not sep:
                    raise ValueError("not a field: %r" % line)
                current = name.strip()
                fields[current] = [value.strip()]
        out.append(fields)
    return out


def pattern(glob):
    """A Files pattern: "*" matches anything, slashes included; "?" one character."""
    return re.compile("".join(".*" if c == "*" else "." if c == "?" else re.escape(c)
                              for c in glob) + r"\Z")


def check(root, expect):
    docs = os.path.join(root, "usr", "share", "doc")
    found = [os.path.join(docs, d, "copyright") for d in sorted(os.listdir(docs))
             if os.path.isfile(os.path.join(docs, d, "copyright"))] if os.path.isdir(docs) else []
    if len(found) != 1:
        return ["one usr/share/doc/<package>/copyright is wanted, found %d" % len(found)]
    with open(found[0], encoding="utf-8") as f:
        paras = paragraphs(f.read())
    problems = []
    if paras[0].get("Format", [""])[0] != FORMAT:
        problems.append("the first paragraph's Format is not " + FORMAT)
    files = [p for p in paras[1:] if "Files" in p]
    texts = {p["License"][0] for p in paras[1:] if "Files" not in p and "License" in p
             and len(p["License"]) > 1}
    for p in files:
        for field in ("Copyright", "License"):
            if not " ".join(p.get(field, [])).strip():
                problems.append("Files: %s has no %s" % (" ".join(p["Files"]), field))
        licence = p.get("License", [""])
        if len(licence) == 1:
            for name in re.split(r"\s+(?:and|or)\s+|,\s*", licence[0]):
                if name and name not in texts:
                    problems.append("no text for the licence %s" % name)
    covering = [([pattern(g) for g in " ".join(p["Files"]).split()], p) for p in files]

    def applying(path):
        found = None
        for globs, p in covering:
            if any(g.match(path) for g in globs):
                found = p
        return found

    for folder, _, names in os.walk(root):
        for name in names:
            path = os.path.relpath(os.path.join(folder, name), root)
            if applying(path) is None:
                problems.append("no Files paragraph covers " + path)
    for item in expect:
        path, _, licence = item.partition("=")
        p = applying(path)
        if p is None or p["License"][0] != licence:
            problems.append("%s: License is %r, not %r"
                            % (path, p and p["License"][0], licence))
    return problems


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("root")
    ap.add_argument("--expect", action="append", default=[])
    a = ap.parse_args()
    try:
        problems = check(a.root, a.expect)
    except (OSError, ValueError, UnicodeDecodeError) as e:
        problems = [str(e)]
    for p in problems:
        print("check-copyright: " + p, file=sys.stderr)
    sys.exit(1 if problems else 0)


if __name__ == "__main__":
    main()
