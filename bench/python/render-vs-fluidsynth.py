#!/usr/bin/python3
"""midiwav's Renderer.render_many beside what midi2audio users run: a Python
loop that calls `fluidsynth -F` per file into a temporary WAV file and reads
it back with soundfile. The same MIDI files (../shared/midi), the same
SoundFont, 44.1 kHz stereo 16-bit samples in NumPy at the end of both: once
over every file, once over the short ones repeated, as clips.

    /usr/bin/python3 bench/python/render-vs-fluidsynth.py [BUILD_DIRECTORY]   (default: build)

Each way runs in a process of its own, so that its wall time, its CPU time
(its own and its children's, every thread) and its peak resident memory
(the largest of the process and of any one child) are its own. Also: the
first call against the later ones (midiwav: the Renderer made, which loads
the SoundFont, its first render and a later one of the same file; fluidsynth:
its first file and the same file again).
"""

import json
import os
import resource
import subprocess
import sys
import tempfile
import time

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
MIDI = os.path.abspath(os.path.join(ROOT, "..", "shared", "midi"))
SOUNDFONT = "/usr/share/sounds/sf2/FluidR3_GM.sf2"
FIRST = "twinkle-kar.kar"


# Clips: the files shorter than this, each this many times, as a dataset of
# short excerpts has them.
CLIP_SECONDS = 15
CLIP_COPIES = 10


def sources(corpus="all"):
    """The files of the corpus and their seconds of audio."""
    with open(os.path.join(MIDI, "INDEX.tsv"), encoding="utf-8") as f:
        rows = [line.rstrip("\n").split("\t") for line in f][1:]
    if corpus == "clips":
        rows = [row for row in rows if float(row[4]) < CLIP_SECONDS] * CLIP_COPIES
    return [os.path.join(MIDI, row[0]) for row in rows], sum(float(row[4]) for row in rows)


def usage(who):
    own = resource.getrusage(resource.RUSAGE_SELF)
    children = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = own.ru_utime + own.ru_stime
    if who == "children":
        cpu += children.ru_utime + children.ru_stime
    return cpu, max(own.ru_maxrss, children.ru_maxrss)


def timed(call):
    started = time.monotonic()
    result = call()
    return result, time.monotonic() - started


def run_midiwav(corpus, jobs):
    import midiwav

    files, _ = sources(corpus)
    started = time.monotonic()
    renderer, load = timed(lambda: midiwav.Renderer(soundfonts=SOUNDFONT))
    _, first = timed(lambda: renderer.render(os.path.join(MIDI, FIRST)).pcm(16))
    _, later = timed(lambda: renderer.render(os.path.join(MIDI, FIRST)).pcm(16))
    rendered = 0
    for _, result in renderer.render_many(files, jobs=jobs):
        if not isinstance(result, Exception):
            rendered += result.pcm(16).shape[0]
    wall = time.monotonic() - started
    cpu, rss = usage("self")
    return {"wall": wall, "cpu": cpu, "rss_kb": rss, "first": load + first, "later": later, "frames": rendered}


def fluidsynth(source, folder):
    import soundfile

    wav = os.path.join(folder, "out.wav")
    done = subprocess.run(["fluidsynth", "-ni", "-q", "-g", "0.2", "-r", "44100", "-F", wav, SOUNDFONT, source],
                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    if done.returncode != 0 or not os.path.exists(wav):
        return None
    samples, _ = soundfile.read(wav, dtype="int16", always_2d=True)
    os.unlink(wav)
    return samples


def run_fluidsynth(corpus):
    files, _ = sources(corpus)
    started = time.monotonic()
    rendered = 0
    with tempfile.TemporaryDirectory() as folder:
        _, first = timed(lambda: fluidsynth(os.path.join(MIDI, FIRST), folder))
        _, later = timed(lambda: fluidsynth(os.path.join(MIDI, FIRST), folder))
        for source in files:
            samples = fluidsynth(source, folder)
            rendered += 0 if samples is None else samples.shape[0]
    wall = time.monotonic() - started
    cpu, rss = usage("children")
    return {"wall": wall, "cpu": cpu, "rss_kb": rss, "first": first, "later": later, "frames": rendered}


def measured(corpus, way, build):
    env = dict(os.environ, PYTHONPATH=os.path.join(build, "python"), MIDIWAV_SOUNDFONT="")
    done = subprocess.run([sys.executable, __file__, "--run", corpus, way], env=env, capture_output=True, text=True,
                          check=True)
    return json.loads(done.stdout)


def compare(corpus, build):
    files, audio = sources(corpus)
    print(f"\n{corpus}: {len(files)} files, {audio:.0f} s of audio, {os.path.basename(SOUNDFONT)}, "
          f"{os.cpu_count()} cores")
    ways = {
        "fluidsynth -F + soundfile, a loop": measured(corpus, "fluidsynth", build),
        "midiwav render_many, jobs=1": measured(corpus, "midiwav-1", build),
        "midiwav render_many, one job a core": measured(corpus, "midiwav", build),
    }
    print(f"{'':38} {'wall s':>8} {'CPU s':>8} {'peak MB':>8} {'first s':>8} {'later s':>8}")
    for name, f in ways.items():
        print(f"{name:38} {f['wall']:8.2f} {f['cpu']:8.2f} {f['rss_kb'] / 1024:8.0f} {f['first']:8.2f} "
              f"{f['later']:8.2f}")
    peer = ways["fluidsynth -F + soundfile, a loop"]
    for name in list(ways)[1:]:
        f = ways[name]
        print(f"{name}: {peer['wall'] / f['wall']:.1f}x faster in wall, {peer['cpu'] / f['cpu']:.1f}x in CPU")


def main():
    if sys.argv[1:2] == ["--run"]:
        corpus, way = sys.argv[2:4]
        if way == "fluidsynth":
            figures = run_fluidsynth(corpus)
        else:
            figures = run_midiwav(corpus, None if way == "midiwav" else 1)
        print(json.dumps(figures))
        return
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build"))
    for corpus in ("all", "clips"):
        compare(corpus, build)


if __name__ == "__main__":
    main()
