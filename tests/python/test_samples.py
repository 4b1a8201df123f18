"""The module's samples are those --convert writes, byte for byte."""

import json
import logging
import os
import shutil

import numpy as np
import pytest

import midiwav
from conftest import SMALL_SOUNDFONT, convert, midi, wav_chunks

# Each case: the module's keywords and the same options on the command line.
CASES = {
    "default": ({}, []),
    "22 kHz mono": ({"rate": 22050, "channels": 1}, ["--rate", "22050", "--channels", "1"]),
    "tail auto": ({"tail": "auto"}, ["--tail", "auto"]),
    "peak normalised": ({"normalize": "peak=-3"}, ["--normalize", "peak=-3"]),
    "loudness normalised, 48 kHz": (
        {"normalize": "loudness", "rate": 48000},
        ["--normalize", "loudness", "--rate", "48000"],
    ),
    "stems by channel": ({"stems": "channel"}, ["--stems", "channel"]),
    "stems by track, mono": ({"stems": "track", "channels": 1}, ["--stems", "track", "--channels", "1"]),
    # The gain reaching full scale is limited by the result's own size.
    "24 bits, peak at full scale": ({"bits": 24, "normalize": "peak=0"}, ["--bits", "24", "--normalize", "peak=0"]),
    "8 bits, peak at full scale": ({"bits": 8, "normalize": "peak=0"}, ["--bits", "8", "--normalize", "peak=0"]),
}


def data_of(pcm, bits):
    """The bytes of a WAV file's data chunk holding these samples."""
    if bits == 24:
        return pcm.astype("<i4").view(np.uint8).reshape(-1, 4)[:, :3].tobytes()
    return pcm.astype(pcm.dtype.newbyteorder("<")).tobytes()


def render_and_convert(tmp_path, source, keywords, args, soundfonts):
    out = midiwav.Renderer(soundfonts=soundfonts, **keywords).render(source)
    sf_args = [a for path in soundfonts for a in ("--soundfont", path)]
    done = convert([*sf_args, *args, "--sidecar", "--output", str(tmp_path), source], tmp_path)
    assert done.returncode == 0, done.stderr
    result = tmp_path / (os.path.splitext(os.path.basename(source))[0] + ".wav")
    return out, result


@pytest.mark.parametrize("case", CASES)
def test_pcm_is_the_data_of_the_wav_convert_writes(tmp_path, case):
    keywords, args = CASES[case]
    out, result = render_and_convert(tmp_path, midi("twinkle-kar.kar"), keywords, args, [SMALL_SOUNDFONT])
    bits = keywords.get("bits", 16)
    assert data_of(out.pcm(), bits) == wav_chunks(result)[b"data"]
    assert out.audio.dtype == np.float32 and out.audio.shape == out.pcm(16).shape
    assert out.rate == keywords.get("rate", 44100)
    # The sidecar's record, but where the result and its stems lie.
    sidecar = json.loads((tmp_path / (result.name + ".json")).read_text())
    assert out.info == sidecar
    written = {entry["result"] for entry in sidecar.get("stem_files", [])}
    assert {f"twinkle-kar.{label}.wav" for label in out.stems} == written
    for label, stem in out.stems.items():
        assert stem.shape == out.audio.shape
        data = wav_chunks(tmp_path / f"twinkle-kar.{label}.wav")[b"data"]
        quantised = np.frombuffer(data, dtype="<i2").reshape(stem.shape)
        # The stem's samples, rounded as the mix's are.
        assert np.array_equal(quantised, np.clip(np.rint(stem * 32768), -32768, 32767).astype(np.int16))
    if keywords.get("normalize", "").startswith("peak"):
        # The target reached, and never beyond full scale.
        target = float(keywords["normalize"].partition("=")[2])
        assert abs(out.info["peak_dbfs"] - target) < 0.1 and out.info["clipped_samples"] == 0
    if keywords.get("stems"):
        assert len(out.stems) > 1
        # Stems add up to the mix before quantising.
        assert np.allclose(sum(out.stems.values()), out.audio, atol=1e-6)
    else:
        assert out.stems == {}


