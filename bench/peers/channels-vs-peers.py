#!/usr/bin/python3
"""Which channels sound, and how loud, in midiwav, fluidsynth -F and timidity -Ow.

    bench/peers/channels-vs-peers.py [--build DIR] [--soundfont SF2] [--jobs N] [FILE...]

Plays each MIDI file (by default: the fixtures this script writes, then every
file of ../shared/midi) with the three programs and the same SoundFont, and
prints for each file the level of the whole mix and of each channel that
strikes notes, side by side. A channel is heard alone through midiwav's
--stems channel, and through a copy of the file that keeps only that channel's
messages (and every meta and system exclusive event) for fluidsynth and
timidity. A channel of port p (the "MIDI port" meta event, FF 21) is named
pPchNN from the second port on, as midiwav names its stems.

Levels are the RMS of both sides over the same span of every render (the
file's length as mido reads it and the half second midiwav keeps after it;
midiwav's whole result when mido cannot time the file: format 2, SMPTE), in dB below a
full-scale square wave; "-" is silence (peak below -60 dBFS), "x" a program
that refused the file. Needs /usr/bin/python3 with numpy, soundfile and mido
(python3-numpy, python3-soundfile, python3-mido), fluidsynth and timidity.
"""

import argparse
import concurrent.futures
import importlib.util
import pathlib
import re
import struct
import subprocess
import sys
import tempfile

import mido
import numpy
import soundfile

ROOT = pathlib.Path(__file__).resolve().parents[2]
SILENCE_DBFS = -60.0
RATE = 44100

# The corpus maker's readers and writers of MIDI bytes.
_spec = importlib.util.spec_from_file_location("corpus", ROOT / "bench" / "dataset" / "make-corpus.py")
corpus = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(corpus)
vlq = corpus.vlq


# --- fixtures --------------------------------------------------------------

def smf(division, tracks):
    """A format 1 file from track bodies given as raw bytes."""
    out = b"MThd" + struct.pack(">IHHH", 6, 1, len(tracks), division)
    for body in tracks:
        out += b"MTrk" + struct.pack(">I", len(body)) + body
    return out


def meta(delta, kind, data):
    return vlq(delta) + bytes([0xFF, kind]) + vlq(len(data)) + data


def running_status_file():
    """Running status resumed after meta events, on three tracks: the only
    notes that sound come after a meta event, without their status byte."""
    conductor = meta(0, 0x51, bytes([0x07, 0xA1, 0x20])) + meta(0, 0x2F, b"")
    tracks = [conductor]
    for channel, program, key in ((0, 0, 60), (1, 24, 67), (9, 0, 38)):
        body = bytes([0, 0xC0 | channel, program])
        body += bytes([0, 0x90 | channel, key, 0])  # the status byte, silently
        body += meta(0, 0x01, b"couplet")
        body += bytes([0, key, 100])  # running status after the meta event
        body += meta(480, 0x06, b"marque")
        body += bytes([0, key, 0]) + meta(0, 0x05, b"la")
        body += bytes([0, key + 4, 90, 0x83, 0x60, key + 4, 0])
        tracks.append(body + meta(0, 0x2F, b""))
    return smf(480, tracks)


def notes(channel, keys, program=None, length=240, bank=None):
    """Messages of one track: an optional bank and program, then the keys in turn."""
    messages = []
    if bank is not None:
        messages += [mido.Message("control_change", channel=channel, control=0, value=bank[0]),
                     mido.Message("control_change", channel=channel, control=32, value=bank[1])]
    if program is not None:
        messages.append(mido.Message("program_change", channel=channel, program=program))
    for key in keys:
        messages += [mido.Message("note_on", channel=channel, note=key, velocity=100),
                     mido.Message("note_off", channel=channel, note=key, time=length)]
    return messages


def sysex(*data):
    return mido.Message("sysex", data=list(data))


GS_RESET = sysex(0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41)
XG_RESET = sysex(0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00)


def gs_rhythm_part(channel, kit_map):
    """GS "use for rhythm part" for a MIDI channel (from 0): its part's block
    is 1..9 for channels 1..9, 0 for channel 10, then A..F."""
    part = channel + 1
    block = 0 if part == 10 else part if part < 10 else part - 1
    body = [0x40, 0x10 | block, 0x15, kit_map]
    return sysex(0x41, 0x10, 0x42, 0x12, *body, (128 - sum(body) % 128) % 128)


def file_of(tracks):
    midi = mido.MidiFile(type=1, ticks_per_beat=480)
    for messages in tracks:
        track = mido.MidiTrack(messages)
        track.append(mido.MetaMessage("end_of_track", time=240))
        midi.tracks.append(track)
    return midi


