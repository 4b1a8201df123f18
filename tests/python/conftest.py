"""What the module's tests share: the program built beside the module, the
real MIDI files, SoundFonts, MIDI files written with mido, and WAV files
read by their chunks."""

import io
import os
import struct
import subprocess

import mido
import pytest

PROGRAM = os.environ["MIDIWAV_PROGRAM"]
MIDI_DIR = os.path.abspath(os.environ["MIDIWAV_MIDI_DIR"])
SMALL_SOUNDFONT = "/usr/share/sounds/sf2/TimGM6mb.sf2"


def midi(name):
    return os.path.join(MIDI_DIR, name)


def convert(args, cwd):
    """Runs midiwav --convert in `cwd`; its completed process."""
    env = dict(os.environ, MIDIWAV_SOUNDFONT="")
    return subprocess.run([PROGRAM, "--convert", *args], cwd=cwd, env=env, capture_output=True, text=True)


def wav_chunks(path):
    """The chunks of a RIFF WAVE file, by their ids."""
    with open(path, "rb") as f:
        data = f.read()
    assert data[:4] == b"RIFF" and data[8:12] == b"WAVE"
    chunks = {}
    at = 12
    while at + 8 <= len(data):
        ident, size = struct.unpack_from("<4sI", data, at)
        chunks[ident] = data[at + 8 : at + 8 + size]
        at += 8 + size + (size & 1)
    return chunks


def smf(events, ticks_per_beat=480):
    """A MIDI file's bytes: one track of (delta ticks, mido message) pairs."""
    song = mido.MidiFile(ticks_per_beat=ticks_per_beat)
    song.tracks.append(mido.MidiTrack(message.copy(time=delta) for delta, message in events))
    out = io.BytesIO()
    song.save(file=out)
    return out.getvalue()


@pytest.fixture(scope="session")
def tiny_soundfont(tmp_path_factory):
    """A SoundFont whose only preset, the piano, is a sine."""
    path = tmp_path_factory.mktemp("soundfont") / "tiny.sf2"
    subprocess.run([os.environ["MIDIWAV_WRITE_SOUNDFONT"], str(path)], check=True)
    return str(path)


@pytest.fixture(scope="session")
def renderer():
    import midiwav

    return midiwav.Renderer(soundfonts=SMALL_SOUNDFONT)