def test_two_soundfonts_stacked(tmp_path, tiny_soundfont):
    stack = [tiny_soundfont, SMALL_SOUNDFONT]
    out, result = render_and_convert(tmp_path, midi("nyquist_test.mid"), {}, [], stack)
    assert out.pcm(16).tobytes() == wav_chunks(result)[b"data"]
    assert out.info == json.loads((tmp_path / "nyquist_test.wav.json").read_text())
    assert [s["path"] for s in out.info["soundfonts"]] == stack
    # The sine plays the piano: not what the small SoundFont alone gives.
    alone = midiwav.render(midi("nyquist_test.mid"), soundfonts=SMALL_SOUNDFONT)
    assert not np.array_equal(alone.pcm(), out.pcm())


@pytest.mark.parametrize("bits, dtype", [(8, "u1"), (24, None)])
def test_other_sizes_are_the_samples_of_those_files(tmp_path, renderer, bits, dtype):
    out = renderer.render(midi("fanfare.midi"))
    done = convert(["--soundfont", SMALL_SOUNDFONT, "--bits", str(bits), "--output", str(tmp_path),
                    midi("fanfare.midi")], tmp_path)
    assert done.returncode == 0, done.stderr
    data = wav_chunks(tmp_path / "fanfare.wav")[b"data"]
    pcm = out.pcm(bits)
    if bits == 24:
        raw = np.frombuffer(data, dtype=np.uint8).reshape(-1, 3).astype(np.int32)
        values = raw[:, 0] | raw[:, 1] << 8 | raw[:, 2] << 16
        expected = np.where(values >= 1 << 23, values - (1 << 24), values).reshape(pcm.shape)
        assert pcm.dtype == np.int32 and np.array_equal(pcm, expected)
        assert pcm.max() > 1 << 16  # the 24-bit range, not 16 bits shifted
    else:
        assert pcm.dtype == np.uint8 and pcm.tobytes() == data


def test_32_bits_are_the_float_mix_at_full_scale(renderer):
    out = renderer.render(midi("fanfare.midi"))
    pcm = out.pcm(32)
    assert pcm.dtype == np.int32
    expected = np.clip(np.rint(out.audio.astype(np.float64) * 2**31), -(2**31), 2**31 - 1)
    assert np.abs(pcm.astype(np.float64) - expected).max() <= 1
    with pytest.raises(ValueError, match="pcm demande 8, 16, 24 ou 32 bits"):
        out.pcm(12)


def test_bytes_give_the_samples_of_their_path(tmp_path, renderer):
    path = midi("ⓉⒺⓈⓉ.mid")
    by_path = renderer.render(path)
    with open(path, "rb") as f:
        data = f.read()
    copied = tmp_path / "copy.mid"
    shutil.copy(path, copied)
    for source in (data, bytearray(data), memoryview(data), copied, os.fsencode(str(copied))):
        out = renderer.render(source)
        assert np.array_equal(out.audio, by_path.audio), type(source)
        assert out.info["source_sha256"] == by_path.info["source_sha256"]
    assert renderer.render(data).info["source"] == ""


def test_arrays_own_their_memory(renderer):
    out = renderer.render(midi("fanfare.midi"))
    audio = out.audio
    assert audio.base is not None and not audio.flags["OWNDATA"]  # the renderer's buffer, not a copy
    assert audio is out.audio
    del out
    assert np.isfinite(audio).all() and audio.any()


def test_fluidsynths_own_warnings_are_logged_as_the_command_line_tells_them(tmp_path, tiny_soundfont, caplog):
    # The tiny SoundFont has no drum kit: the drums of the file have no preset.
    with caplog.at_level(logging.WARNING, logger="midiwav"):
        midiwav.render(midi("fanfare.midi"), soundfonts=tiny_soundfont)
    told = [record.getMessage() for record in caplog.records if record.name == "midiwav"]
    assert "FluidSynth signale : No preset found on channel 9 [bank=128 prog=0]" in told
    done = convert(["--soundfont", tiny_soundfont, "--output", str(tmp_path), midi("fanfare.midi")], tmp_path)
    assert "midiwav : FluidSynth signale : No preset found on channel 9 [bank=128 prog=0]" in done.stderr