def write_fixtures(folder):
    """The fixtures, generated: their paths."""
    made = []
    path = folder / "running-status-after-meta.mid"
    path.write_bytes(running_status_file())
    made.append(path)

    drums = [36, 38, 42, 38]
    fixtures = {
        # Two ports with the same channel numbers and other programs; drums on port 2.
        "two-ports.mid": [
            [mido.MetaMessage("midi_port", port=0)] + notes(0, [60, 64, 67], program=0),
            [mido.MetaMessage("midi_port", port=1)] + notes(0, [72, 76, 79], program=40),
            [mido.MetaMessage("midi_port", port=1)] + notes(9, drums),
        ],
        # GS: channel 11 turned into a drum part.
        "gs-rhythm-channel-11.mid": [
            [GS_RESET, gs_rhythm_part(10, 1)] + notes(10, drums, program=0),
            notes(0, [60, 64], program=0),
        ],
        # XG: a drum kit on channel 1 by bank MSB 127.
        "xg-drum-kit.mid": [[XG_RESET] + notes(0, drums, program=0, bank=(127, 0))],
        # GS: a variation bank the SoundFont lacks, that falls back to its capital tone.
        "gs-variation-fallback.mid": [[GS_RESET] + notes(0, [60, 64, 67], program=16, bank=(1, 0))],
    }
    for name, tracks in fixtures.items():
        path = folder / name
        file_of(tracks).save(path)
        made.append(path)
    return made


# --- reading and soloing ---------------------------------------------------

def smf_bytes(path):
    """The standard MIDI file of `path`, out of its RIFF RMID form if need be."""
    data = pathlib.Path(path).read_bytes()
    try:
        return corpus.unwrap_rmid(data)
    except corpus.Unusable:
        return data  # mido and the players tell


def channel_name(port, channel):
    return f"ch{channel + 1:02d}" if port == 0 else f"p{port + 1}ch{channel + 1:02d}"


def track_port(track):
    for message in track:
        if message.type == "midi_port":
            return message.port
    return 0


def sounding_channels(midi):
    """(port, channel) pairs that strike notes, in port then channel order."""
    found = set()
    for track in midi.tracks:
        port = track_port(track)
        for message in track:
            if message.type == "note_on" and message.velocity > 0:
                found.add((port, message.channel))
    return sorted(found)


def solo(midi, port, channel):
    """A copy of `midi` with the channel messages of (port, channel) only."""
    out = mido.MidiFile(type=midi.type, ticks_per_beat=midi.ticks_per_beat)
    for track in midi.tracks:
        kept, carried = mido.MidiTrack(), 0
        same_port = track_port(track) == port
        for message in track:
            carried += message.time
            if hasattr(message, "channel") and not (same_port and message.channel == channel):
                continue
            kept.append(message.copy(time=carried))
            carried = 0
        out.tracks.append(kept)
    return out


# --- rendering -------------------------------------------------------------

def level(path, seconds):
    """The RMS level in dB of the first `seconds` of a WAV file (None: all of
    it), None for silence or no file."""
    try:
        frames = -1 if seconds is None else int(round(seconds * RATE))
        samples, _ = soundfile.read(str(path), frames=frames, dtype="float64", always_2d=True)
    except (RuntimeError, soundfile.LibsndfileError):
        return None
    if samples.size == 0 or 20 * numpy.log10(max(numpy.abs(samples).max(), 1e-12)) < SILENCE_DBFS:
        return None
    return 10 * numpy.log10(numpy.mean(samples ** 2))


def run(command):
    return subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0


def fluidsynth(soundfont, source, result):
    return run(["fluidsynth", "-n", "-i", "-q", "-F", str(result), "-r", str(RATE), soundfont, str(source)])


def timidity(config, source, result):
    return run(["timidity", "-c", str(config), "-Ow", "-s", str(RATE), "-o", str(result), str(source)])


def midiwav(program, soundfont, source, folder):
    """midiwav's result and its stems by channel name; None when it refused the file."""
    folder.mkdir()
    if not run([program, "--convert", "--stems=channel", "--format=s1644", "-s", soundfont, "-o", str(folder),
                str(source)]):
        return None, {}
    stem = re.compile(r"\.((?:p\d+)?ch\d\d)\.wav$")
    stems, mix = {}, None
    for path in folder.iterdir():
        found = stem.search(path.name)
        if found:
            stems[found.group(1)] = path
        elif path.suffix == ".wav":
            mix = path
    return mix, stems


