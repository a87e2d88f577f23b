#!/usr/bin/env python3
"""Packs square PNG images into one Windows .ico, smallest first, each image kept as PNG (valid
since Windows Vista). Writes only when the result differs, so that the program is not linked
again for nothing.

Usage: pack-ico.py OUT.ico IMAGE.png...
"""

import struct
import sys


def png_size(data, path):
    if data[:8] != b"\x89PNG\r\n\x1a\n" or data[12:16] != b"IHDR":
        raise SystemExit("%s: not a PNG file" % path)
    width, height = struct.unpack(">II", data[16:24])
    if width != height or not 1 <= width <= 256:
        raise SystemExit("%s: an icon image is square, 1 to 256 pixels (%dx%d)" % (path, width, height))
    return width


def main():
    if len(sys.argv) < 3:
        raise SystemExit(__doc__)
    out, paths = sys.argv[1], sys.argv[2:]
    images = []
    for path in paths:
        with open(path, "rb") as f:
            data = f.read()
        images.append((png_size(data, path), data))
    images.sort(key=lambda image: image[0])
    header = struct.pack("<HHH", 0, 1, len(images))
    offset = len(header) + 16 * len(images)
    entries, bodies = b"", b""
    for size, data in images:
        # 256 is written as 0 in the entry's byte.
        entries += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(data), offset)
        bodies += data
        offset += len(data)
    ico = header + entries + bodies
    try:
        with open(out, "rb") as f:
            if f.read() == ico:
                return 0
    except OSError:
        pass
    with open(out, "wb") as f:
        f.write(ico)
    return 0


if __name__ == "__main__":
    sys.exit(main())
