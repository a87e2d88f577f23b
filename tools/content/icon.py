#!/usr/bin/env python3
"""Makes the game's desktop icon from its splash art: the cat and the bear over a domino, without
the title, on a rounded square. Writes <out>/numbrook.svg and <out>/<size>/numbrook.png.

Usage: icon.py --splash <content>/graphics/splash.svg --out <dir> --rsvg <rsvg-convert> SIZE...
"""

import argparse
import os
import subprocess
import sys
import xml.etree.ElementTree as ET

SVG = "http://www.w3.org/2000/svg"
# The first palette's background and light colour, as the title shows the splash.
BACKGROUND = "#371536"
ART = "#ffd4fa"
# The art's bounds in the splash (ears to the domino's foot), placed in the middle of the icon.
ART_CENTRE = (505, 399)
ART_SCALE = 1.3


def icon_svg(splash_path):
    ET.register_namespace("", SVG)
    splash = ET.parse(splash_path).getroot()
    icon = ET.Element("{%s}svg" % SVG, {"width": "512", "height": "512",
                                         "viewBox": splash.get("viewBox", "0 0 1000 1000")})
    ET.SubElement(icon, "{%s}rect" % SVG, {"width": "1000", "height": "1000", "rx": "180",
                                           "fill": BACKGROUND})
    art = ET.SubElement(icon, "{%s}g" % SVG, {
        "transform": "translate(500 500) scale(%g) translate(%d %d)"
                     % (ART_SCALE, -ART_CENTRE[0], -ART_CENTRE[1])})
    # The title is the only text drawn outside the mask; at icon sizes it cannot be read. The
    # splash is white for the game to tint; the mask's own white stays as it is.
    for child in splash:
        if child.tag == "{%s}text" % SVG:
            continue
        if child.tag != "{%s}defs" % SVG:
            for element in child.iter():
                for paint in ("fill", "stroke"):
                    if element.get(paint, "").lower() == "#ffffff":
                        element.set(paint, ART)
        art.append(child)
    return ET.tostring(icon, encoding="unicode") + "\n"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--splash", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--rsvg", required=True)
    parser.add_argument("sizes", nargs="+", type=int)
    args = parser.parse_args()

    os.makedirs(args.out, exist_ok=True)
    svg = os.path.join(args.out, "numbrook.svg")
    with open(svg, "w", encoding="utf-8") as f:
        f.write(icon_svg(args.splash))
    for size in args.sizes:
        folder = os.path.join(args.out, str(size))
        os.makedirs(folder, exist_ok=True)
        subprocess.run([args.rsvg, "--width=%d" % size, "--height=%d" % size,
                        "--output=" + os.path.join(folder, "numbrook.png"), svg], check=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
