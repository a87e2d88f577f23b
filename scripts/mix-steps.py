#!/usr/bin/env python3
"""Finds one-sample steps and repeated blocks in recordings made by scripts/record-mix.sh or by
the browser tests (tests/web/sound.test.mjs).

A sample departs from the wave's course by its distance from the straight line through the two
samples before it (the larger of the two sides). Every frame is looked at: a click the mixer
makes falls where it changes what plays, and an output that plays a block again, or a silence,
for want of the next one splices it in at whatever frame the stall came. A step is a departure
over THRESHOLD that also stands out from the wave round it (STANDS_OUT times the largest
departure of its neighbours): a noisy sound departs by as much everywhere. Every step is listed
(seconds, frame, the three samples, the last step of the run played before it). Then, per run,
each switch (new game, pause, resume) with the largest step-like departure within
SWITCH_SECONDS after it was played, and the largest away from the switches.

A repeated block is a stretch of sound, 128 frames or a power of two longer (the sizes audio
outputs work in), equal sample for sample to the stretch just before it: what an output plays
when its next block is late and it repeats the last. Silence repeating itself does not count,
nor a sound that starts out of silence and ends in it, played again a power of two frames later. A
silence inside sound is DROPOUT frames of exact zeros or more with loud samples on both sides:
what an output plays for want of a block, where a sound's own end or start is quiet. Neither
comes from a sound's own content, where a noisy or plucked sound's sharp samples can step.

The default threshold, 0.1, is above the game's button sound's own departures (0.07).

RUN.marks (beside RUN.raw) names the run's steps, one "NAME FRAME" a line. An "underrun FRAME
FRAMES" line marks a silence the output played for want of blocks: it is listed as that, and
departures at its two ends are not counted as steps.

With --check the status is 1 when any repeated block or silence inside sound is found that no
underrun line accounts for. With --compare A.raw B.raw
it instead lines two recordings up on their first sound and says where they first differ: two
quiet runs (QUIET=1), one from each build, must agree up to the close.

Usage: scripts/mix-steps.py [--threshold 0.1] [--check] RUN.raw...
       scripts/mix-steps.py --compare A.raw B.raw
"""
import argparse
import array
import operator
import os
import sys

RATE = 44100
SWITCHES = ("new-game", "pause", "resume")
SWITCH_SECONDS = 1.2
# The lengths of block looked for repeating: 128 frames (a browser's render quantum) to 16384.
REPEAT_LENGTHS = tuple(128 << i for i in range(8))
# How far from an underrun's ends a departure is put down to it.
UNDERRUN_EDGE = 2
# A silence inside sound: this many frames of exact zeros or more, between samples over LOUD.
DROPOUT = 64
LOUD = 0.02
# A step stands out from the wave round it: its departure is this many times the largest of the
# NEIGHBOURS frames on each side (those within 2 of it, which a step moves too, left out). A noisy
# sound's own sharp samples do not, however large.
STANDS_OUT = 2
NEIGHBOURS = 32


def read_marks(raw):
    """The named steps [(name, frame)] and the underruns [(frame, frames)] beside a recording."""
    path = os.path.splitext(raw)[0] + ".marks"
    marks, underruns = [], []
    if os.path.exists(path):
        with open(path) as f:
            for line in f:
                words = line.split()
                if words and words[0] == "underrun":
                    underruns.append((int(words[1]), int(words[2])))
                elif words:
                    marks.append((words[0], int(words[1])))
    return marks, underruns


def dropouts(samples):
    """The silences inside sound [(frame, frames)]: DROPOUT frames or more of exact zeros, with
    the sound loud on both sides (a sound that ends, or one that starts, is quiet at its edge)."""
    frames = array.array("q")
    frames.frombytes(samples.tobytes())
    zero = bytes(map(operator.not_, frames))
    found = []
    at = zero.find(b"\1" * DROPOUT)
    while at >= 0:
        end = zero.find(b"\0", at)
        end = len(zero) if end < 0 else end
        loud = lambda n: max(abs(samples[2 * n]), abs(samples[2 * n + 1])) > LOUD
        if at > 0 and end < len(zero) and loud(at - 1) and loud(end):
            found.append((at, end - at))
        at = zero.find(b"\1" * DROPOUT, end)
    return found


