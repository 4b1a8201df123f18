#!/usr/bin/python3
"""Onset errors of the labels: midiwav's notes files beside labels made from
the MIDI file alone (each note-on's tick through the tempo map, rounded to the
frame, as pretty_midi's note times give), in frames, largest and median.

    bench/labels/onset-error.py MIDIWAV SOUNDFONT [FILE...]

With no FILE, the piano pieces of ../shared/midi. A file of short notes at
irregular times under 50 tempo changes is made too, and its onsets are also
found in the audio (the first sample out of the silence before each), for both
labels.
Needs mido, NumPy and soundfile (Debian: python3-mido, python3-numpy,
python3-soundfile).
"""
import csv
import os
import random
import statistics
import subprocess
import sys
import tempfile

import mido
import numpy
import soundfile

HERE = os.path.dirname(os.path.abspath(__file__))
PIANO = ["mapleleafrag.mid", "LettingGo.mid", "claire_de_lune.mid"]


def midi_onsets(path, rate):
    """(channel from 1, key) -> frames of its note-ons, from the file alone."""
    onsets = {}
    now = 0.0
    for message in mido.MidiFile(path):
        now += message.time
        if message.type == "note_on" and message.velocity > 0:
            onsets.setdefault((message.channel + 1, message.note), []).append(round(now * rate))
    return onsets


def labelled(path):
    with open(path, newline="", encoding="utf-8", errors="surrogateescape") as f:
        return list(csv.DictReader(f))


def render(midiwav, soundfont, source, folder, rate):
    subprocess.run([midiwav, "--convert", "--notes", "--rate", str(rate), "-s", soundfont, "-o", folder, source],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    base = os.path.join(folder, os.path.splitext(os.path.basename(source))[0] + ".wav")
    return base, labelled(base + ".notes.csv")


def heard_onsets(wav, labels):
    """For each labelled onset, where the sound rises out of the silence
    before it: the first sample reaching 16 steps from 100 frames before."""
    samples, _ = soundfile.read(wav, dtype="int16", always_2d=True)
    loud = numpy.flatnonzero(numpy.abs(samples[:, 0].astype(numpy.int32)) >= 16)
    return [int(loud[numpy.searchsorted(loud, max(label - 100, 0))]) for label in labels]


def figures(errors):
    return f"largest {max(errors)}, median {statistics.median(errors)} frames ({len(errors)} notes)"


def percussive_file(path):
    """Short woodblock notes at irregular times under 50 tempo changes."""
    draw = random.Random(31)
    events, tick = [], 120
    for _ in range(80):
        key = draw.randrange(57, 81)
        events += [(tick, mido.Message("note_on", note=key, velocity=100)),
                   (tick + 30, mido.Message("note_off", note=key))]
        tick += 240 + draw.randrange(960)
    events += [(1 + draw.randrange(tick), mido.MetaMessage("set_tempo", tempo=300000 + draw.randrange(600000)))
               for _ in range(50)]
    events.sort(key=lambda e: e[0])
    track = mido.MidiTrack([mido.Message("program_change", program=115),
                            mido.Message("control_change", control=91, value=0),
                            mido.Message("control_change", control=93, value=0)])
    at = 0
    for when, message in events:
        track.append(message.copy(time=when - at))
        at = when
    mido.MidiFile(type=0, ticks_per_beat=480, tracks=[track]).save(path)


def main():
    midiwav, soundfont = sys.argv[1], sys.argv[2]
    files = sys.argv[3:] or [os.path.join(HERE, "..", "..", "..", "shared", "midi", name) for name in PIANO]
    with tempfile.TemporaryDirectory() as folder:
        test_file = os.path.join(folder, "percussive.mid")
        percussive_file(test_file)
        for rate in (44100, 16000):
            wav, notes = render(midiwav, soundfont, test_file, folder, rate)
            alone = sorted(f for frames in midi_onsets(test_file, rate).values() for f in frames)
            ours = [int(n["onset_frame"]) for n in notes]
            heard = heard_onsets(wav, ours)
            print(f"test file, {rate} Hz, heard - onset_frame: {figures([abs(h - o) for h, o in zip(heard, ours)])}")
            print(f"test file, {rate} Hz, heard - MIDI alone: {figures([abs(h - a) for h, a in zip(heard, alone)])}")
            print(f"test file, {rate} Hz, onset_frame - MIDI alone: "
                  f"{figures([abs(o - a) for o, a in zip(ours, alone)])}")
        for path in files:
            for rate in (44100, 16000):
                _, notes = render(midiwav, soundfont, path, folder, rate)
                alone = midi_onsets(path, rate)
                seen, errors = {}, []
                for note in notes:
                    key = (int(note["channel"]), int(note["pitch"]))
                    k = seen.get(key, 0)
                    seen[key] = k + 1
                    if k < len(alone.get(key, [])):
                        errors.append(abs(int(note["onset_frame"]) - alone[key][k]))
                print(f"{os.path.basename(path)}, {rate} Hz, onset_frame - MIDI alone: {figures(errors)}")


if __name__ == "__main__":
    main()
