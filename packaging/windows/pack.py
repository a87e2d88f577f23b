#!/usr/bin/env python3
"""The Windows packages' pieces that scripts/windows/package.sh asks for:

  licenses  gathers the third-party notices into the staged licenses/ folder and writes its
            README.txt, which the installer's licence page shows too;
  nsis      writes the installer's file list: what it installs, and what its uninstaller removes;
  zip       zips the staged folder reproducibly.
"""
import argparse
import os
import shutil
import sys
import time
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, os.pardir, "scripts", "lib"))
import notices  # noqa: E402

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


def licenses(args):
    out = args.out
    if os.path.exists(out):
        shutil.rmtree(out)
    os.makedirs(out)
    # The libraries' own, as their build left them, then the Debian packages of this machine
    # compiled, linked or embedded into the program, by source package.
    try:
        sources = notices.gather(args.prefix_licenses, args.host_package, skip=args.skip)
        common = notices.common_licenses(
            os.path.join(where, f) for where, files, _ in sources.values() for f in files)
    except notices.NoticeError as e:
        sys.exit(f"pack.py: {e}")
    folders = {}
    for source, (where, files, _) in sources.items():
        folders[source] = os.path.join(out, source)
        for f in files:
            os.makedirs(os.path.dirname(os.path.join(folders[source], f)), exist_ok=True)
            shutil.copyfile(os.path.join(where, f), os.path.join(folders[source], f))
    # The notices name Debian's shared licence texts by path; those paths do not exist on Windows.
    if common:
        os.makedirs(os.path.join(out, "common-licenses"))
        for name, path in common:
            shutil.copyfile(path, os.path.join(out, "common-licenses", name))

    rows = []
    for source in sorted(folders, key=str.lower):
        upstream, licence = notices.dep5_summary(os.path.join(folders[source], "copyright"))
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
