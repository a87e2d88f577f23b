#!/usr/bin/env python3
"""The step finder (mix-steps.py) on made-up recordings: a clean tone passes, and each fault an
output makes is found wherever in a block it falls: a step, a block played again (with a splice
that steps and with one too smooth to step), a short silence (loud enough to step or not), but
not a noisy sound's own sharp samples; a silence the recording's marks put down to an underrun
is listed as that instead."""

import array
import contextlib
import importlib.util
import io
import math
import os
import random
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
spec = importlib.util.spec_from_file_location("mix_steps", os.path.join(HERE, "mix-steps.py"))
mix_steps = importlib.util.module_from_spec(spec)
spec.loader.exec_module(mix_steps)

RATE = mix_steps.RATE
FRAMES = RATE  # a second


# A tone of whole cycles in 1024 frames, and one of no whole number in any block's length.
WHOLE_HZ = 10 * RATE / 1024
HZ = 440


def tone(hz=HZ, frames=FRAMES):
    """Stereo frames of a tone whose loudness drifts slowly: never the same twice."""
    out = []
    for n in range(frames):
        level = 0.4 + 0.1 * math.sin(2 * math.pi * 0.7 * n / RATE)
        v = level * math.sin(2 * math.pi * hz * n / RATE)
        out.append((v, 0.8 * v))
    return out


def noise(frames):
    """A noise as loud as the tone, fixed from run to run."""
    rng = random.Random(7)
    return [(v, 0.8 * v) for v in (rng.uniform(-0.4, 0.4) for _ in range(frames))]


def tap(frames=3000):
    """A short sound that rises out of silence and dies away into it."""
    out = []
    for n in range(frames):
        level = 0.5 * math.sin(math.pi * n / frames) ** 2
        v = level * math.sin(2 * math.pi * HZ * n / RATE)
        out.append((v, 0.8 * v))
    return out


def repeated(frames, at, length):
    """The frames with the `length` frames before `at` played again from `at` on."""
    return frames[:at] + frames[at - length:at] + frames[at:]


def silenced(frames, at, length):
    return frames[:at] + [(0.0, 0.0)] * length + frames[at:]


def stepped(frames, at, by):
    return frames[:at] + [(l + by, r) for l, r in frames[at:]]


class MixStepsTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()

    def tearDown(self):
        self.tmp.cleanup()

    def analyse(self, frames, marks=""):
        raw = os.path.join(self.tmp.name, "run.raw")
        samples = array.array("f", [s for frame in frames for s in frame])
        if sys.byteorder != "little":
            samples.byteswap()
        with open(raw, "wb") as f:
            samples.tofile(f)
        with open(os.path.join(self.tmp.name, "run.marks"), "w") as f:
            f.write(marks)
        out = io.StringIO()
        with contextlib.redirect_stdout(out):
            _, steps, faults = mix_steps.analyse(raw, 0.1)
        return steps, faults, out.getvalue()

    def test_faults_found_anywhere_in_a_block(self):
        clean, whole = tone(), tone(WHOLE_HZ)
        quiet = [(l / 10, r / 10) for l, r in clean]
        cases = [
            # name, frames, steps expected, faults expected: a repeat or a silence inside sound
            # (frame, at least frames)
            ("a clean tone", clean, False, []),
            ("a clean tone of whole cycles in a block", whole, False, []),
            ("a step 300 frames into a block", stepped(clean, 10 * 1024 + 300, 0.3), True, []),
            ("a block of 2048 played again", repeated(clean, 10 * 1024 + 777, 2048), True,
             [(10 * 1024 + 777, 2048)]),
            ("a block of 128 played again", repeated(clean, 9000, 128), True, [(9000, 128)]),
            # The tone joins itself again where the block ends: only the repeat tells.
            ("a smooth repeat of a block", repeated(whole, 20000 + 555, 2048), False,
             [(20000 + 555, 2048)]),
            ("128 frames of silence in the tone", silenced(clean, 12345, 128), True, [(12345, 128)]),
            ("a silence in a quiet tone, too small a step", silenced(quiet, 12345, 512), False,
             [(12345, 512)]),
            ("silence before the sound", [(0.0, 0.0)] * 20000 + clean, False, []),
            # One button tapped twice, eight blocks of 2048 apart: the same sound on the same grid.
            ("a sound played again in silence",
             ([(0.0, 0.0)] * 101 + tap() + [(0.0, 0.0)] * (16384 - 101 - 3000)) * 2 + clean, False, []),
            # Its samples depart by more than the threshold everywhere: none stands out.
            ("a noisy sound", clean[:10000] + noise(4000) + clean[14000:], False, []),
        ]
        for name, frames, steps_expected, faults_expected in cases:
            with self.subTest(name):
                steps, faults, text = self.analyse(frames)
                self.assertEqual(bool(steps), steps_expected, text)
                self.assertEqual(len(faults), len(faults_expected), text)
                for (at, length), (want_at, want_length) in zip(faults, faults_expected):
                    self.assertLessEqual(abs(at - want_at), 2, text)
                    self.assertGreaterEqual(length, want_length - 2, text)

    def test_a_silence_the_output_reported_is_no_fault(self):
        frames = silenced(tone(), 12345, 500)
        steps, faults, text = self.analyse(frames, "title 0\nunderrun 12345 500\n")
        self.assertEqual((steps, faults), ([], []), text)
        self.assertIn("1 underruns", text)
        # Marked elsewhere, it explains nothing.
        steps, faults, text = self.analyse(frames, "underrun 30000 500\n")
        self.assertTrue(steps and faults, text)


if __name__ == "__main__":
    unittest.main()
