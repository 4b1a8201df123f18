"""What the command line refuses, the module refuses with the same codes and
words: files as Refused, the system's refusals as OSError, options as
ValueError."""

import errno
import json
import os
import pickle
import shutil

import mido
import pytest

import midiwav
from conftest import SMALL_SOUNDFONT, convert, midi, smf

# 61 minutes of a held note at 120 beats a minute, 480 ticks a beat.
TOO_LONG = smf([
    (0, mido.Message("note_on", note=60, velocity=100)),
    (61 * 60 * 2 * 480, mido.Message("note_off", note=60)),
])


def hostile_sources(folder):
    """Each source the command line refuses, and the reason its report gives."""
    garbage = folder / "garbage.mid"
    garbage.write_bytes(b"RIFF\x00\x00 not a MIDI file")
    too_long = folder / "long.mid"
    too_long.write_bytes(TOO_LONG)
    fifo = folder / "pipe.mid"
    os.mkfifo(fifo)
    return {
        "empty": (midi("test-empty.mid"), "empty"),
        "not MIDI": (str(garbage), "unreadable"),
        "too long": (str(too_long), "too_long"),
        "a FIFO, never waited for": (str(fifo), "unreadable"),
    }


def test_refused_sources_tell_the_reason_of_the_report(tmp_path, renderer):
    sources = hostile_sources(tmp_path)
    report = tmp_path / "report.jsonl"
    convert(["--soundfont", SMALL_SOUNDFONT, "--report", str(report), "--output", str(tmp_path)]
            + [path for path, _ in sources.values()], tmp_path)
    reported = {line["source"]: line for line in map(json.loads, report.read_text().splitlines())}
    for case, (path, reason) in sources.items():
        with pytest.raises(midiwav.Refused) as refused:
            renderer.render(path)
        assert refused.value.reason == reason, case
        assert refused.value.reason == reported[path]["reason"], case
        assert refused.value.text == reported[path]["reason_text"] == str(refused.value), case
        assert refused.value.source == path
        assert isinstance(refused.value, ValueError)
    # Bytes are judged as a file's.
    with pytest.raises(midiwav.Refused, match="trop long"):
        renderer.render(TOO_LONG)


def test_a_refusal_crosses_processes():
    refused = midiwav.Refused("vide (moins d'une seconde)", "empty", "a.mid")
    again = pickle.loads(pickle.dumps(refused))
    assert (again.text, again.reason, again.source) == (refused.text, refused.reason, refused.source)


def test_the_system_refusing_is_an_oserror(tmp_path, renderer):
    missing = tmp_path / "missing.mid"
    with pytest.raises(FileNotFoundError) as error:
        renderer.render(missing)
    assert error.value.errno == errno.ENOENT
    assert error.value.filename == missing
    assert error.value.strerror == "Aucun fichier ou dossier de ce type"
    with pytest.raises(IsADirectoryError):
        renderer.render(str(tmp_path))
    with pytest.raises(TypeError):
        renderer.render(42)


def test_a_path_is_never_cut_short(tmp_path, renderer):
    # The file the path would name, cut at its NUL byte, is there.
    shutil.copy(midi("fanfare.midi"), tmp_path / "a.mid")
    for path in (str(tmp_path / "a.mid") + "\0.txt", tmp_path / "a.mid\0.txt"):
        with pytest.raises(ValueError, match="octet nul"):
            renderer.render(path)
    with pytest.raises(ValueError, match="octet nul"):
        midiwav.Renderer(soundfonts=SMALL_SOUNDFONT + "\0.txt")


def test_bytes_too_big_for_a_midi_file_are_refused_unread(renderer):
    with pytest.raises(midiwav.Refused) as refused:
        renderer.render(b"MThd" + bytes(64 << 20))
    assert refused.value.reason == "unreadable"


# Each usage error: the module's keywords and the same value on the command line.
USAGE_ERRORS = {
    "rate": ({"rate": 5}, ["--rate", "5"]),
    "rate not a number": ({"rate": "fast"}, ["--rate", "fast"]),
    "channels": ({"channels": 3}, ["--channels", "3"]),
    "tail": ({"tail": "forever"}, ["--tail", "forever"]),
    "tail too long": ({"tail": 61}, ["--tail", "61"]),
    "normalize": ({"normalize": "peak=3"}, ["--normalize", "peak=3"]),
    "stems": ({"stems": "voice"}, ["--stems", "voice"]),
    "transpose": ({"transpose": 25}, ["--transpose", "25"]),
    "tempo": ({"tempo": 4.5}, ["--tempo", "4.5"]),
    "reverb": ({"reverb": "loud"}, ["--reverb", "loud"]),
    "chorus": ({"chorus": 1.5}, ["--chorus", "1.5"]),
    "random": ({"random": "pitch=-2..2", "seed": 1}, ["--random", "pitch=-2..2", "--seed", "1"]),
    "seed too big": ({"random": "tempo=0.9..1.1", "seed": 2**64}, ["--random", "tempo=0.9..1.1", "--seed", str(2**64)]),
    "random without seed": ({"random": "tempo=0.9..1.1"}, ["--random", "tempo=0.9..1.1"]),
    "seed without random": ({"seed": 3}, ["--seed", "3"]),
    "drawn and fixed tempo": ({"random": "tempo=0.9..1.1", "seed": 1, "tempo": 2},
                              ["--random", "tempo=0.9..1.1", "--seed", "1", "--tempo", "2"]),
    "a SoundFont drawn from one": ({"random": "soundfont", "seed": 1}, ["--random", "soundfont", "--seed", "1"]),
    "stem loudness without stems": ({"stem_loudness": -20}, ["--stem-loudness", "-20"]),
}


@pytest.mark.parametrize("case", USAGE_ERRORS)
def test_usage_errors_have_the_command_lines_words(tmp_path, case):
    keywords, args = USAGE_ERRORS[case]
    with pytest.raises(ValueError) as error:
        midiwav.Renderer(soundfonts=SMALL_SOUNDFONT, **keywords)
    assert not isinstance(error.value, midiwav.Refused)
    done = convert([*args, midi("fanfare.midi")], tmp_path)
    assert done.returncode == 2
    assert str(error.value) in done.stderr


def test_jobs_have_the_command_lines_rule(tmp_path, renderer):
    with pytest.raises(ValueError) as error:
        renderer.render_many([midi("fanfare.midi")], jobs=0)
    done = convert(["--jobs", "0", midi("fanfare.midi")], tmp_path)
    assert done.returncode == 2 and str(error.value) in done.stderr


def test_soundfonts_that_cannot_play(tmp_path):
    with pytest.raises(OSError):
        midiwav.Renderer(soundfonts=str(tmp_path / "none.sf2"))
    not_a_soundfont = tmp_path / "bad.sf2"
    not_a_soundfont.write_bytes(b"RIFF nothing here")
    with pytest.raises(OSError, match="SoundFont inutilisable"):
        midiwav.Renderer(soundfonts=not_a_soundfont)
