#!/usr/bin/env python3
"""Finds one-sample steps in recordings made by scripts/record-mix.sh.

A sample departs from the wave's course by its distance from the straight line through the two
samples before it (the larger of the two sides). The mixer changes what plays only between its
1024-frame blocks, and the limiter delays the mix by 64 frames, so a click the mixer makes falls
64 frames into a block of the recording; sounds' own sharp edges fall anywhere. Every such edge
departing by more than THRESHOLD is listed (seconds, frame, the three samples, the last step of
the run played before it). Then, per run, each switch (new game, pause, resume) with the largest
edge departure within SWITCH_SECONDS after it was played, beside the largest departure there
anywhere else, and the largest edge departure away from the switches.

The default threshold, 0.1, is above the game's button sound's own departures (0.07).

With --compare A.raw B.raw it instead lines two recordings up on their first sound and says where
they first differ: two quiet runs (QUIET=1), one from each build, must agree up to the close.

Usage: scripts/mix-steps.py [--threshold 0.1] RUN.raw...   (RUN.marks is read beside each)
       scripts/mix-steps.py --compare A.raw B.raw
"""
import argparse
import array
import os
import sys

RATE = 44100
BLOCK = 1024
SWITCHES = ("new-game", "pause", "resume")
SWITCH_SECONDS = 1.2
EDGE = 64  # the limiter's delay


def read_marks(raw):
    path = os.path.splitext(raw)[0] + ".marks"
    marks = []
    if os.path.exists(path):
        with open(path) as f:
            for line in f:
                name, frame = line.split()
                marks.append((name, int(frame)))
    return marks


def departures(samples):
    """The departure from the wave's course at each frame: the larger of the two sides."""
    left, right = samples[0::2], samples[1::2]
    out = array.array("f", bytes(4 * len(left)))
    for side in (left, right):
        for n in range(2, len(side)):
            d = abs(side[n] - 2 * side[n - 1] + side[n - 2])
            if d > out[n]:
                out[n] = d
    return out


def read(raw):
    samples = array.array("f")
    with open(raw, "rb") as f:
        samples.frombytes(f.read())
    if sys.byteorder != "little":
        samples.byteswap()
    return samples


def compare(a_path, b_path):
    a, b = read(a_path), read(b_path)
    starts = []
    for s in (a, b):
        first = next((i for i, v in enumerate(s) if v != 0), len(s))
        starts.append(first - first % 2)
    n = min(len(a) - starts[0], len(b) - starts[1])
    differ = next((i for i in range(n) if a[starts[0] + i] != b[starts[1] + i]), None)
    print(f"sound from {starts[0] // 2 / RATE:.3f} s and {starts[1] // 2 / RATE:.3f} s; "
          f"{n // 2 / RATE:.2f} s side by side; "
          + ("identical" if differ is None else f"first difference {differ // 2 / RATE:.3f} s in"))


def analyse(raw, threshold):
    """Prints the run's steps; gives (switch name, its largest edge departure) for each switch."""
    samples = read(raw)
    marks = read_marks(raw)
    dep = departures(samples)
    print(f"{raw}: {len(dep)} frames, {len(dep) / RATE:.1f} s")

    def step_before(frame):
        last = None
        for name, at in marks:
            if at <= frame:
                last = (name, at)
        return f"{last[0]} +{(frame - last[1]) * 1000 / RATE:.0f} ms" if last else "-"

    edges = range(EDGE, len(dep), BLOCK)
    for n in edges:
        if dep[n] > threshold:
            left = abs(samples[2 * n] - 2 * samples[2 * n - 2] + samples[2 * n - 4])
            side = 0 if left >= dep[n] - 1e-6 else 1
            s = [samples[2 * (n - k) + side] for k in (2, 1, 0)]
            print(f"  step {dep[n]:.3f} at {n / RATE:7.3f} s, frame {n}, {'LR'[side]}: "
                  f"{s[0]:.3f} {s[1]:.3f} {s[2]:.3f}; after {step_before(n)}")

    found, windows = [], []
    for name, at in marks:
        if name not in SWITCHES:
            continue
        end = min(len(dep), at + int(SWITCH_SECONDS * RATE))
        windows.append((at, end))
        edge = max((dep[n] for n in range(at + (EDGE - at) % BLOCK, end, BLOCK)), default=0)
        rest = max((dep[n] for n in range(at, end) if n % BLOCK not in (EDGE, EDGE + 1)), default=0)
        found.append((name, edge))
        print(f"  switch {name:8} at {at / RATE:7.3f} s: largest edge departure {edge:.3f}"
              f"{' STEP' if edge > threshold else ''} (elsewhere {rest:.3f})")
    away = [dep[n] for n in edges if not any(a <= n < b for a, b in windows)]
    print(f"  largest edge departure away from the switches: {max(away, default=0):.3f}")
    return found


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--threshold", type=float, default=0.1)
    parser.add_argument("--compare", action="store_true")
    parser.add_argument("raw", nargs="+")
    args = parser.parse_args()
    if args.compare:
        if len(args.raw) != 2:
            parser.error("--compare takes two recordings")
        compare(*args.raw)
        return
    switches = []
    for raw in args.raw:
        switches += analyse(raw, args.threshold)
    stepped = [d for _, d in switches if d > args.threshold]
    print(f"{len(stepped)} of {len(switches)} switches step; largest departure at a switch: "
          f"{max((d for _, d in switches), default=0):.3f}")


if __name__ == "__main__":
    main()
