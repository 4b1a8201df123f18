#!/usr/bin/env bash
# midiwav --convert beside FluidSynth's and TiMidity++'s own file rendering of
# the same MIDI files with the same SoundFont, in one run:
#   bench/commandline/convert-vs-peers.sh [BUILD_DIRECTORY]     (default: build)
# For each command: wall and CPU seconds for the whole batch, CPU per second of
# audio, x real time, and the largest resident memory of any one process.
# fluidsynth and timidity convert one file per process, as they are used; their
# wall time is the sum over the files. TiMidity++ and GNU time are installed
# here for the benchmark only.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=$(cd "${1:-build}" && pwd)
program=$build/bin/midiwav
midi=$(cd ../shared/midi && pwd)
soundfont=/usr/share/sounds/sf2/FluidR3_GM.sf2
files=(mapleleafrag.mid LettingGo.mid mma_tempo.mid twinkle-kar.kar fanfare.midi)

missing=()
for p in time timidity; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
    DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}" >/dev/null
fi
[ -x "$program" ] || cmake --build "$build" --target midiwav
[ -f "$soundfont" ] || { echo "no $soundfont (package fluid-soundfont-gm)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
sources=()
for f in "${files[@]}"; do sources+=("$midi/$f"); done

# Seconds of audio: the files' lengths from INDEX.tsv.
audio=$(awk -F'\t' -v list=" ${files[*]} " 'index(list, " " $1 " ") { s += $5 } END { printf "%.3f", s }' "$midi/INDEX.tsv")

# Runs "$@" under GNU time; prints "wall user sys maxrss_kb".
measure() {
    local out
    out=$(/usr/bin/time -f '%e %U %S %M' "$@" 2>&1 >/dev/null | tail -n 1)
    echo "$out"
}

# Adds up the figures of several runs: wall, user, sys summed; memory the largest.
sum_runs() {
    awk '{ w += $1; u += $2; s += $3; if ($4 > m) m = $4 } END { printf "%.2f %.2f %.2f %d\n", w, u, s, m }'
}

row() {
    local name=$1 figures=$2
    read -r wall user sys rss <<<"$figures"
    awk -v n="$name" -v w="$wall" -v u="$user" -v s="$sys" -v r="$rss" -v a="$audio" 'BEGIN {
        cpu = u + s
        printf "%-28s %8.2f %8.2f %12.4f %10.1f %10.1f\n", n, w, cpu, cpu / a, a / w, r / 1024 }'
}

cores=$(nproc)
echo "files: ${files[*]}"
echo "audio: $audio s; SoundFont: $soundfont; cores: $cores"
printf "%-28s %8s %8s %12s %10s %10s\n" command wall_s cpu_s cpu_s/audio_s x_realtime peak_MB

row "midiwav --convert --jobs 1" "$(MIDIWAV_SOUNDFONT=$soundfont measure "$program" --convert --jobs 1 --format s1644 --output "$work" "${sources[@]}")"
row "midiwav --convert --jobs $cores" "$(MIDIWAV_SOUNDFONT=$soundfont measure "$program" --convert --jobs "$cores" --format s1644 --output "$work" "${sources[@]}")"
row "fluidsynth -F (per file)" "$(for s in "${sources[@]}"; do
    measure fluidsynth -n -i -q -F "$work/fluidsynth.wav" -r 44100 "$soundfont" "$s"
done | sum_runs)"
cfg=$work/timidity.cfg
echo "soundfont $soundfont" >"$cfg"
row "timidity -Ow (per file)" "$(for s in "${sources[@]}"; do
    measure timidity -c "$cfg" -Ow -s 44100 -o "$work/timidity.wav" "$s"
done | sum_runs)"
