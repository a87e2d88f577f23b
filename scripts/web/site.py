#!/usr/bin/env python3
"""Lays a program built for the web out as a static site that any web server can serve.

Usage:
  site.py --program <dir>/<name>.js --data <data root> --out <site folder>
          --package <name>=<path>[,<path>...] [--package ...]
          --title <title> --background '#rrggbb' --accent '#rrggbb' --icon <square svg>
          [--page <folder with index.html, style.css, boot.js, sw.js>]
          [--licence <the program's own licence file>] [--notices <folder>]
          [--notice-package <Debian package>=<what it is in the site>] [--notice-package ...]

The site holds the page (index.html, style.css, boot.js, and sound-worklet.js, the sound output,
from the default page when --page has none), the program (<name>.js, <name>.wasm),
one data package per --package (<name>.data and its loader <name>.data.js, made with Emscripten's
file_packager; the paths are relative to the data root and keep their place in the program's file
system), a web app manifest with icons rendered from the SVG, the third-party notices in
licenses/ with a plain page listing them (licenses.html: the program's own licence, then one
folder per source package, from --notices, a folder of such folders as the libraries' build left
them, and from the Debian copyright files of --notice-package, with the shared licence texts they
name), and a service worker (sw.js) that
keeps the site for offline play under a version key made from the files' contents, each file
checked against its SHA-256: the page and what it loads at once, and every other file once
something asks for it. A manifest
file of the asset library ("manifest", a JSON list of records with a "path") is cut down to the
files that were packaged. Prints each file's size, raw and compressed with gzip.
"""

import argparse
import base64
import gzip
import hashlib
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import uuid

# notices.py stands beside this file where the engine is installed, in scripts/lib/ in the tree.
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path[:0] = [HERE, os.path.join(HERE, os.pardir, "lib")]
import notices as third_party  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
DEFAULT_PAGE = os.path.join(ROOT, "platform", "web", "page")
# The page's sound output, an audio worklet (js/sound.js loads it at the first tap).
SOUND_WORKLET = "sound-worklet.js"
FILE_PACKAGER = "/usr/share/emscripten/tools/file_packager.py"
NAME = re.compile(r"^[A-Za-z0-9][A-Za-z0-9_.-]*$")
COLOUR = re.compile(r"^#[0-9A-Fa-f]{6}$")


class SiteError(Exception):
    pass


def parse_package(text):
    name, sep, paths = text.partition("=")
    if not sep or not NAME.match(name) or not paths:
        raise SiteError("--package wants <name>=<path>[,<path>...], not %r" % text)
    parts = [p.strip("/") for p in paths.split(",") if p.strip("/")]
    for p in parts:
        if p.startswith("..") or "/../" in "/" + p + "/":
            raise SiteError("package path %r leaves the data root" % p)
    return name, parts


def run(argv, cwd=None):
    proc = subprocess.run(argv, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, cwd=cwd)
    if proc.returncode != 0:
        raise SiteError("%s failed (%d): %s" % (argv[0], proc.returncode, proc.stderr.strip()))


def packaged_manifest(data, packaged, scratch):
    """The asset manifest with only the records whose files are packaged, or None."""
    source = os.path.join(data, "manifest")
    if "manifest" not in packaged or not os.path.isfile(source):
        return None
    with open(source, encoding="utf-8") as f:
        records = json.load(f)
    kept = [r for r in records if not isinstance(r, dict) or r.get("path") is None
            or any(r["path"] == p or r["path"].startswith(p + "/") for p in packaged)]
    out = os.path.join(scratch, "manifest")
    with open(out, "w", encoding="utf-8") as f:
        f.write("[\n" + ",\n".join("  " + json.dumps(r) for r in kept) + "\n]\n")
    return out


