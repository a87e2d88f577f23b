"""Sound effects and music, synthesised with sox from the recipes in content/audio/.

Recipes:
- "<name>.<ext>.sox": sox command lines, one per line ('\\' continues a line, '#' starts a
  comment). "{out}" is the finished file, "{tmp:x}" a scratch file, "{key}" a parameter.
  Every line must start with "sox"; lines run without a shell, in sox's repeatable mode (-R).
- "notes.json": one recipe template rendered for several outputs with their own parameters.
- "<name>.<ext>.music": a loop described as chords, an arpeggio, a bass and a melody (JSON).
  The notes are synthesised by sox, laid out here, and the reverb tail that runs past the
  loop's end is folded back onto its start, so that the loop repeats without a seam.
"""

import array
import concurrent.futures
import hashlib
import json
import os
import re
import shlex
import subprocess

RATE = 44100
NOTE_NAMES = {"C": 0, "C#": 1, "Db": 1, "D": 2, "D#": 3, "Eb": 3, "E": 4, "F": 5, "F#": 6,
              "Gb": 6, "G": 7, "G#": 8, "Ab": 8, "A": 9, "A#": 10, "Bb": 10, "B": 11}
PLACEHOLDER = re.compile(r"\{([a-z0-9_]+)(?::([a-z0-9_]+))?\}")


class AudioError(Exception):
    pass


