"""The third-party notices a package of the game or the engine carries, gathered by Debian source
package: the folders that the libraries' build left (a source package's copyright and upstream's
licence files), then the copyright files of Debian packages of this machine, and the shared licence
texts they name under /usr/share/common-licenses, which exist on no other machine. Used by
scripts/web/site.py (installed beside it with the engine) and packaging/windows/pack.py.
"""

import hashlib
import os
import re
import subprocess

COMMON = re.compile(r"/usr/share/common-licenses/([A-Za-z0-9.+-]*[A-Za-z0-9+])")


class NoticeError(Exception):
    pass


def digest(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def files_below(folder):
    """The files below the folder, relative to it, sorted."""
    return sorted(os.path.relpath(os.path.join(d, n), folder)
                  for d, _, names in os.walk(folder) for n in names)


def dep5_summary(path):
    """The upstream name and the licence of "Files: *" in a machine-readable Debian copyright;
    None for what it does not say, or when there is no such file."""
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            paragraphs = f.read().split("\n\n")
    except FileNotFoundError:
        return None, None
    if not paragraphs[0].startswith("Format:"):
        return None, None
    name = licence = None
    for p in paragraphs:
        fields = dict(re.findall(r"^([A-Za-z-]+):[ \t]*(.*)$", p, re.M))
        name = name or fields.get("Upstream-Name")
        if fields.get("Files", "").split()[:1] == ["*"]:
            licence = fields.get("License")
    return name, licence


def source_package(package):
    proc = subprocess.run(["dpkg-query", "-W", "-f=${source:Package}", package],
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    if proc.returncode != 0:
        raise NoticeError("%s is not installed: its notice is wanted (%s)" % (package, proc.stderr.strip()))
    return proc.stdout.strip() or package


def gather(notices=None, packages=(), skip=()):
    """{source package: (folder, [files relative to it], the Debian package or None)}.

    First the folders below `notices` but those named in `skip`; a library's own install may
    repeat under its upstream name what Debian's folder has, and such a copy is left out. Then
    the copyright of each Debian package, unless its source package has a folder already.
    """
    sources = {}
    if notices:
        names = [n for n in sorted(os.listdir(notices))
                 if n not in skip and os.path.isdir(os.path.join(notices, n))]
        debian = [n for n in names if os.path.isfile(os.path.join(notices, n, "copyright"))]
        known = {digest(os.path.join(notices, n, f)) for n in debian
                 for f in files_below(os.path.join(notices, n))}
        for name in names:
            folder = os.path.join(notices, name)
            files = files_below(folder)
            if name not in debian and all(digest(os.path.join(folder, f)) in known for f in files):
                continue
            sources[name] = (folder, files, None)
    for package in packages:
        folder = "/usr/share/doc/%s" % package
        if not os.path.isfile(os.path.join(folder, "copyright")):
            raise NoticeError("%s/copyright is missing (is %s installed?)" % (folder, package))
        source = source_package(package)
        if source not in sources:
            sources[source] = (folder, ["copyright"], package)
    return sources


def common_licenses(paths):
    """[(name, path)] of the shared licence texts that the files name, sorted."""
    names = set()
    for path in paths:
        with open(path, encoding="utf-8", errors="replace") as f:
            names.update(COMMON.findall(f.read()))
    texts = []
    for name in sorted(names):
        path = os.path.join("/usr/share/common-licenses", name)
        if not os.path.isfile(path):
            raise NoticeError("a notice names %s, which this machine does not have" % path)
        texts.append((name, path))
    return texts
