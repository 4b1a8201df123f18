#!/usr/bin/env bash
# What shaping the results costs and does, on every file of ../shared/midi, in
# one run:
#   bench/commandline/shaping.sh [BUILD_DIRECTORY] [SOUNDFONT]
#       (default: build, /usr/share/sounds/sf2/FluidR3_GM.sf2)
# midiwav --convert at s1644 as it is, then with --tail auto, --normalize peak,
# --normalize loudness, --stems channel and --stems track, each one process of
# one job over all the files; beside them fluidsynth -F, one process a file, as
# the peer. For each: wall and CPU seconds, CPU per second of music, the
# largest resident memory, seconds of results written; and from the reports,
# the gains, the limited loudnesses, the clipped samples and the tails' lengths.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=$(cd "${1:-build}" && pwd)
soundfont=${2:-/usr/share/sounds/sf2/FluidR3_GM.sf2}
program=$build/bin/midiwav
midi=$(cd ../shared/midi && pwd)

for tool in fluidsynth /usr/bin/time python3 awk; do
    command -v "$tool" >/dev/null || { echo "$tool missing: bash scripts/setup.sh" >&2; exit 1; }
done
[ -f "$soundfont" ] || { echo "no $soundfont" >&2; exit 1; }
[ -x "$program" ] || cmake --build "$build" --target midiwav templates

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mapfile -t sources < <(awk -F'\t' -v dir="$midi" 'NR > 1 && $5 >= 1 { print dir "/" $1 }' "$midi/INDEX.tsv")
music=$(awk -F'\t' 'NR > 1 && $5 >= 1 { s += $5 } END { printf "%.3f", s }' "$midi/INDEX.tsv")

printf '%d files, %s s of music, SoundFont %s\n\n' "${#sources[@]}" "$music" "$soundfont"
printf '%-22s %8s %8s %10s %9s %12s\n' command wall_s cpu_s cpu/music max_MB results_s

# NAME OPTIONS...: midiwav over every source with OPTIONS, its report kept.
run() {
    local name=$1
    shift
    mkdir -p "$work/$name"
    /usr/bin/time -f '%e %U %S %M' -o "$work/$name.time" \
        "$program" --convert -j1 --soundfont="$soundfont" -o "$work/$name" --report="$work/$name.jsonl" \
        "$@" "${sources[@]}" >/dev/null 2>"$work/$name.stderr" || true
    read -r wall user sys rss < <(tail -n 1 "$work/$name.time")
    python3 - "$work/$name.jsonl" "$name" "$wall" "$user" "$sys" "$rss" "$music" <<'EOF'
import json, sys
path, name, wall, user, system, rss, music = sys.argv[1:]
seconds = sum(json.loads(l).get("seconds") or 0 for l in open(path) if l.strip())
cpu = float(user) + float(system)
print(f"{name:22} {float(wall):8.1f} {cpu:8.1f} {cpu / float(music):10.4f} {int(rss) / 1024:9.0f} {seconds:12.1f}")
EOF
    rm -rf "${work:?}/$name"
}

run plain
run tail-auto --tail=auto
run normalize-peak --normalize=peak
run normalize-loudness --normalize=loudness
run stems-channel --stems=channel
run stems-track --stems=track

# The peer: FluidSynth's own file rendering, one process a file, summed.
mkdir -p "$work/fluidsynth"
wall=0 cpu=0 rss=0
for source in "${sources[@]}"; do
    /usr/bin/time -f '%e %U %S %M' -o "$work/fs.time" \
        fluidsynth -q -n -i -r 44100 -O s16 -F "$work/fluidsynth/out.wav" "$soundfont" "$source" >/dev/null 2>&1 || true
    read -r w u s m < <(tail -n 1 "$work/fs.time")
    wall=$(awk -v a="$wall" -v b="$w" 'BEGIN { print a + b }')
    cpu=$(awk -v a="$cpu" -v b="$u" -v c="$s" 'BEGIN { print a + b + c }')
    ((m > rss)) && rss=$m
done
printf '%-22s %8.1f %8.1f %10.4f %9.0f %12s\n' "fluidsynth -F" "$wall" "$cpu" "$(awk -v a="$cpu" -v b="$music" 'BEGIN { print a / b }')" \
    "$((rss / 1024))" "-"

echo
python3 - "$work" <<'EOF'
import json, os, sys
work = sys.argv[1]
def entries(name):
    return {os.path.basename(e["source"]): e for e in map(json.loads, open(f"{work}/{name}.jsonl")) if e["status"] == "converted"}
plain, auto = entries("plain"), entries("tail-auto")
print("tail: file, seconds with 0.5 s, with auto, difference")
for f in sorted(plain):
    if f in auto:
        a, b = plain[f]["seconds"], auto[f]["seconds"]
        print(f"  {f:34} {a:9.3f} {b:9.3f} {b - a:+7.3f}")
for name in ("normalize-peak", "normalize-loudness"):
    e = entries(name)
    gains = [v.get("gain_db") for v in e.values() if v.get("gain_db") is not None]
    limited = sorted(f for f, v in e.items() if v.get("gain_limited"))
    if gains:
        print(f"{name}: gains {min(gains):+.2f} to {max(gains):+.2f} dB over {len(gains)} files; limited: {', '.join(limited) or 'none'}")
clipped = {f: v.get("clipped_samples") for f, v in plain.items() if (v.get("clipped_samples") or 0) > 0}
print(f"clipped at the default gain: {len(clipped)} of {len(plain)} files", clipped)
EOF
