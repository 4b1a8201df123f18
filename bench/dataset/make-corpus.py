#!/usr/bin/env python3
"""Makes a corpus of MIDI files from the real files of one folder, the same bytes
on every run and machine:

    make-corpus.py SOURCES OUTPUT [--count N] [--hours H]
                   [--min-seconds A] [--max-seconds B] [--seed S]

Each file is an excerpt of one source (format 0 or 1, ticks per beat; a RIFF
RMID file is unwrapped), its tempo scaled, its notes transposed, its melodic
channels swapped and its instruments moved within their General MIDI family;
the drums stay on channel 10 as they are. Files are made until there are at
least N and, with --hours, until they last H hours together. OUTPUT gets the
files (NNNN-SOURCE.mid), LIST (their paths, one a line) and INDEX.tsv (what
each file was made from, and its length in seconds: the music's, up to its
End of Track)."""
import argparse
import hashlib
import os
import struct
import sys

DRUMS = 9
MELODIC = [c for c in range(16) if c != DRUMS]
MIDI_SUFFIXES = (".mid", ".midi", ".kar", ".rmi", ".mff")


class Unusable(Exception):
    pass


def read_vlq(data, pos):
    value = 0
    for _ in range(4):
        if pos >= len(data):
            raise Unusable("truncated number")
        byte = data[pos]
        pos += 1
        value = (value << 7) | (byte & 0x7F)
        if not byte & 0x80:
            return value, pos
    raise Unusable("number longer than 4 bytes")


def vlq(value):
    out = [value & 0x7F]
    value >>= 7
    while value:
        out.append(0x80 | (value & 0x7F))
        value >>= 7
    return bytes(reversed(out))


def unwrap_rmid(data):
    if data[:4] != b"RIFF" or data[8:12] != b"RMID":
        return data
    pos = 12
    while pos + 8 <= len(data):
        kind, size = data[pos : pos + 4], struct.unpack("<I", data[pos + 4 : pos + 8])[0]
        if kind == b"data":
            return data[pos + 8 : pos + 8 + size]
        pos += 8 + size + (size & 1)
    raise Unusable("RIFF RMID without a data chunk")


def parse_track(data):
    """[(tick, bytes)]: every event whole, running status spelt out."""
    events, pos, tick, status = [], 0, 0, None
    while pos < len(data):
        delta, pos = read_vlq(data, pos)
        tick += delta
        if pos >= len(data):
            raise Unusable("event past the end of its track")
        if data[pos] >= 0x80:
            status = data[pos]
            pos += 1
        elif status is None or status >= 0xF0:
            raise Unusable("running status without a status")
        if status == 0xFF:
            kind = data[pos]
            size, end = read_vlq(data, pos + 1)
            events.append((tick, bytes([0xFF, kind]) + vlq(size) + data[end : end + size]))
            pos = end + size
            if kind == 0x2F:
                break
        elif status in (0xF0, 0xF7):
            size, end = read_vlq(data, pos)
            events.append((tick, bytes([status]) + vlq(size) + data[end : end + size]))
            pos = end + size
        else:
            count = 1 if status & 0xF0 in (0xC0, 0xD0) else 2
            events.append((tick, bytes([status]) + data[pos : pos + count]))
            pos += count
    return [e for e in events if e[1][:2] != b"\xff\x2f"], tick


def parse(path):
    with open(path, "rb") as f:
        data = unwrap_rmid(f.read())
    if data[:4] != b"MThd":
        raise Unusable("not a standard MIDI file")
    size = struct.unpack(">I", data[4:8])[0]
    fmt, ntracks, division = struct.unpack(">HHh", data[8:14])
    if fmt not in (0, 1) or division <= 0:
        raise Unusable("format 2 or SMPTE division")
    pos, tracks, end = 8 + size, [], 0
    for _ in range(ntracks):
        if data[pos : pos + 4] != b"MTrk":
            raise Unusable("missing track")
        length = struct.unpack(">I", data[pos + 4 : pos + 8])[0]
        events, last = parse_track(data[pos + 8 : pos + 8 + length])
        tracks.append(events)
        end = max(end, last)
        pos += 8 + length
    return division, tracks, end


