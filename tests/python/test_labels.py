"""The labels and the variety of the module are those of --convert: notes and
beats as its CSV files hold them, the same draws from the same seed."""

import csv
import json
import os

import numpy as np
import pytest

import midiwav
from conftest import SMALL_SOUNDFONT, convert, midi, wav_chunks

NOTE_FIELDS = {
    "onset": "f8", "offset": "f8", "pedal_offset": "f8",
    "onset_frame": "i8", "offset_frame": "i8", "pedal_offset_frame": "i8",
    "pitch": "i4", "velocity": "i4", "channel": "i4", "track": "i4", "program": "i4", "bank": "i4",
    "preset": "U", "drum": "b1", "stem": "U",
}
BEAT_FIELDS = {"time": "f8", "frame": "i8", "bar": "i8", "beat": "i4", "numerator": "i4", "denominator": "i4",
               "bpm": "f8"}

# Each case: the module's keywords and the same options on the command line.
LABELLED = {
    "default": ({}, []),
    "16 kHz mono": ({"rate": 16000, "channels": 1}, ["--rate", "16000", "--channels", "1"]),
    "stems by channel, transposed, faster": (
        {"stems": "channel", "transpose": 2, "tempo": 1.5},
        ["--stems", "channel", "--transpose", "2", "--tempo", "1.5"],
    ),
}

# Each case: the draws and the SoundFonts they are made with.
DRAWN = {
    "transpose, tempo, reverb and programs": (
        {"random": "transpose=-5..5,tempo=0.9..1.1,reverb=0..1,program=family", "seed": 2**64 - 1},
        ["--random", "transpose=-5..5,tempo=0.9..1.1,reverb=0..1,program=family", "--seed", str(2**64 - 1)],
        False,
    ),
    "a SoundFont each, stems brought to a loudness": (
        {"random": "soundfont,tempo=0.9..1.1", "seed": 7, "stems": "channel", "stem_loudness": -20},
        ["--random", "soundfont,tempo=0.9..1.1", "--seed", "7", "--stems", "channel", "--stem-loudness", "-20"],
        True,
    ),
}


def read_csv(path):
    with open(path, newline="", encoding="utf-8") as f:
        return list(csv.DictReader(f))


def converted(tmp_path, source, args, soundfonts):
    """The result --convert writes of `source` with `args`, its sidecar beside it."""
    sf_args = [a for path in soundfonts for a in ("--soundfont", path)]
    done = convert([*sf_args, *args, "--sidecar", "--output", str(tmp_path), source], tmp_path)
    assert done.returncode == 0, done.stderr
    result = tmp_path / (os.path.splitext(os.path.basename(source))[0] + ".wav")
    return result, json.loads((tmp_path / (result.name + ".json")).read_text())


def assert_rows_equal(array, rows, fields, stems_of=None):
    assert len(array) == len(rows) > 0
    for got, row in zip(array, rows):
        for name, kind in fields.items():
            value = got[name]
            if name == "stem":
                assert stems_of(value) == row.get("stem", ""), name
            elif kind == "f8":
                # The file's six decimals, a half rounded either way.
                assert float(row[name]) == pytest.approx(value, abs=5.0001e-7), name
            elif kind == "b1":
                assert row[name] == ("1" if value else "0"), name
            elif kind == "U":
                assert value == row[name], name
            else:
                assert int(value) == int(row[name]), name


@pytest.mark.parametrize("case", LABELLED)
def test_notes_and_beats_are_the_files_convert_writes(tmp_path, case):
    keywords, args = LABELLED[case]
    source = midi("twinkle-kar.kar")
    out = midiwav.Renderer(soundfonts=SMALL_SOUNDFONT, notes=True, beats=True, **keywords).render(source)
    result, sidecar = converted(tmp_path, source, [*args, "--notes", "--beats"], [SMALL_SOUNDFONT])
    for array, fields in ((out.notes, NOTE_FIELDS), (out.beats, BEAT_FIELDS)):
        assert array.dtype.names == tuple(fields)
        for name, kind in fields.items():
            assert (array.dtype[name].kind == "U") if kind == "U" else (array.dtype[name] == np.dtype(kind)), name
    with_stems = "stems" in keywords
    assert_rows_equal(out.notes, read_csv(f"{result}.notes.csv"), NOTE_FIELDS,
                      lambda stem: f"twinkle-kar.{stem}.wav" if stem else "")
    assert_rows_equal(out.beats, read_csv(f"{result}.beats.csv"), BEAT_FIELDS)
    assert (set(out.notes["stem"]) <= set(out.stems)) if with_stems else (set(out.notes["stem"]) == {""})
    assert np.all(np.diff(out.notes["onset_frame"]) >= 0)
    # Seconds to the frame.
    for seconds, frames in (("onset", "onset_frame"), ("pedal_offset", "pedal_offset_frame")):
        assert np.array_equal(out.notes[seconds], out.notes[frames] / out.rate)
    assert np.array_equal(out.beats["time"], out.beats["frame"] / out.rate)
    assert out.pcm().tobytes() == wav_chunks(result)[b"data"]
    assert out.info == sidecar


@pytest.mark.parametrize("case", DRAWN)
def test_a_seeded_draw_is_the_draw_of_convert(tmp_path, tiny_soundfont, case):
    keywords, args, two_soundfonts = DRAWN[case]
    soundfonts = [SMALL_SOUNDFONT, tiny_soundfont] if two_soundfonts else [SMALL_SOUNDFONT]
    source = midi("fanfare.midi")
    out = midiwav.Renderer(soundfonts=soundfonts, **keywords).render(source)
    result, sidecar = converted(tmp_path, source, args, soundfonts)
    assert out.info["drawn"] == sidecar["drawn"] and out.info["drawn"]
    if two_soundfonts:
        # The seed draws the second, which plays alone: not the Renderer's first.
        assert out.info["drawn"]["soundfont"] == 2
    assert out.info == sidecar
    assert out.pcm().tobytes() == wav_chunks(result)[b"data"]
    if "stem_loudness" in keywords:
        assert all("loudness_gain_db" in stem for stem in out.info["stem_files"])
    # Each file its own draw, in render_many as in render.
    again = dict(midiwav.Renderer(soundfonts=soundfonts, **keywords).render_many([source, source], jobs=2))
    assert again[source].info["drawn"] == sidecar["drawn"]


def test_labels_in_memory_write_no_file(tmp_path, renderer):
    labelled = midiwav.Renderer(soundfonts=SMALL_SOUNDFONT, notes=True, beats=True, stems="channel")
    with open(midi("fanfare.midi"), "rb") as f:
        data = f.read()
    here = tmp_path / "here"
    here.mkdir()
    before = os.getcwd()
    try:
        os.chdir(here)
        by_path = labelled.render(midi("fanfare.midi"))
        by_bytes = labelled.render(data)
        assert os.listdir(here) == []
        # A folder nobody can write into: nothing is written there either.
        os.rmdir(here)
        gone = labelled.render(data)
    finally:
        os.chdir(before)
    assert np.array_equal(by_bytes.notes, by_path.notes) and np.array_equal(gone.notes, by_path.notes)
    assert by_path.info["notes_file"] == "fanfare.wav.notes.csv"
    # Bytes have no result to name labels files after.
    assert "notes_file" not in by_bytes.info and "beats_file" not in by_bytes.info
    plain = renderer.render(data)
    assert plain.notes is None and plain.beats is None
