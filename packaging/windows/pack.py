#!/usr/bin/env python3
"""The Windows packages' pieces that scripts/windows/package.sh asks for:

  licenses  gathers the third-party notices into the staged licenses/ folder and writes its
            README.txt, which the installer's licence page shows too;
  nsis      writes the installer's file list: what it installs, and what its uninstaller removes;
  zip       zips the staged folder reproducibly.
"""
import argparse
import hashlib
import os
import re
import shutil
import subprocess
import sys
import time
import zipfile

# What each notice covers in the program, where that is not "linked into numbrook.exe", and the
# licence of files whose Debian copyright is free-form.
ROLES = {
    "gcc-mingw-w64": ("the C++ and GCC runtimes (libstdc++, libgcc), linked into numbrook.exe",
                      "GPL-3+ with the GCC Runtime Library Exception"),
    "mingw-w64": ("the Windows C runtime start-up and winpthreads, linked into numbrook.exe", None),
    "fonts-dosis": ("the game's font, font\\cozy.ttf", None),
    "fonts-dejavu": ("DejaVu Sans Mono, the debug console's font, inside numbrook.exe", None),
    "nlohmann-json3": ("JSON reading and writing, compiled into numbrook.exe", None),
    "libstb": ("image resampling, compiled into numbrook.exe", None),
}
COMMON = re.compile(r"/usr/share/common-licenses/([A-Za-z0-9.+-]*[A-Za-z0-9+])")


def source_package(package):
    out = subprocess.run(["dpkg-query", "-W", "-f=${source:Package}", package],
                         check=True, capture_output=True, text=True).stdout.strip()
    return out or package


def files_in(folder):
    return [os.path.join(root, f) for root, _, names in os.walk(folder) for f in names]