def compare(source, index, args, work, pool):
    """The rows of one file: (name, midiwav, fluidsynth, timidity)."""
    folder = work / f"{index:03d}"
    folder.mkdir()
    plain = folder / "source.mid"
    plain.write_bytes(smf_bytes(source))
    try:
        midi = mido.MidiFile(plain)
        channels = sounding_channels(midi)
    except (OSError, ValueError, EOFError, KeyError) as error:
        midi, channels = None, []
        print(f"  mido cannot read {source.name}: {error}", file=sys.stderr)
    # Each render: its WAV file and the program's run, by row.
    renders = {"mix": [folder / "fluidsynth.wav", folder / "timidity.wav"]}
    for port, channel in channels:
        name = channel_name(port, channel)
        solo(midi, port, channel).save(folder / f"{name}.mid")
        renders[name] = [folder / f"{name}.fluidsynth.wav", folder / f"{name}.timidity.wav"]
    runs = {}
    for name, (fluid, timid) in renders.items():
        played = plain if name == "mix" else folder / f"{name}.mid"
        runs[name] = (pool.submit(fluidsynth, args.soundfont, played, fluid),
                      pool.submit(timidity, work / "timidity.cfg", played, timid))
    mix, stems = midiwav(args.program, args.soundfont, source, folder / "midiwav")
    try:
        # mido times neither format 2 (no one timeline) nor SMPTE divisions.
        smpte = plain.read_bytes()[12:13] >= b"\x80"
        length = midi.length if midi and not smpte else None
    except ValueError:
        length = None
    span = length + 0.5 if length is not None else soundfile.info(str(mix)).duration if mix else None

    def measured(path, done):
        return level(path, span) if done else "x"

    rows = []
    for name, (fluid, timid) in renders.items():
        if mix is None:
            ours = "x"
        elif name == "mix":
            ours = measured(mix, True)
        else:
            ours = measured(stems.pop(name), True) if name in stems else None
        rows.append((name, ours, measured(fluid, runs[name][0].result()), measured(timid, runs[name][1].result())))
    # Stems of channels mido saw no note on: the readers differ, or a port is folded.
    rows += [(name, level(path, span), None, None) for name, path in sorted(stems.items())]
    return length, rows


def shown(value):
    if value is None:
        return "-"
    if isinstance(value, str):
        return value
    return f"{value:.1f}"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=str(ROOT / "build"))
    parser.add_argument("--soundfont", default="/usr/share/sounds/sf2/FluidR3_GM.sf2")
    parser.add_argument("--jobs", type=int, default=2)
    parser.add_argument("files", nargs="*")
    args = parser.parse_args()
    args.program = str(pathlib.Path(args.build) / "bin" / "midiwav")

    with tempfile.TemporaryDirectory() as scratch, \
            concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
        work = pathlib.Path(scratch)
        (work / "timidity.cfg").write_text(f"soundfont {args.soundfont}\n")
        if args.files:
            sources = [pathlib.Path(f) for f in args.files]
        else:
            fixtures = work / "fixtures"
            fixtures.mkdir()
            shared = ROOT.parent / "shared" / "midi"
            sources = write_fixtures(fixtures) + sorted(
                p for p in shared.iterdir() if p.is_file() and p.suffix.lower() in corpus.MIDI_SUFFIXES)

        print(f"SoundFont: {args.soundfont}; levels in dB RMS, '-' silence, 'x' refused")
        summary = []
        for index, source in enumerate(sources):
            length, rows = compare(source, index, args, work, pool)
            timed = f"{length:.3f} s" if length is not None else "?"
            print(f"\n{source.name}  (mido: {timed})")
            print(f"  {'channel':<10} {'midiwav':>9} {'fluidsynth':>11} {'timidity':>9}")
            for name, ours, fluid, timid in rows:
                print(f"  {name:<10} {shown(ours):>9} {shown(fluid):>11} {shown(timid):>9}")
            heard = [{r[0] for r in rows[1:] if isinstance(r[k], float)} for k in (1, 2, 3)]
            gaps = [abs(r[1] - r[2]) for r in rows if isinstance(r[1], float) and isinstance(r[2], float)]
            summary.append((source.name, *(len(h) for h in heard), shown(rows[0][1]), shown(rows[0][2]),
                            shown(rows[0][3]), f"{max(gaps):.2f}" if gaps else "-",
                            "yes" if heard[0] == heard[1] else "no", "yes" if heard[0] == heard[2] else "no"))

        print("\nSummary: channels heard, mix level, largest midiwav-fluidsynth gap (dB), same channels heard")
        header = ("file", "mw", "fs", "tm", "mix mw", "mix fs", "mix tm", "gap", "=fs", "=tm")
        print("  {:<34} {:>3} {:>3} {:>3} {:>7} {:>7} {:>7} {:>6} {:>4} {:>4}".format(*header))
        for row in summary:
            print("  {:<34} {:>3} {:>3} {:>3} {:>7} {:>7} {:>7} {:>6} {:>4} {:>4}".format(row[0][:34], *row[1:]))


if __name__ == "__main__":
    main()
