#!/usr/bin/env python3
"""Builds the game's data tree (images at three scales, sounds, music, font, manifest).

Usage: generate.py --source <repo>/content --out <build>/bin --work <scratch dir> [--jobs N]

Every step is skipped when its output is newer than its inputs, so a rebuild after a small
change only redoes what that change touches.
"""

import argparse
import concurrent.futures
import json
import os
import shutil
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import art  # noqa: E402
import audio  # noqa: E402

SCALES = ("1", "1.17", "2")
# Size of a free-sized image at each scale, as a share of its scale-2 size.
SCALE_FACTOR = {"1": 0.5, "1.17": 0.585, "2": 1.0}
MAX_TEXTURE = 4096
FONT_SOURCES = "font/font.json"


class ContentError(Exception):
    pass


def write_if_changed(path, text):
    """Writes text to path unless the file already holds it; returns True when written."""
    data = text.encode("utf-8")
    try:
        with open(path, "rb") as f:
            if f.read() == data:
                return False
    except FileNotFoundError:
        pass
    os.makedirs(os.path.dirname(path), exist_ok=True)
    tmp = path + ".tmp"
    with open(tmp, "wb") as f:
        f.write(data)
    os.replace(tmp, path)
    return True


def is_fresh(output, inputs):
    try:
        out_time = os.path.getmtime(output)
    except FileNotFoundError:
        return False
    return all(os.path.getmtime(i) <= out_time for i in inputs)


