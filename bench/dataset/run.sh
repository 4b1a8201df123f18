#!/usr/bin/env bash
# A dataset's rendering, midiwav beside FluidSynth's and TiMidity++'s own file
# rendering, with the same SoundFont and output format, in one run:
#   bench/dataset/run.sh [BUILD_DIRECTORY]     (default: build)
# The corpus (at least 200 files and 5 hours of music) and 200 short files are
# made by make-corpus.py from ../shared/midi alone, the same bytes every time.
# midiwav converts the corpus as one process of 2 jobs; fluidsynth -F and
# timidity -Ow convert it one process a file, 2 at a time under GNU parallel.
# For each: wall and CPU seconds of the whole batch, music hours per CPU hour,
# and the largest resident memory of one process. Then midiwav with 1 job and
# with 2 on the 200 short files, where starting each file weighs most.
# Results go to a temporary folder, removed after each command (the corpus
# takes about 3 GB as 16-bit stereo at 44.1 kHz).
set -euo pipefail
cd "$(dirname "$0")/../.."
build=$(cd "${1:-build}" && pwd)
program=$build/bin/midiwav
midi=$(cd ../shared/midi && pwd)
soundfont=/usr/share/sounds/sf2/FluidR3_GM.sf2
make_corpus=bench/dataset/make-corpus.py

for tool in parallel timidity fluidsynth /usr/bin/time python3; do
    command -v "$tool" >/dev/null || { echo "$tool missing: bash scripts/setup.sh" >&2; exit 1; }
done
[ -f "$soundfont" ] || { echo "no $soundfont (package fluid-soundfont-gm)" >&2; exit 1; }
[ -x "$program" ] || cmake --build "$build" --target midiwav templates

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 "$make_corpus" "$midi" "$work/corpus" --count 200 --hours 5
python3 "$make_corpus" "$midi" "$work/short" --count 200 --min-seconds 5 --max-seconds 15 --seed short
mapfile -t corpus <"$work/corpus/LIST"
mapfile -t short <"$work/short/LIST"

# Seconds of music in a corpus, from its index.
music() { awk -F'\t' 'NR > 1 { s += $7 } END { printf "%.3f", s }' "$1/INDEX.tsv"; }

# The figures of GNU time's FORMAT below: wall user sys maxrss_kb.
format='%e %U %S %M'

# OUT COMMAND...: runs COMMAND on its own under GNU time into OUT.
measure() {
    local out=$1
    shift
    /usr/bin/time -f "$format" -o "$out" "$@" >/dev/null 2>"$out.stderr" ||
        { echo "failed: $*" >&2; tail -n 5 "$out.stderr" >&2; exit 1; }
}

# NAME COMMAND...: runs COMMAND (one file, {} as parallel names it) per file of
# the corpus, 2 at a time, in $work/NAME; wall and CPU of the whole batch,
# memory of the largest process among those of each file.
per_file() {
    local out=$work/$1
    shift
    mkdir -p "$out/results" "$out/time"
    measure "$out/batch" parallel -j2 -q --halt now,fail=1 \
        /usr/bin/time -f "$format" -o "$out/time/{#}" "$@" :::: "$work/corpus/LIST"
    read -r wall user sys _ <"$out/batch"
    peak=$(cat "$out"/time/* | awk '$4 > m { m = $4 } END { print m }')
    echo "$wall $user $sys $peak" >"$out/figures"
    rm -rf "$out/results"
}

cores=$(nproc)
echo "machine: $cores cores, load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "corpus: ${#corpus[@]} files, $(music "$work/corpus") s of music; SoundFont: $soundfont"

export MIDIWAV_SOUNDFONT=$soundfont SDL_AUDIODRIVER=dummy
mkdir -p "$work/midiwav"
measure "$work/midiwav/figures" "$program" --convert --jobs 2 --format s1644 \
    --output "$work/midiwav/results" "${corpus[@]}"
rm -rf "$work/midiwav/results"

per_file fluidsynth fluidsynth -n -i -q -F "$work/fluidsynth/results/{/.}.wav" -r 44100 "$soundfont" {}
echo "soundfont $soundfont" >"$work/timidity.cfg"
per_file timidity timidity -c "$work/timidity.cfg" -Ow -s 44100 -o "$work/timidity/results/{/.}.wav" {}

mkdir -p "$work/short1" "$work/short2"
for jobs in 1 2; do
    measure "$work/short$jobs/figures" "$program" --convert --jobs "$jobs" --format s1644 \
        --output "$work/short$jobs/results" "${short[@]}"
    rm -rf "$work/short$jobs/results"
done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
echo

audio=$(music "$work/corpus")
printf '%-34s %8s %8s %14s %16s\n' command wall_s cpu_s music_h/cpu_h peak_MB/process
for row in "midiwav --convert --jobs 2:midiwav" "fluidsynth -F, parallel -j2:fluidsynth" \
    "timidity -Ow, parallel -j2:timidity"; do
    read -r wall user sys rss <"$work/${row##*:}/figures"
    awk -v n="${row%:*}" -v w="$wall" -v u="$user" -v s="$sys" -v r="$rss" -v a="$audio" 'BEGIN {
        printf "%-34s %8.1f %8.1f %14.1f %16.1f\n", n, w, u + s, a / (u + s), r / 1024 }'
done
echo
awk -v n="${#short[@]}" '
    FILENAME ~ /midiwav/ { mw = $1; mc = $2 + $3; mr = $4 }
    FILENAME ~ /fluidsynth/ { fw = $1; fc = $2 + $3; fr = $4 }
    FILENAME ~ /timidity/ { tc = $2 + $3 }
    FILENAME ~ /short1/ { w1 = $1 }
    FILENAME ~ /short2/ { w2 = $1 }
    END {
        printf "wall, midiwav / fluidsynth:                     %5.2f  (target <= 0.5)\n", mw / fw
        printf "music per CPU, midiwav / fluidsynth:            %5.2f  (target >= 2)\n", fc / mc
        printf "music per CPU, midiwav / timidity:              %5.2f  (target >= 1.4)\n", tc / mc
        printf "peak memory, midiwav (2 jobs) / one fluidsynth: %5.2f  (target <= 0.5)\n", mr / fr
        printf "%d short files, wall with 2 jobs / 1 job:      %5.2f  (target <= 0.55; %.1f s / %.1f s)\n",
            n, w2 / w1, w2, w1
    }' "$work"/{midiwav,fluidsynth,timidity,short1,short2}/figures