class TempoMap:
    """Ticks to seconds and back, from every track's Set Tempo events."""

    def __init__(self, division, tracks):
        changes = sorted(
            (tick, int.from_bytes(e[3:6], "big"))
            for events in tracks
            for tick, e in events
            if e[:2] == b"\xff\x51" and len(e) == 6
        )
        self.division = division
        self.points = [(0, 0.0, 500000)]  # tick, seconds, microseconds a beat from there
        for tick, tempo in changes:
            t0, s0, us = self.points[-1]
            seconds = s0 + (tick - t0) * us / 1e6 / division
            if tick == t0:
                self.points[-1] = (t0, s0, tempo)
            else:
                self.points.append((tick, seconds, tempo))

    def seconds(self, tick):
        t0, s0, us = next(p for p in reversed(self.points) if p[0] <= tick)
        return s0 + (tick - t0) * us / 1e6 / self.division

    def tick(self, seconds):
        t0, s0, us = next(p for p in reversed(self.points) if p[1] <= seconds)
        return t0 + round((seconds - s0) * 1e6 * self.division / us)


def excerpt(tracks, first, last):
    """The events of ticks [first, last) moved to start at 0. Before `first`, the
    state a player needs is kept at tick 0 (tempo, signatures, programs,
    controllers, bends, pressure, system exclusive); a note still on at `last`
    is ended there."""
    out = []
    for events in tracks:
        state, kept, sounding = {}, [], {}
        for tick, e in events:
            status = e[0]
            kind = status & 0xF0
            if tick < first:
                if status == 0xFF and e[1] in (0x03, 0x51, 0x58, 0x59):
                    key = ("meta", e[1])
                elif status in (0xF0, 0xF7):
                    key = ("sysex", tick, len(state))
                elif kind == 0xB0:
                    key = ("control", status, e[1])
                elif kind in (0xC0, 0xD0, 0xE0):
                    key = ("channel", status)
                else:
                    continue
                # The latest of each kind, in the order they came.
                state.pop(key, None)
                state[key] = e
                continue
            if tick >= last:
                break
            if kind == 0x90 and e[2] > 0:
                sounding[(status & 0x0F, e[1])] = sounding.get((status & 0x0F, e[1]), 0) + 1
            elif kind == 0x80 or (kind == 0x90 and e[2] == 0):
                key = (status & 0x0F, e[1])
                if not sounding.get(key):
                    continue  # its note began before the excerpt
                sounding[key] -= 1
            elif kind == 0xA0:
                continue
            kept.append((tick - first, e))
        ends = [
            (last - first, bytes([0x80 | channel, note, 0]))
            for (channel, note), count in sorted(sounding.items())
            for _ in range(count)
        ]
        out.append([(0, e) for e in state.values()] + kept + ends)
    return out


def transform(tracks, speed, transpose, channels, program_shift):
    """Tempo times 1/speed, notes moved by `transpose` semitones (folded back by
    octaves into range), melodic channels renamed by `channels`, programs moved
    by `program_shift` within their family of eight."""

    def note(n):
        n += transpose
        while n < 0:
            n += 12
        while n > 127:
            n -= 12
        return n

    has_tempo_at_start = any(t == 0 and e[:2] == b"\xff\x51" for events in tracks for t, e in events)
    out = []
    for index, events in enumerate(tracks):
        changed = []
        if index == 0 and not has_tempo_at_start:
            changed.append((0, b"\xff\x51\x03" + round(500000 / speed).to_bytes(3, "big")))
        for tick, e in events:
            if e[:2] == b"\xff\x51" and len(e) == 6:
                tempo = min(0xFFFFFF, max(1, round(int.from_bytes(e[3:6], "big") / speed)))
                e = e[:3] + tempo.to_bytes(3, "big")
            elif e[0] < 0xF0:
                channel = e[0] & 0x0F
                kind = e[0] & 0xF0
                if channel != DRUMS:
                    body = bytearray(e)
                    body[0] = kind | channels[channel]
                    if kind in (0x80, 0x90, 0xA0):
                        body[1] = note(body[1])
                    elif kind == 0xC0:
                        body[1] = body[1] - body[1] % 8 + (body[1] + program_shift) % 8
                    e = bytes(body)
            changed.append((tick, e))
        out.append(changed)
    return out