def run(argv):
    proc = subprocess.run(argv, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    if proc.returncode != 0:
        raise ContentError("%s failed (%d): %s" % (" ".join(argv), proc.returncode,
                                                   proc.stderr.strip()))
    return proc.stdout


# ---------------------------------------------------------------- images

def image_sizes(entry):
    """Returns {scale: (image width, image height, frame width, frame height)}."""
    sizes = {}
    if "frame" in entry:
        frames = entry["frames"]
        cols = entry["columns"]
        rows = (frames + cols - 1) // cols
        for s in SCALES:
            fw, fh = entry["frame"][s]
            sizes[s] = (fw * cols, fh * rows, fw, fh)
    else:
        w2, h2 = entry["size"]
        for s in SCALES:
            w = max(1, int(w2 * SCALE_FACTOR[s] + 0.5))
            h = max(1, int(h2 * SCALE_FACTOR[s] + 0.5))
            sizes[s] = (w, h, w, h)
    for s, (w, h, _, _) in sizes.items():
        if w > MAX_TEXTURE or h > MAX_TEXTURE:
            raise ContentError("%s is %dx%d at scale %s, over the texture limit"
                               % (entry["file"], w, h, s))
    return sizes


def image_svg(entry, source_dir):
    """Returns the SVG text of an image at its scale-2 size."""
    w2, h2 = image_sizes(entry)["2"][:2]
    src = entry["source"]
    if src.startswith("gen:"):
        name = src[4:]
        fw, fh = image_sizes(entry)["2"][2:]
        body = art.draw(name, fw, fh, entry.get("frames", 1), entry.get("columns", 1))
        return art.document(w2, h2, body)
    path = os.path.join(source_dir, "graphics", src)
    with open(path, encoding="utf-8") as f:
        text = f.read()
    expected = 'viewBox="0 0 %d %d"' % (w2, h2)
    if expected not in text or 'preserveAspectRatio="none"' not in text:
        raise ContentError('%s needs %s and preserveAspectRatio="none"' % (path, expected))
    return text


def image_jobs(source_dir, out_dir, work_dir):
    with open(os.path.join(source_dir, "graphics", "images.json"), encoding="utf-8") as f:
        table = json.load(f)["images"]
    jobs = []
    outputs = []
    generator_inputs = [os.path.join(HERE, "art.py")]
    for entry in table:
        svg_path = os.path.join(work_dir, "svg", entry["file"][:-4] + ".svg")
        write_if_changed(svg_path, image_svg(entry, source_dir))
        for s, (w, h, _, _) in image_sizes(entry).items():
            png = os.path.join(out_dir, "graphics", s, entry["file"])
            outputs.append(png)
            inputs = [svg_path] + (generator_inputs if entry["source"].startswith("gen:") else [])
            if not is_fresh(png, inputs):
                jobs.append((svg_path, png, w, h))
    return jobs, outputs


def render_png(job):
    svg_path, png, w, h = job
    os.makedirs(os.path.dirname(png), exist_ok=True)
    tmp = png + ".tmp.png"
    run(["rsvg-convert", "--format", "png", "--width", str(w), "--height", str(h),
         "--output", tmp, svg_path])
    os.replace(tmp, png)
    return png


# ---------------------------------------------------------------- font

def font_files(source_dir, out_dir):
    with open(os.path.join(source_dir, FONT_SOURCES), encoding="utf-8") as f:
        font = json.load(f)
    copies = [(font["file"], os.path.join(out_dir, "font", "cozy.ttf")),
              (font["licence"], os.path.join(out_dir, "font", "cozy.ttf.LICENSE"))]
    for src, dst in copies:
        if not os.path.isfile(src):
            raise ContentError("%s is missing; install the Debian package %s"
                               % (src, font["package"]))
        if not is_fresh(dst, [src, os.path.join(source_dir, FONT_SOURCES)]):
            os.makedirs(os.path.dirname(dst), exist_ok=True)
            shutil.copyfile(src, dst + ".tmp")
            os.replace(dst + ".tmp", dst)
    return [dst for _, dst in copies]


# ---------------------------------------------------------------- manifest

def asset_type(rel_path):
    if rel_path.endswith(".png"):
        return "IMAGE"
    if rel_path.endswith(".ttf"):
        return "FONT"
    if rel_path in ("audio/title.ogg", "audio/theme.ogg"):
        return "MUSIC"
    if rel_path.endswith((".ogg", ".wav")):
        return "SOUND"
    return "TEXT"


def write_manifest(out_dir, files):
    records = []
    for path in sorted(os.path.relpath(p, out_dir).replace(os.sep, "/") for p in files):
        records.append({"id": path, "path": path, "type": asset_type(path)})
    text = "[\n" + ",\n".join("  " + json.dumps(r) for r in records) + "\n]\n"
    write_if_changed(os.path.join(out_dir, "manifest"), text)
    return len(records)


# ---------------------------------------------------------------- stale files

def prune(out_dir, keep):
    """Removes files left in the content folders by an earlier run that no longer makes them,
    so that the tree and the manifest always agree."""
    keep = set(os.path.abspath(p) for p in keep)
    folders = [os.path.join(out_dir, "graphics", s) for s in SCALES]
    folders += [os.path.join(out_dir, "audio"), os.path.join(out_dir, "font")]
    removed = 0
    for folder in folders:
        if not os.path.isdir(folder):
            continue
        for name in os.listdir(folder):
            path = os.path.join(folder, name)
            if os.path.isfile(path) and path not in keep:
                os.remove(path)
                removed += 1
    return removed


# ---------------------------------------------------------------- main

def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--source", required=True, help="the content/ folder")
    parser.add_argument("--out", required=True, help="the game's data root")
    parser.add_argument("--work", required=True, help="scratch folder for generated sources")
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 4)
    args = parser.parse_args()

    started = time.monotonic()
    source_dir = os.path.abspath(args.source)
    out_dir = os.path.abspath(args.out)
    work_dir = os.path.abspath(args.work)
    os.makedirs(work_dir, exist_ok=True)

    try:
        png_jobs, png_outputs = image_jobs(source_dir, out_dir, work_dir)
        sound_jobs, sound_outputs = audio.plan(source_dir, out_dir, work_dir)
        font_outputs = font_files(source_dir, out_dir)

        # Music is mixed in Python, so it gets processes of its own; everything else runs
        # external tools from threads.
        music = [j for j in sound_jobs if audio.is_music(j)]
        tasks = [(audio.build, j) for j in sound_jobs if not audio.is_music(j)]
        tasks += [(render_png, j) for j in png_jobs]
        with concurrent.futures.ProcessPoolExecutor(max_workers=max(1, len(music))) as procs, \
                concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
            futures = [procs.submit(audio.build, j) for j in music]
            futures += [pool.submit(fn, job) for fn, job in tasks]
            for fut in concurrent.futures.as_completed(futures):
                fut.result()

        made = png_outputs + sound_outputs + font_outputs
        prune(out_dir, made)
        count = write_manifest(out_dir, made)
    except ContentError as e:
        print("content: error: %s" % e, file=sys.stderr)
        return 1
    except audio.AudioError as e:
        print("content: error: %s" % e, file=sys.stderr)
        return 1

    print("content: %d files in %s (%d images and %d sounds made) in %.1f s"
          % (count, out_dir, len(png_jobs), len(sound_jobs), time.monotonic() - started))
    return 0


if __name__ == "__main__":
    sys.exit(main())