def package(name, paths, data, out, scratch, all_paths):
    # Run in the site folder with plain names: the loader keeps the name it is given, and a
    # build folder's path has no place in the site.
    args = [sys.executable, FILE_PACKAGER, name + ".data", "--js-output=" + name + ".data.js",
            "--no-node"]
    for p in paths:
        source = os.path.join(data, p)
        if p == "manifest":
            source = packaged_manifest(data, all_paths, scratch) or source
        if not os.path.exists(source):
            raise SiteError("%s is missing (package %s)" % (os.path.join(data, p), name))
        args += ["--preload", "%s@/%s" % (source, p)]
    run(args, cwd=out)
    settle_package_uuid(os.path.join(out, name + ".data"), os.path.join(out, name + ".data.js"))


def settle_package_uuid(data, loader):
    """The packager names each package with a random UUID; one made from the package's bytes
    keeps the loader, and with it the site's version, the same for the same data."""
    with open(data, "rb") as f:
        digest = hashlib.sha256(f.read()).digest()
    stable = str(uuid.UUID(bytes=digest[:16], version=4))
    with open(loader, encoding="utf-8") as f:
        text = f.read()
    text, count = re.subn(r'("package_uuid":\s*")[0-9a-f-]{36}(")',
                          lambda m: m.group(1) + stable + m.group(2), text)
    if count != 1:
        raise SiteError("%s: found %d package UUIDs, not one" % (loader, count))
    with open(loader, "w", encoding="utf-8") as f:
        f.write(text)


def render_icons(svg, background, out):
    """The manifest's icons, and the page's own (icon-48.png): the browser fetches the page's
    icon and the manifest's apart, each on its own, and one file for both would cross the
    network twice from a host whose files cannot be revalidated."""
    icons = []
    for size in (48, 192, 512):
        file = "icon-%d.png" % size
        run(["rsvg-convert", "--width=%d" % size, "--height=%d" % size,
             "--background-color=" + background, "--output=" + os.path.join(out, file), svg])
        if size != 48:
            icons.append({"src": file, "sizes": "%dx%d" % (size, size), "type": "image/png"})
    icons.append(render_maskable(svg, background, out, 512))
    return icons


# A launcher may cut a maskable icon to any shape that holds the circle of 40% of its size round
# its centre: the art is drawn inside the square that circle holds, over a full-bleed background.
MASKABLE_ART = 0.56


def render_maskable(svg, background, out, size):
    file = "icon-maskable-%d.png" % size
    inner = int(size * MASKABLE_ART)
    with tempfile.TemporaryDirectory() as scratch:
        art = os.path.join(scratch, "art.png")
        run(["rsvg-convert", "--width=%d" % inner, "--height=%d" % inner, "--output=" + art, svg])
        with open(art, "rb") as f:
            data = base64.b64encode(f.read()).decode()
        frame = os.path.join(scratch, "maskable.svg")
        at = (size - inner) // 2
        with open(frame, "w", encoding="utf-8") as f:
            f.write('<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d">'
                    '<rect width="%d" height="%d" fill="%s"/>'
                    '<image x="%d" y="%d" width="%d" height="%d" href="data:image/png;base64,%s"/>'
                    '</svg>\n' % (size, size, size, size, background, at, at, inner, inner, data))
        run(["rsvg-convert", "--output=" + os.path.join(out, file), frame])
    return {"src": file, "sizes": "%dx%d" % (size, size), "type": "image/png", "purpose": "maskable"}


def fill(template, values):
    def value(match):
        key = match.group(1)
        if key not in values:
            raise SiteError("unknown placeholder @%s@" % key)
        return values[key]
    return re.sub(r"@([A-Z_]+)@", value, template)


def html_attribute(text):
    return (text.replace("&", "&amp;").replace('"', "&quot;").replace("<", "&lt;")
            .replace(">", "&gt;"))


def text_name(name):
    """Notices are read in the browser: every one is served as plain text."""
    return name if name.lower().endswith(".txt") else name + ".txt"