def digest(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def dep5_summary(path):
    """Upstream name and the licence of `Files: *` from a machine-readable Debian copyright."""
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            paragraphs = f.read().split("\n\n")
    except FileNotFoundError:
        return None, None
    if not paragraphs or not paragraphs[0].startswith("Format:"):
        return None, None
    name = licence = None
    for p in paragraphs:
        fields = dict(re.findall(r"^([A-Za-z-]+):[ \t]*(.*)$", p, re.M))
        name = name or fields.get("Upstream-Name")
        if fields.get("Files", "").split()[:1] == ["*"]:
            licence = fields.get("License")
    return name, licence


def licenses(args):
    out = args.out
    if os.path.exists(out):
        shutil.rmtree(out)
    os.makedirs(out)
    folders = {}
    # The libraries' own, as their build left them: Debian's copyright and upstream's files, by
    # source package. A library's own install may add a folder of its upstream name with the
    # same texts again; such a copy is left out.
    if args.prefix_licenses:
        names = [n for n in sorted(os.listdir(args.prefix_licenses))
                 if n not in args.skip and os.path.isdir(os.path.join(args.prefix_licenses, n))]
        debian = [n for n in names if os.path.isfile(os.path.join(args.prefix_licenses, n, "copyright"))]
        known = {digest(path) for n in debian for path in files_in(os.path.join(args.prefix_licenses, n))}
        for name in names:
            src = os.path.join(args.prefix_licenses, name)
            if name not in debian and all(digest(p) in known for p in files_in(src)):
                continue
            shutil.copytree(src, os.path.join(out, name))
            folders[name] = os.path.join(out, name)
    # Debian packages of this machine compiled, linked or embedded into the program, by source
    # package, unless the libraries' prefix has that source already.
    for package in args.host_package:
        source = source_package(package)
        if source in folders:
            continue
        copyright = f"/usr/share/doc/{package}/copyright"
        if not os.path.isfile(copyright):
            sys.exit(f"pack.py: {copyright} is missing (is {package} installed?)")
        os.makedirs(os.path.join(out, source))
        shutil.copyfile(copyright, os.path.join(out, source, "copyright"))
        folders[source] = os.path.join(out, source)

    # The notices name Debian's shared licence texts by path; those paths do not exist on Windows.
    common = set()
    for folder in folders.values():
        for root, _, files in os.walk(folder):
            for file in files:
                with open(os.path.join(root, file), encoding="utf-8", errors="replace") as f:
                    common.update(COMMON.findall(f.read()))
    if common:
        os.makedirs(os.path.join(out, "common-licenses"))
        for name in sorted(common):
            src = os.path.join("/usr/share/common-licenses", name)
            if not os.path.isfile(src):
                sys.exit(f"pack.py: a notice names {src}, which this machine does not have")
            shutil.copyfile(src, os.path.join(out, "common-licenses", name))

    rows = []
    for source in sorted(folders, key=str.lower):
        upstream, licence = dep5_summary(os.path.join(folders[source], "copyright"))
        role, fixed = ROLES.get(source, ("linked into numbrook.exe", None))
        rows.append((source, upstream or source, fixed or licence or "see the notice", role))
    lines = [
        f"Third-party software in Numbrook {args.version}",
        "",
        "Numbrook is made by Brackenmoth. It contains, or ships beside the program, the",
        "software and fonts below, made by others. Each one's folder here holds its",
        "copyright notice and licence as Debian distributes it (the file \"copyright\")",
        "with upstream's licence files where its build installed them.",
    ]
    if common:
        lines += ["The licence texts that the notices name as files under",
                  "/usr/share/common-licenses are in the folder common-licenses."]
    lines.append("")
    for source, upstream, licence, role in rows:
        lines += [f"{upstream}", f"    in Numbrook: {role}", f"    licence:     {licence}",
                  f"    notice:      licenses\\{source}\\", ""]
    text = "\r\n".join(lines)
    text.encode("ascii")  # the installer's licence page and old Notepads read it as plain text
    with open(os.path.join(out, "README.txt"), "w", encoding="ascii", newline="") as f:
        f.write(text)


def nsis_string(path):
    return path.replace("$", "$$").replace('"', '$\\"')


def nsis(args):
    """Two macros over the same sorted list: the uninstaller removes exactly what was installed
    and then only the folders left empty, so an install folder chosen by hand (say, one shared
    with other files) never loses anything it did not bring."""
    files, folders = [], set()
    for root, dirs, names in os.walk(args.stage):
        dirs.sort()
        rel = os.path.relpath(root, args.stage)
        if rel != ".":
            folders.add(rel)
        for name in sorted(names):
            files.append(name if rel == "." else os.path.join(rel, name))
    files.sort(key=lambda p: (os.path.dirname(p), p))
    install, current = ["!macro NUMBROOK_INSTALL_FILES"], None
    for path in files:
        folder = os.path.dirname(path)
        if folder != current:
            win = folder.replace("/", "\\")
            install.append(f'  SetOutPath "$INSTDIR{chr(92) + nsis_string(win) if win else ""}"')
            current = folder
        install.append(f'  File "{nsis_string(os.path.join(os.path.abspath(args.stage), path))}"')
    install += ['  SetOutPath "$INSTDIR"', "!macroend", ""]
    remove = ["!macro NUMBROOK_REMOVE_FILES"]
    remove += [f'  Delete "$INSTDIR\\{nsis_string(p.replace("/", chr(92)))}"' for p in files]
    # Deepest first, so each folder is empty by the time its turn comes.
    for folder in sorted(folders, key=lambda f: (-f.count("/"), f)):
        remove.append(f'  RMDir "$INSTDIR\\{nsis_string(folder.replace("/", chr(92)))}"')
    remove += ["!macroend", ""]
    with open(args.out, "w", encoding="utf-8") as f:
        f.write("\n".join(install + remove))


def zip_folder(args):
    """Same files, same bytes: entries sorted, one fixed time, permissions from the file kind
    only, and no extra fields (owner, exact times) from this machine."""
    epoch = max(int(args.epoch), 315532800)  # a zip's dates start in 1980
    stamp = time.gmtime(epoch)[:6]
    entries = []
    for root, dirs, names in os.walk(args.stage):
        rel = os.path.relpath(root, args.stage)
        prefix = args.top if rel == "." else f"{args.top}/{rel}"
        entries.append((prefix + "/", None))
        entries += [(f"{prefix}/{n}", os.path.join(root, n)) for n in names]
    entries.sort()
    tmp = args.out + ".part"
    with zipfile.ZipFile(tmp, "w") as z:
        for name, path in entries:
            info = zipfile.ZipInfo(name, stamp)
            info.create_system = 0  # MS-DOS: Windows' own unzip then sets no Unix modes
            if path is None:
                info.external_attr = 0x10  # folder
                z.writestr(info, b"")
            else:
                info.compress_type = zipfile.ZIP_DEFLATED
                info.external_attr = 0x20  # archive bit, as Windows writes it
                with open(path, "rb") as f:
                    z.writestr(info, f.read(), compresslevel=9)
    os.replace(tmp, args.out)


def main():
    parser = argparse.ArgumentParser()
    sub = parser.add_subparsers(dest="command", required=True)
    p = sub.add_parser("licenses")
    p.add_argument("--out", required=True)
    p.add_argument("--version", required=True)
    p.add_argument("--prefix-licenses")
    p.add_argument("--skip", action="append", default=[])
    p.add_argument("--host-package", action="append", default=[])
    p.set_defaults(run=licenses)
    p = sub.add_parser("nsis")
    p.add_argument("--stage", required=True)
    p.add_argument("--out", required=True)
    p.set_defaults(run=nsis)
    p = sub.add_parser("zip")
    p.add_argument("--stage", required=True)
    p.add_argument("--top", required=True)
    p.add_argument("--epoch", required=True)
    p.add_argument("--out", required=True)
    p.set_defaults(run=zip_folder)
    args = parser.parse_args()
    args.run(args)


if __name__ == "__main__":
    main()
