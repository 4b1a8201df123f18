#!/usr/bin/env python3
"""Files of several ports and files for the GS and XG modules, played by
midiwav --convert, fluidsynth -F and timidity -Ow on stacked tiny SoundFonts
whose presets each sound at a pitch of their own, and which preset sounds in
each turn of each file printed side by side, with its level.

    python3 bench/midi/ports-and-modules.py [MIDIWAV]

MIDIWAV is build/bin/midiwav by default. The files are those the tests write
(tests/midi/portfixtures.h): note 69 in turns of 300 ms, 500 ms apart, the
SoundFont one of a looped sine a preset. fluidsynth -F folds the ports onto
16 channels and plays no GS rhythm part nor XG drum part. TiMidity++ 2.14
plays these one-sample SoundFonts its own way (most notes at 440 Hz whatever
the preset), so its column tells the timing and level more than the preset.
"""
import math
import os
import struct
import subprocess
import sys
import tempfile
import wave

import numpy

RATE = 44100
TURN_MS, NOTE_MS, KEY = 500, 300, 69

# (name, bank, program, period in samples): each voice's pitch is 44100 / period.
VOICES = [
    ("piano", 0, 0, 100),
    ("fifth", 0, 5, 50),
    ("capital tone", 0, 4, 40),
    ("standard kit", 128, 0, 25),
    ("analog kit", 128, 25, 60),
]
VARIATION = ("variation tone", 8, 4, 30)


def riff(chunk_id, body):
    pad = b"\0" if len(body) % 2 else b""
    return chunk_id + struct.pack("<I", len(body)) + body + pad


def tiny_soundfont(voices, amplitude=12000):
    """A SoundFont of one looped sine a voice, each its own preset, its own instrument and its own sample."""
    frames = 2000

    def name(text):
        return text.encode()[:19].ljust(20, b"\0")

    def lst(kind, body):
        return riff(b"LIST", kind + body)

    samples, phdr, pbag, pgen, inst, ibag, igen, shdr = b"", b"", b"", b"", b"", b"", b"", b""
    zero = struct.pack("<I", 0)
    for i, (title, bank, program, period) in enumerate(voices):
        start = len(samples) // 2
        samples += b"".join(
            struct.pack("<h", round(amplitude * math.sin(2 * math.pi * k / period))) for k in range(frames)
        ) + bytes(2 * 46)
        phdr += name(title) + struct.pack("<HHH", program, bank, i) + zero * 3
        pbag += struct.pack("<HH", i, 0)
        pgen += struct.pack("<HH", 41, i)
        inst += name(title) + struct.pack("<H", 2 * i)
        ibag += struct.pack("<HH", 2 * i, 0) + struct.pack("<HH", 2 * i + 2, 0)
        igen += struct.pack("<HHHH", 54, 1, 53, i)
        shdr += name(title) + struct.pack("<IIIII", start, start + frames, start + 100, start + frames - 100, RATE) \
            + bytes([69, 0]) + struct.pack("<HH", 0, 1)
    n = len(voices)
    # Each instrument has two zones in ibag's count: its own and, as the writer of the tests has it, none
    # global; keep it to one zone an instrument.
    ibag = b"".join(struct.pack("<HH", 2 * i, 0) for i in range(n))
    inst = b"".join(name(v[0]) + struct.pack("<H", i) for i, v in enumerate(voices))
    info = lst(b"INFO", riff(b"ifil", struct.pack("<HH", 2, 1)) + riff(b"isng", b"EMU8000\0") + riff(b"INAM", b"Tiny\0\0"))
    sdta = lst(b"sdta", riff(b"smpl", samples))
    pdta = lst(
        b"pdta",
        riff(b"phdr", phdr + name("EOP") + struct.pack("<HHH", 0, 0, n) + zero * 3)
        + riff(b"pbag", pbag + struct.pack("<HH", n, 0)) + riff(b"pmod", bytes(10))
        + riff(b"pgen", pgen + zero)
        + riff(b"inst", inst + name("EOI") + struct.pack("<H", n))
        + riff(b"ibag", ibag + struct.pack("<HH", 2 * n, 0)) + riff(b"imod", bytes(10))
        + riff(b"igen", igen + zero)
        + riff(b"shdr", shdr + name("EOS") + bytes(26)),
    )
    return riff(b"RIFF", b"sfbk" + info + sdta + pdta)


def vlq(value):
    out = [value & 0x7F]
    value >>= 7
    while value:
        out.insert(0, 0x80 | (value & 0x7F))
        value >>= 7
    return bytes(out)


class Track:
    def __init__(self):
        self.body, self.at = b"", 0

    def event(self, tick, data):
        self.body += vlq(tick - self.at) + bytes(data)
        self.at = tick
        return self

    def meta(self, kind, data):
        return self.event(self.at, [0xFF, kind] + list(vlq(len(data))) + list(data))

    def sysex(self, data):
        return self.event(self.at, [0xF0] + list(vlq(len(data))) + list(data))

    def note(self, channel, turn):
        self.event(turn * TURN_MS, [0x90 | channel, KEY, 100])
        return self.event(turn * TURN_MS + NOTE_MS, [0x80 | channel, KEY, 0])

    def chunk(self):
        body = self.body + vlq(max(0, 3 * TURN_MS - self.at)) + b"\xff\x2f\x00"
        return b"MTrk" + struct.pack(">I", len(body)) + body