def lay_notices(out, program_title, own, notices, packages):
    """Fills licenses/ and returns the list items of licenses.html for them."""
    folder = os.path.join(out, "licenses")
    os.makedirs(folder)
    entries = []  # (title, what, licence, [(label, href)])

    def copy(source, target_folder, name=None):
        os.makedirs(os.path.join(folder, target_folder), exist_ok=True)
        target = os.path.normpath(os.path.join(
            target_folder, text_name(name or os.path.basename(source))))
        shutil.copyfile(source, os.path.join(folder, target))
        return target

    if own:
        entries.append(("%s itself" % program_title, "", "", [("licence", copy(own, ".", "LICENSE"))]))
    whats = {}
    for text in packages:
        package, sep, what = text.partition("=")
        if not sep or not what:
            raise SiteError("--notice-package wants <package>=<what it is>, not %r" % text)
        whats[package] = what
    try:
        sources = third_party.gather(notices, list(whats))
        shared = third_party.common_licenses(
            os.path.join(where, f) for where, files, _ in sources.values() for f in files)
    except third_party.NoticeError as e:
        raise SiteError(str(e))
    for source in sorted(sources, key=str.lower):
        source_folder, files, package = sources[source]
        what = whats[package] if package else "linked into the program"
        links = [(os.path.basename(f), copy(os.path.join(source_folder, f), source)) for f in files]
        upstream, licence = third_party.dep5_summary(os.path.join(source_folder, "copyright"))
        entries.append((upstream or source, what, licence or "", links))
    # The notices name Debian's shared licence texts by path, which a browser cannot open.
    if shared:
        entries.append(("Licence texts named as /usr/share/common-licenses/...", "", "",
                        [(name, copy(path, "common-licenses")) for name, path in shared]))

    items = []
    for title, what, licence, links in entries:
        detail = "; ".join(x for x in (what, licence) if x)
        items.append("<li><strong>%s</strong>%s<br>%s</li>" % (
            html_attribute(title), " (%s)" % html_attribute(detail) if detail else "",
            " ".join('<a href="licenses/%s">%s</a>' % (html_attribute(href), html_attribute(label))
                     for label, href in links)))
    return items