def repeats(samples):
    """The repeated blocks [(frame, frames)]: each stretch from `frame` on equal to the `frames`
    before it, and not silent."""
    frames = array.array("q")
    frames.frombytes(samples.tobytes())  # a stereo frame as one 64-bit value
    count = len(frames)
    found = []
    for length in REPEAT_LENGTHS:
        n = length
        # A repeat of `length` frames holds one of every 64th frame at least: those are looked
        # at first, and only where one matches is the stretch measured.
        while n < count:
            if frames[n] == 0 or frames[n] != frames[n - length]:
                n += 64
                continue
            start, end = n, n + 1
            while start > length and frames[start - 1] == frames[start - 1 - length]:
                start -= 1
            while end < count and frames[end] == frames[end - length]:
                end += 1
            sounding = any(frames[k] != 0 for k in range(start, end))
            # A stretch that starts and ends in silence holds a whole sound started again on the
            # mixer's block grid (two taps of one button); an output's repeat splices sound into
            # sound.
            framed = frames[start] == 0 and frames[end - 1] == 0
            if end - start >= length and sounding and not framed:
                if not any(a <= start < a + f for a, f in found):
                    found.append((start, end - start))
            n = end + 64
    return sorted(found)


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
    """Prints the run's steps and repeats. Gives ((switch name, its largest departure) for each
    switch, the frames of the steps not put down to underruns, the repeats)."""
    samples = read(raw)
    marks, underruns = read_marks(raw)
    dep = departures(samples)
    print(f"{raw}: {len(dep)} frames, {len(dep) / RATE:.1f} s")

    def step_before(frame):
        last = None
        for name, at in marks:
            if at <= frame:
                last = (name, at)
        return f"{last[0]} +{(frame - last[1]) * 1000 / RATE:.0f} ms" if last else "-"

    # The frames at an underrun's two ends.
    at_underrun = bytearray(len(dep))
    for at, n in underruns:
        for edge in (at, at + n):
            for k in range(max(0, edge - UNDERRUN_EDGE), min(len(dep), edge + UNDERRUN_EDGE + 1)):
                at_underrun[k] = 1

    def underrun_at(frame):
        return at_underrun[frame] == 1

    def stands_out(n):
        lo, hi = max(0, n - NEIGHBOURS), min(len(dep), n + NEIGHBOURS + 1)
        near = max(max(dep[lo:max(lo, n - 2)], default=0), max(dep[min(hi, n + 3):hi], default=0))
        return dep[n] > STANDS_OUT * near

    steps = []
    explained = 0
    for n in range(2, len(dep)):
        if dep[n] <= threshold or not stands_out(n):
            continue
        if underrun_at(n):
            explained += 1
            continue
        steps.append(n)
        left = abs(samples[2 * n] - 2 * samples[2 * n - 2] + samples[2 * n - 4])
        side = 0 if left >= dep[n] - 1e-6 else 1
        s = [samples[2 * (n - k) + side] for k in (2, 1, 0)]
        print(f"  step {dep[n]:.3f} at {n / RATE:7.3f} s, frame {n}, {'LR'[side]}: "
              f"{s[0]:.3f} {s[1]:.3f} {s[2]:.3f}; after {step_before(n)}")
    if underruns:
        print(f"  {len(underruns)} underruns, {sum(n for _, n in underruns) / RATE * 1000:.0f} ms of "
              f"silence; {explained} departures over {threshold} at their ends")

    again = repeats(samples)
    for at, n in again:
        print(f"  repeat of {n} frames at {at / RATE:7.3f} s, frame {at}; after {step_before(at)}")
    gaps = [(at, n) for at, n in dropouts(samples) if not underrun_at(at)]
    for at, n in gaps:
        print(f"  silence of {n} frames inside sound at {at / RATE:7.3f} s, frame {at}; "
              f"after {step_before(at)}")

    found, windows = [], []
    for name, at in marks:
        if name not in SWITCHES:
            continue
        end = min(len(dep), at + int(SWITCH_SECONDS * RATE))
        windows.append((at, end))
        largest = max((dep[n] for n in range(at, end)
                       if dep[n] > 0.01 and not at_underrun[n] and stands_out(n)), default=0)
        found.append((name, largest))
        print(f"  switch {name:8} at {at / RATE:7.3f} s: largest step {largest:.3f}"
              f"{' STEP' if largest > threshold else ''}")
    elsewhere = bytearray(at_underrun)
    for a, b in windows:
        elsewhere[a:b] = b"\1" * (b - a)
    away = max((d for n, (d, x) in enumerate(zip(dep, elsewhere))
                if d > 0.01 and not x and stands_out(n)), default=0)
    print(f"  largest step away from the switches: {away:.3f}")
    return found, steps, again + gaps


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--threshold", type=float, default=0.1)
    parser.add_argument("--compare", action="store_true")
    parser.add_argument("--check", action="store_true")
    parser.add_argument("raw", nargs="+")
    args = parser.parse_args()
    if args.compare:
        if len(args.raw) != 2:
            parser.error("--compare takes two recordings")
        compare(*args.raw)
        return 0
    switches, steps, faults = [], 0, 0
    for raw in args.raw:
        found, run_steps, run_faults = analyse(raw, args.threshold)
        switches += found
        steps += len(run_steps)
        faults += len(run_faults)
    stepped = [d for _, d in switches if d > args.threshold]
    print(f"{len(stepped)} of {len(switches)} switches step; largest step at a switch: "
          f"{max((d for _, d in switches), default=0):.3f}; {steps} steps; {faults} repeated "
          f"blocks and silences inside sound")
    return 1 if args.check and faults else 0


if __name__ == "__main__":
    sys.exit(main())
