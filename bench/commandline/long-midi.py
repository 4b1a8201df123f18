#!/usr/bin/env python3
"""Writes a MIDI file of a given length, for the benchmarks of long conversions:
   long-midi.py OUTPUT [SECONDS]   (3599 by default: the longest length accepted)
A piano plays one note every half second, chords every fourth, until SECONDS."""
import struct
import sys


def vlq(value):
    out = [value & 0x7F]
    value >>= 7
    while value:
        out.append(0x80 | (value & 0x7F))
        value >>= 7
    return bytes(reversed(out))


def main():
    path = sys.argv[1]
    seconds = int(sys.argv[2]) if len(sys.argv) > 2 else 3599
    division = 480  # ticks per beat; 120 beats a minute: a beat is half a second
    track = bytearray(b"\x00\xff\x51\x03\x07\xa1\x20" b"\x00\xc0\x00")
    scale = [60, 62, 64, 65, 67, 69, 71, 72]
    for beat in range(seconds * 2):
        notes = [scale[beat % 8]] + ([48, 55] if beat % 4 == 0 else [])
        for i, note in enumerate(notes):
            track += vlq(0) + bytes([0x90, note, 80])
        for i, note in enumerate(notes):
            track += vlq(division if i == 0 else 0) + bytes([0x80, note, 0])
    track += b"\x00\xff\x2f\x00"
    with open(path, "wb") as f:
        f.write(b"MThd" + struct.pack(">IHHH", 6, 0, 1, division))
        f.write(b"MTrk" + struct.pack(">I", len(track)) + track)


if __name__ == "__main__":
    main()