def _run(argv):
    # Repeatable mode: sox seeds its noise, plucks and dither and the Ogg stream's serial number
    # with a fixed number, so that the same recipes make the same bytes on every build.
    if argv[0] == "sox" and "-R" not in argv[1:2]:
        argv = [argv[0], "-R"] + argv[1:]
    proc = subprocess.run(argv, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    if proc.returncode != 0:
        raise AudioError("%s failed (%d): %s" % (" ".join(argv), proc.returncode,
                                                 proc.stderr.strip()))


def _fresh(output, inputs):
    try:
        t = os.path.getmtime(output)
    except FileNotFoundError:
        return False
    return all(os.path.getmtime(i) <= t for i in inputs)


# ---------------------------------------------------------------- planning

def plan(source_dir, out_dir, work_dir):
    """Returns (jobs still to run, every output path)."""
    audio_dir = os.path.join(source_dir, "audio")
    this = os.path.abspath(__file__)
    jobs, outputs = [], []

    def add(kind, name, recipe_path, params, extra_inputs=()):
        out = os.path.join(out_dir, "audio", name)
        outputs.append(out)
        inputs = [recipe_path, this] + list(extra_inputs)
        if not _fresh(out, inputs):
            jobs.append((kind, name, recipe_path, params, out, os.path.join(work_dir, "audio")))

    for entry in sorted(os.listdir(audio_dir)):
        path = os.path.join(audio_dir, entry)
        if entry.endswith(".sox"):
            add("sox", entry[:-4], path, {})
        elif entry.endswith(".music"):
            add("music", entry[:-6], path, {})
        elif entry == "notes.json":
            with open(path, encoding="utf-8") as f:
                notes = json.load(f)
            template = os.path.join(audio_dir, notes["template"])
            for name, params in sorted(notes["sounds"].items()):
                add("sox", name, template, params, [path])
    names = [os.path.basename(o) for o in outputs]
    if len(set(names)) != len(names):
        raise AudioError("two recipes make the same sound file")
    return jobs, outputs


def build(job):
    kind, name, recipe, params, out, scratch = job
    work = os.path.join(scratch, name.replace(".", "_"))
    os.makedirs(work, exist_ok=True)
    os.makedirs(os.path.dirname(out), exist_ok=True)
    tmp_out = os.path.join(work, "final" + os.path.splitext(name)[1])
    if kind == "sox":
        _run_recipe(recipe, params, tmp_out, work)
    else:
        _make_music(recipe, tmp_out, work)
    os.replace(tmp_out, out)
    return out


# ---------------------------------------------------------------- sox recipes

def _recipe_lines(path):
    with open(path, encoding="utf-8") as f:
        text = f.read().replace("\\\n", " ")
    for raw in text.splitlines():
        line = raw.split("#", 1)[0].strip()
        if line:
            yield line


def _run_recipe(path, params, out, work):
    def substitute(token):
        def one(m):
            key, arg = m.group(1), m.group(2)
            if key == "out" and arg is None:
                return out
            if key == "tmp" and arg:
                return os.path.join(work, arg + ".wav")
            if arg is None and key in params:
                return str(params[key])
            raise AudioError("%s: unknown placeholder %s" % (path, m.group(0)))
        return PLACEHOLDER.sub(one, token)

    for line in _recipe_lines(path):
        argv = [substitute(t) for t in shlex.split(line)]
        if argv[0] != "sox":
            raise AudioError("%s: only sox commands may run, not %r" % (path, argv[0]))
        _run(argv)


# ---------------------------------------------------------------- music

def note_freq(name):
    m = re.fullmatch(r"([A-G][b#]?)(-?\d)", name)
    if not m:
        raise AudioError("bad note name %r" % name)
    midi = 12 * (int(m.group(2)) + 1) + NOTE_NAMES[m.group(1)]
    return 440.0 * 2 ** ((midi - 69) / 12.0)


# Each voice is one sox synth chain; {f} is the frequency, {d} the note length in seconds.
VOICES = {
    "pad": ["synth", "{d}", "sine", "{f}", "sine", "{f2}", "remix", "-", "fade", "q", "{a}",
            "{d}", "{r}"],
    # A whole chord in one go: up to four sines, one per generator channel.
    "chord": ["synth", "{d}", "sine", "{f}", "sine", "{g}", "sine", "{h}", "sine", "{i}", "remix",
              "-", "fade", "q", "{a}", "{d}", "{r}"],
    "pluck": ["synth", "{d}", "pluck", "{f}", "remix", "1", "lowpass", "3500", "fade", "l", "0.006",
              "{d}", "{r}"],
    "mallet": ["synth", "{d}", "sine", "{f}", "sine", "{f4}", "remix", "1v0.85,2v0.15", "fade",
               "l", "0.003", "{d}", "{r}"],
    "bass": ["synth", "{d}", "triangle", "{f}", "remix", "1", "lowpass", "600", "fade", "q", "0.02",
             "{d}", "{r}"],
}


def _synth_note(voice, freq, dur, path, chord=()):
    if os.path.exists(path):
        return
    tones = list(chord) + [freq] * (3 - len(chord))
    values = {"g": "%.3f" % tones[0], "h": "%.3f" % tones[1], "i": "%.3f" % tones[2],
              "f": "%.3f" % freq, "f2": "%.3f" % (freq * 1.004), "f4": "%.3f" % (freq * 4),
              "d": "%.3f" % dur, "a": "%.3f" % min(0.5, dur / 3), "r": "%.3f" % (dur * 0.6)}
    chain = [t.format(**values) for t in VOICES[voice]]
    # Two generator channels, so that a voice can blend two partials before going mono.
    channels = "4" if voice == "chord" else "2"
    _run(["sox", "-r", str(RATE), "-c", channels, "-n", "-c", "1", "-t", "f32", path + ".tmp"]
         + chain)
    os.replace(path + ".tmp", path)


# Scratch audio is raw, mono, 32-bit float in native byte order.
RAW = ["-t", "f32", "-r", str(RATE), "-c", "1"]


def _read_raw(path):
    data = array.array("f")
    with open(path, "rb") as f:
        data.frombytes(f.read())
    return data.tolist()


def _write_raw(path, samples):
    """Writes samples with their peak at -6 dBFS."""
    peak = max(1e-9, max(samples), -min(samples))
    data = array.array("f", samples)
    with open(path, "wb") as f:
        f.write(data.tobytes())
    return 0.5 / peak


def _make_music(recipe, out, work):
    with open(recipe, encoding="utf-8") as f:
        song = json.load(f)
    beat = 60.0 / song["bpm"]
    bar = beat * song["beats_per_bar"]
    bars = len(song["chords"])
    length = int(round(bars * bar * RATE))
    tail = int(4 * RATE)
    mix = [0.0] * (length + tail)
    gains = song["gains"]
    events = []  # (voice, note name, start in seconds, length in seconds, gain)

    for b, chord in enumerate(song["chords"]):
        t0 = b * bar
        events.append(("chord", tuple(chord), t0, bar * 1.15, gains["pad"]))
        root = song["bass"][b]
        for k, at in enumerate(song["bass_rhythm"]):
            events.append(("bass", root, t0 + at * beat, beat * 1.5, gains["bass"]))
        pattern = song["arpeggio"]
        step = beat * song["arpeggio_step"]
        for k, idx in enumerate(pattern):
            if idx is None:
                continue
            n = chord[idx % len(chord)]
            name, octave = n[:-1], int(n[-1]) + song["arpeggio_octave"] + idx // len(chord)
            events.append(("pluck", "%s%d" % (name, octave), t0 + k * step, 0.8,
                           gains["arpeggio"]))
    for b, at, length_beats, n in song["melody"]:
        events.append(("mallet", n, b * bar + at * beat, max(0.6, length_beats * beat * 1.4),
                       gains["melody"]))

    def note_path(voice, n, dur):
        names = list(n) if isinstance(n, tuple) else [n]
        label = "-".join(names).replace("#", "s")
        # The voice's recipe and sox's options are part of the name, so that a changed voice is
        # synthesised anew, and a note left by an older generator is not taken for its own.
        recipe_id = hashlib.sha1(" ".join(["-R"] + VOICES[voice]).encode()).hexdigest()[:8]
        path = os.path.join(work, "%s_%s_%s_%d.f32" % (voice, recipe_id, label, int(dur * 1000)))
        return path, [note_freq(x) for x in names]

    # Synthesise every distinct note once, several at a time.
    unique = {}
    for voice, n, start, dur, gain in events:
        path, freqs = note_path(voice, n, dur)
        unique[path] = (voice, freqs, dur)
    with concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count() or 4) as pool:
        for fut in [pool.submit(_synth_note, v, fr[0], d, p, fr[1:])
                    for p, (v, fr, d) in unique.items()]:
            fut.result()

    decoded = {}
    for voice, n, start, dur, gain in events:
        path, _ = note_path(voice, n, dur)
        if path not in decoded:
            decoded[path] = _read_raw(path)
        samples = decoded[path]
        i0 = int(round(start * RATE))
        i1 = i0 + len(samples)
        if i1 > len(mix):
            mix.extend([0.0] * (i1 - len(mix)))
        mix[i0:i1] = [a + b * gain for a, b in zip(mix[i0:i1], samples)]

    dry = os.path.join(work, "dry.f32")
    wet = os.path.join(work, "wet.f32")
    level = _write_raw(dry, mix)
    _run(["sox", "-v", "%.6f" % level] + RAW + [dry] + RAW + [wet, "highpass", "40", "reverb"]
         + [str(v) for v in song["reverb"]] + ["channels", "1"])
    wet_samples = _read_raw(wet)
    # Fold the tail onto the start: the end of the loop then runs on into its beginning.
    loop = wet_samples[:length]
    rest = wet_samples[length:]
    while rest:
        part, rest = rest[:length], rest[length:]
        loop[:len(part)] = [a + b for a, b in zip(loop[:len(part)], part)]
    looped = os.path.join(work, "loop.f32")
    level = _write_raw(looped, loop)
    fmt = ["-C", "6"] if out.endswith(".ogg") else ["-b", "16"]
    _run(["sox", "-v", "%.6f" % level] + RAW + [looped] + fmt
         + [out, "gain", "-n", str(song["peak_db"])])


def is_music(job):
    return job[0] == "music"