def site_files(out):
    files = []
    for folder, _, names in os.walk(out):
        for n in names:
            files.append(os.path.relpath(os.path.join(folder, n), out))
    return sorted(files)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--program", required=True)
    ap.add_argument("--data", required=True)
    ap.add_argument("--out", required=True)
    ap.add_argument("--package", action="append", default=[])
    ap.add_argument("--title", required=True)
    ap.add_argument("--background", required=True)
    ap.add_argument("--accent", required=True)
    ap.add_argument("--icon", required=True)
    ap.add_argument("--page", default=DEFAULT_PAGE)
    ap.add_argument("--licence")
    ap.add_argument("--notices")
    ap.add_argument("--notice-package", action="append", default=[])
    a = ap.parse_args()

    for colour in (a.background, a.accent):
        if not COLOUR.match(colour):
            raise SiteError("colours are #rrggbb, not %r" % colour)
    program_js = os.path.abspath(a.program)
    program = os.path.basename(program_js)[:-3] if program_js.endswith(".js") else ""
    if not NAME.match(program):
        raise SiteError("--program names the program's .js file, not %r" % a.program)
    program_wasm = program_js[:-3] + ".wasm"
    for f in (program_js, program_wasm, a.icon):
        if not os.path.isfile(f):
            raise SiteError("%s is missing" % f)
    packages = [parse_package(p) for p in a.package]
    all_paths = [p for _, paths in packages for p in paths]

    out = os.path.abspath(a.out)
    # Only a folder this script made is emptied.
    if os.path.isdir(out) and os.listdir(out) and not os.path.isfile(os.path.join(out, "sw.js")):
        raise SiteError("%s holds files but no site: not emptying it" % out)
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)

    shutil.copyfile(program_js, os.path.join(out, program + ".js"))
    shutil.copyfile(program_wasm, os.path.join(out, program + ".wasm"))
    with tempfile.TemporaryDirectory() as scratch:
        for name, paths in packages:
            package(name, paths, os.path.abspath(a.data), out, scratch, all_paths)
    icons = render_icons(a.icon, a.background, out)

    with open(os.path.join(out, "manifest.webmanifest"), "w", encoding="utf-8") as f:
        json.dump({"name": a.title, "short_name": a.title, "start_url": "./", "scope": "./",
                   "display": "standalone", "orientation": "portrait",
                   "background_color": a.background, "theme_color": a.background,
                   "icons": icons}, f, indent=2)
        f.write("\n")

    # Sizes before compression: the loading bar counts the bytes as they arrive.
    sizes = [os.path.getsize(os.path.join(out, program + ".wasm"))]
    sizes += [os.path.getsize(os.path.join(out, name + ".data")) for name, _ in packages]
    values = {
        "TITLE": html_attribute(a.title),
        "PROGRAM": program,
        "PACKAGES": " ".join(name for name, _ in packages),
        "SIZES": " ".join(str(s) for s in sizes),
        "BACKGROUND": a.background,
        "ACCENT": a.accent,
    }
    items = lay_notices(out, a.title, a.licence, a.notices, a.notice_package)
    values["NOTICES"] = "\n".join(items)
    for page_file in ("index.html", "style.css", "boot.js", "licenses.html"):
        with open(os.path.join(a.page, page_file), encoding="utf-8") as f:
            text = fill(f.read(), values)
        with open(os.path.join(out, page_file), "w", encoding="utf-8") as f:
            f.write(text)
    # The sound output belongs to the program, not to the page's look: a page folder of one's
    # own may leave it out.
    worklet = os.path.join(a.page, SOUND_WORKLET)
    if not os.path.isfile(worklet):
        worklet = os.path.join(DEFAULT_PAGE, SOUND_WORKLET)
    shutil.copyfile(worklet, os.path.join(out, SOUND_WORKLET))

    # What the page loads before the program draws its first frame.
    first = {"index.html", "style.css", "boot.js", program + ".js", program + ".wasm"}
    first |= {name + ext for name, _ in packages for ext in (".data", ".data.js")}
    # What the worker keeps at once: the page, what it names for the browser to show it (the
    # web app manifest and the small icons), and the sound output, loaded at the first tap. The
    # rest (the licences, the large icons) is fetched and kept only once something asks for it.
    core = first | {"manifest.webmanifest", "icon-48.png", "icon-192.png", SOUND_WORKLET}

    # Each file's SHA-256, as the worker checks the bytes it stores ("./" is the page itself).
    digest = hashlib.sha256()
    integrity = {}
    for name in site_files(out):
        with open(os.path.join(out, name), "rb") as f:
            sha = hashlib.sha256(f.read()).digest()
        digest.update(name.encode() + b"\0" + sha)
        integrity[name] = "sha256-" + base64.b64encode(sha).decode()
    integrity["./"] = integrity["index.html"]
    with open(os.path.join(a.page, "sw.js"), encoding="utf-8") as f:
        worker = fill(f.read(), {"VERSION": digest.hexdigest()[:16],
                                 "FILES": json.dumps(integrity, indent=1, sort_keys=True),
                                 "CORE": json.dumps(sorted(core | {"./"}), indent=1)})
    with open(os.path.join(out, "sw.js"), "w", encoding="utf-8") as f:
        f.write(worker)

    totals = {"total": [0, 0], "before the first frame": [0, 0]}
    print("%-28s %10s %10s" % ("file", "bytes", "gzipped"))
    for name in site_files(out):
        with open(os.path.join(out, name), "rb") as f:
            raw = f.read()
        packed = len(gzip.compress(raw, 9))
        for key in totals:
            if key == "total" or name in first:
                totals[key][0] += len(raw)
                totals[key][1] += packed
        print("%-28s %10d %10d" % (name, len(raw), packed))
    for key, (raw, packed) in totals.items():
        print("%-28s %10d %10d" % (key, raw, packed))


if __name__ == "__main__":
    try:
        main()
    except (SiteError, OSError, json.JSONDecodeError) as e:
        print("site: %s" % e, file=sys.stderr)
        sys.exit(1)
