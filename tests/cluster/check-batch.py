#!/usr/bin/env python3
"""Checks a batch that was shared out among processes against one process's run:

    check-batch.py complete LIST REFERENCE OUTPUT REPORT...
        every source of LIST reported exactly once among the REPORTs, converted;
        OUTPUT holds REFERENCE's results with the same bytes at the same paths
        under it, one for each source, and nothing half written; the sidecars all name the same program, FluidSynth and SoundFont.
    check-batch.py interrupted LIST REFERENCE OUTPUT REPORT...
        a run killed part way: each report line whole, no source twice, only
        `converted`; the results it holds are REFERENCE's, nothing half written.
        Prints how many sources it converted.
    check-batch.py resumed LIST REFERENCE OUTPUT --before REPORT... --after REPORT...
        the run again with --resume after the killed one: each source reported
        once, `skipped` if and only if it was converted before, `converted`
        otherwise, at least one of each; then as `complete`.

Paths are bytes: LIST holds one a line; reports carry them as JSON strings."""
import json
import os
import sys


def fail(message):
    sys.exit(f"check-batch: {message}")


def list_sources(path):
    with open(path, "rb") as f:
        return [line for line in f.read().split(b"\n") if line]


def as_bytes(text):
    """A path as the reports write it, back to its bytes."""
    return os.fsencode(text)


def report_lines(paths):
    """(report, source bytes, status) of every line of the reports."""
    lines = []
    for path in paths:
        with open(path, "rb") as f:
            data = f.read()
        if data and not data.endswith(b"\n"):
            fail(f"{path}: last line not whole")
        for number, line in enumerate(data.splitlines(), 1):
            try:
                entry = json.loads(line)
            except ValueError as error:
                fail(f"{path}:{number}: not a JSON object: {error}")
            lines.append((path, as_bytes(entry["source"]), entry["status"]))
    return lines


def statuses(sources, lines, what):
    """Source -> status, each source of `lines` once and among `sources`."""
    known, seen = set(sources), {}
    for report, source, status in lines:
        if source not in known:
            fail(f"{what}: {report} reports {source!r}, which is not in the list")
        if source in seen:
            fail(f"{what}: {source!r} reported twice ({seen[source]} and {status})")
        seen[source] = status
    return seen


def files(folder):
    """(path relative to folder, path) of every file under folder, as bytes."""
    top = os.fsencode(folder)
    for parent, _, names in os.walk(top):
        for name in names:
            path = os.path.join(parent, name)
            yield os.path.relpath(path, top), path


def results(folder):
    """Path under the folder -> bytes of its results, after checking that
    nothing else is left in it but sidecars and Anom.log."""
    found = {}
    for relative, path in files(folder):
        if relative.endswith(b".wav"):
            with open(path, "rb") as f:
                found[relative] = f.read()
        elif not relative.endswith(b".wav.json") and relative != b"Anom.log":
            fail(f"{folder}: unexpected {relative!r} (a result half written?)")
    return found


def same_results(reference, output, complete):
    """OUTPUT's results are REFERENCE's, with the same bytes at the same paths;
    all of them when complete."""
    expected, got = results(reference), results(output)
    if complete and set(got) != set(expected):
        fail(f"{output}: results {sorted(set(got) ^ set(expected))} differ from one process's")
    for name, data in got.items():
        if name not in expected:
            fail(f"{output}: {name!r} is not among one process's results")
        if data != expected[name]:
            fail(f"{output}: {name!r} differs from one process's result")


def same_pins(output):
    """The sidecars agree on what makes the bytes: program, FluidSynth, SoundFont."""
    pins = set()
    for relative, path in files(output):
        if relative.endswith(b".wav.json"):
            with open(path, "rb") as f:
                sidecar = json.load(f)
            pins.add(json.dumps({k: sidecar[k] for k in PINNED}, sort_keys=True))
    if len(pins) != 1:
        fail(f"{output}: sidecars disagree on {PINNED}: {sorted(pins)}")


PINNED = ["midiwav", "fluidsynth", "soundfont_sha256"]


def complete(sources, reference, output, reports):
    seen = statuses(sources, report_lines(reports), "complete run")
    missing = [s for s in sources if s not in seen]
    if missing:
        fail(f"complete run: not reported: {missing}")
    others = {s: st for s, st in seen.items() if st != "converted"}
    if others:
        fail(f"complete run: not converted: {others}")
    same_results(reference, output, complete=True)
    if len(results(output)) != len(sources):
        fail(f"complete run: {len(results(output))} results for {len(sources)} sources")
    same_pins(output)


def main():
    if len(sys.argv) < 6:
        fail(__doc__)
    mode, sources, reference, output = sys.argv[1], list_sources(sys.argv[2]), sys.argv[3], sys.argv[4]
    rest = sys.argv[5:]
    if mode == "complete":
        complete(sources, reference, output, rest)
    elif mode == "interrupted":
        seen = statuses(sources, report_lines(rest), "killed run")
        others = {s: st for s, st in seen.items() if st != "converted"}
        if others:
            fail(f"killed run: reported other than converted: {others}")
        same_results(reference, output, complete=False)
        print(len(seen))
    elif mode == "resumed":
        if "--before" not in rest or "--after" not in rest:
            fail(__doc__)
        split = rest.index("--after")
        before = statuses(sources, report_lines(rest[1:split]), "killed run")
        after_lines = report_lines(rest[split + 1 :])
        after = statuses(sources, after_lines, "resumed run")
        for source in sources:
            expected = "skipped" if before.get(source) == "converted" else "converted"
            if after.get(source) != expected:
                fail(f"resumed run: {source!r} {after.get(source, 'not reported')}, expected {expected}")
        if not any(s == "skipped" for s in after.values()) or not any(s == "converted" for s in after.values()):
            fail("resumed run: the killed run should have left some files done and some not")
        same_results(reference, output, complete=True)
        same_pins(output)
    else:
        fail(__doc__)


if __name__ == "__main__":
    main()