def smf(tracks):
    return b"MThd" + struct.pack(">IHHH", 6, 1, len(tracks), 500) + b"".join(t.chunk() for t in tracks)


GS_RESET = [0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41, 0xF7]
XG_RESET = [0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0xF7]
RHYTHM_PART_11 = [0x41, 0x10, 0x42, 0x12, 0x40, 0x1A, 0x15, 0x02, 0x0F, 0xF7]


def two_ports(by_name):
    def port(track, number):
        if by_name:
            return track.meta(0x09, b"SC-88 " + b"AB"[number:number + 1])
        return track.meta(0x21, bytes([number]))

    first = port(Track(), 0).event(0, [0xC0, 0]).note(0, 1)
    second = port(Track(), 1).event(0, [0xC0, 5]).note(0, 0)
    drums = port(Track(), 1).note(9, 2)
    return smf([Track().meta(0x51, b"\x07\xa1\x20"), first, second, drums])


def one_note(sysex, events, channel):
    track = Track()
    for message in sysex:
        track.sysex(message)
    for event in events:
        track.event(0, event)
    return smf([track.note(channel, 1)])


FILES = [
    ("two ports (FF 21)", two_ports(False), VOICES),
    ("two ports (FF 09)", two_ports(True), VOICES),
    ("GS rhythm part 11", one_note([GS_RESET, RHYTHM_PART_11], [], 10), VOICES),
    ("rhythm part, no reset", one_note([RHYTHM_PART_11], [], 10), VOICES),
    ("XG kit on channel 2", one_note([XG_RESET], [[0xB1, 0, 127], [0xC1, 25]], 1), VOICES),
    ("bank 127, no reset", one_note([], [[0xB1, 0, 127], [0xC1, 25]], 1), VOICES),
    ("GS variation, capital", one_note([GS_RESET], [[0xB0, 0, 8], [0xC0, 4]], 0), VOICES),
    ("GS variation", one_note([GS_RESET], [[0xB0, 0, 8], [0xC0, 4]], 0), VOICES + [VARIATION]),
]


def read_left(path):
    with wave.open(path) as w:
        frames = numpy.frombuffer(w.readframes(w.getnframes()), dtype="<i2").astype(float) / 32768
        return frames[:: w.getnchannels()], w.getframerate()


def heard(path, voices):
    """Per turn: the strongest frequency, the voice nearest to it (within a semitone) and the turn's RMS level."""
    left, rate = read_left(path)
    out = []
    for turn in range(3):
        part = left[(turn * TURN_MS + 50) * rate // 1000:(turn * TURN_MS + NOTE_MS - 50) * rate // 1000]
        level = 10 * math.log10(max(float(numpy.mean(part ** 2)) if len(part) else 0, 1e-12))
        if level < -60:
            out.append(("-", level))
            continue
        spectrum = numpy.abs(numpy.fft.rfft(part * numpy.hanning(len(part))))
        peak = max(float(numpy.argmax(spectrum)), 1.0) * rate / len(part)
        name, hertz = min(((v[0], RATE / v[3]) for v in voices), key=lambda v: abs(math.log(v[1] / peak)))
        semitones = abs(12 * math.log2(hertz / peak))
        out.append((f"{name if semitones < 1 else '?'} {peak:.0f}", level))
    return out


def main():
    midiwav = sys.argv[1] if len(sys.argv) > 1 else "build/bin/midiwav"
    with tempfile.TemporaryDirectory() as folder:
        print(f"{'file':24} {'turn':4}  {'midiwav':28} {'fluidsynth -F':28} {'timidity -Ow':28}")
        for index, (title, data, voices) in enumerate(FILES):
            source = os.path.join(folder, f"f{index}.mid")
            with open(source, "wb") as f:
                f.write(data)
            font = os.path.join(folder, f"f{index}.sf2")
            with open(font, "wb") as f:
                f.write(tiny_soundfont(voices))
            results = {}
            out = os.path.join(folder, f"m{index}")
            subprocess.run([midiwav, "--convert", "-f", "s1644", "-o", out, f"--soundfont={font}",
                            source], check=True, capture_output=True)
            results["midiwav"] = os.path.join(out, f"f{index}.wav")
            results["fluidsynth"] = os.path.join(folder, f"fs{index}.wav")
            subprocess.run(["fluidsynth", "-q", "-n", "-i", "-F", results["fluidsynth"], "-r", str(RATE),
                            font, source], check=True, capture_output=True)
            config = os.path.join(folder, f"t{index}.cfg")
            with open(config, "w") as f:
                f.write(f"soundfont {font}\n")
            results["timidity"] = os.path.join(folder, f"t{index}.wav")
            subprocess.run(["timidity", "-c", config, "--preserve-silence", "-Ow", "-s", str(RATE), "-o", results["timidity"], source],
                           check=True, capture_output=True)
            columns = {who: heard(path, voices) for who, path in results.items()}
            for turn in range(3):
                cells = [f"{columns[w][turn][0]:18} {columns[w][turn][1]:6.1f} dB" for w in ("midiwav", "fluidsynth",
                                                                                          "timidity")]
                print(f"{title if turn == 0 else '':24} {turn:4}  " + "  ".join(f"{c:28}" for c in cells))


if __name__ == "__main__":
    main()