def write(path, division, tracks, end):
    chunks = []
    for events in tracks:
        body, previous = bytearray(), 0
        # Stable: events of one tick keep their order (state before notes).
        for tick, e in sorted(events, key=lambda item: item[0]):
            body += vlq(tick - previous) + e
            previous = tick
        body += vlq(end - previous) + b"\xff\x2f\x00"
        chunks.append(b"MTrk" + struct.pack(">I", len(body)) + bytes(body))
    with open(path, "wb") as f:
        f.write(b"MThd" + struct.pack(">IHHH", 6, 1, len(tracks), division) + b"".join(chunks))


class Draws:
    """Numbers drawn from SHA-256 of (seed, file, name): the same everywhere."""

    def __init__(self, seed, index):
        self.prefix = f"{seed}:{index}:"

    def fraction(self, name):
        digest = hashlib.sha256((self.prefix + name).encode()).digest()
        return int.from_bytes(digest[:8], "big") / 2.0**64

    def integer(self, name, low, high):
        return low + int(self.fraction(name) * (high - low + 1))

    def permutation(self, name, items):
        return sorted(items, key=lambda item: self.fraction(f"{name}{item}"))


def sources_of(folder, shortest):
    found = []
    for name in sorted(os.listdir(os.fsencode(folder))):
        path = os.path.join(os.fsencode(folder), name)
        if not name.lower().endswith(tuple(s.encode() for s in MIDI_SUFFIXES)) or not os.path.isfile(path):
            continue
        try:
            division, tracks, end = parse(path)
        except (Unusable, struct.error, IndexError, ValueError):
            continue
        tempo = TempoMap(division, tracks)
        seconds = tempo.seconds(end)
        if seconds >= shortest:
            found.append((name, division, tracks, tempo, end, seconds))
    return found


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("sources")
    parser.add_argument("output")
    parser.add_argument("--count", type=int, default=200)
    parser.add_argument("--hours", type=float, default=0.0)
    parser.add_argument("--min-seconds", type=float, default=30.0)
    parser.add_argument("--max-seconds", type=float, default=180.0)
    parser.add_argument("--seed", default="midiwav")
    args = parser.parse_args()

    sources = sources_of(args.sources, shortest=args.min_seconds)
    if not sources:
        sys.exit(f"no usable MIDI file in {args.sources}")
    os.makedirs(args.output, exist_ok=True)
    index_rows = ["file\tsource\tstart_seconds\tspeed\ttranspose\tprogram_shift\tlength_seconds"]
    paths, total, i = [], 0.0, 0
    while i < args.count or total < args.hours * 3600:
        draws = Draws(args.seed, i)
        name, division, tracks, tempo, end, seconds = sources[i % len(sources)]
        speed = round(0.75 + 0.5 * draws.fraction("speed"), 3)
        wanted = args.min_seconds + (args.max_seconds - args.min_seconds) * draws.fraction("length")
        window = min(seconds, wanted * speed)
        start = (seconds - window) * draws.fraction("start")
        first, last = tempo.tick(start), min(end, tempo.tick(start + window))
        if last <= first:
            first, last = 0, end
        channels = dict(zip(MELODIC, draws.permutation("channels", MELODIC)))
        transpose = draws.integer("transpose", -5, 5)
        program_shift = draws.integer("programs", 0, 7)
        made = transform(excerpt(tracks, first, last), speed, transpose, channels, program_shift)
        stem = "".join(c if c.isascii() and (c.isalnum() or c in "-_") else "_" for c in
                       os.path.splitext(os.fsdecode(name))[0])
        file_name = f"{i:04d}-{stem}.mid"
        path = os.path.join(args.output, file_name)
        write(path, division, made, last - first)
        length = TempoMap(division, made).seconds(last - first)
        total += length
        paths.append(os.path.abspath(path))
        index_rows.append(
            f"{file_name}\t{os.fsdecode(name)}\t{tempo.seconds(first):.3f}\t{speed}\t{transpose}"
            f"\t{program_shift}\t{length:.3f}"
        )
        i += 1
    with open(os.path.join(args.output, "INDEX.tsv"), "w") as f:
        f.write("\n".join(index_rows) + "\n")
    with open(os.path.join(args.output, "LIST"), "w") as f:
        f.write("".join(p + "\n" for p in paths))
    print(f"{len(paths)} files, {total / 3600:.2f} hours of music in {args.output}")


if __name__ == "__main__":
    main()
