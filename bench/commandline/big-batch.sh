#!/usr/bin/env bash
# A big batch of small files, midiwav --convert beside a plain fluidsynth -F
# loop over the same files under GNU parallel:
#   bench/commandline/big-batch.sh [-n COUNT] [-f FLUIDSYNTH_COUNT] [-s SOUNDFONT] [BUILD_DIRECTORY]
# COUNT files (2000 by default; 100000 for the real figure) of 1.3 to 2.8 s are
# made by bench/dataset/make-corpus.py from ../shared/midi, the same bytes
# every time. fluidsynth -F renders the first FLUIDSYNTH_COUNT of them (all by
# default): it loads the SoundFont for every file, so a part of a very big
# batch is enough for its rates.
# For midiwav: the time to the first result and the files per second with 1 and
# 2 jobs, the CPU seconds per file, the resident memory in the first and last
# tenth of the batch (2 jobs), --resume of the finished batch and one share of
# four (--shard=1/4) in an empty folder. Results are 16-bit stereo at 44.1 kHz.
# CPU seconds are user + system of the whole process tree (GNU time): quote
# them rather than wall time on a shared machine.
set -euo pipefail
cd "$(dirname "$0")/../.."
count=2000
fluidCount=
soundfont=$(readlink -f /usr/share/sounds/sf2/default-GM.sf2)
while getopts "n:f:s:" option; do
    case $option in
    n) count=$OPTARG ;;
    f) fluidCount=$OPTARG ;;
    s) soundfont=$(readlink -f "$OPTARG") ;;
    *) exit 2 ;;
    esac
done
shift $((OPTIND - 1))
build=$(cd "${1:-build}" && pwd)
program=$build/bin/midiwav
fluidCount=${fluidCount:-$count}
((fluidCount > count)) && fluidCount=$count

for tool in parallel fluidsynth /usr/bin/time python3; do
    command -v "$tool" >/dev/null || { echo "$tool missing: bash scripts/setup.sh" >&2; exit 1; }
done
[ -x "$program" ] || cmake --build "$build" --target midiwav templates

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 bench/dataset/make-corpus.py ../shared/midi "$work/corpus" --count "$count" \
    --min-seconds 1.3 --max-seconds 2.8 >/dev/null
list=$work/corpus/LIST
head -n "$count" "$list" >"$work/list"
list=$work/list
head -n "$fluidCount" "$list" >"$work/fluid-list"
bytes=$(xargs -d '\n' cat <"$list" | wc -c)

now() { date +%s.%N; }
# Seconds from $1 to $2, two decimals.
span() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", b - a }'; }
# user + system seconds from a GNU time file of "%U %S %M".
cpu() { awk '{ printf "%.2f", $1 + $2 }' "$1"; }

# midiwav OUT_FOLDER NAME OPTION... : a run whose results' paths are counted as
# they come on standard output; the first one's time and, every 0.2 s, the
# resident memory with the results done so far go to $work/NAME.*.
midiwav() {
    local out=$1 name=$2
    shift 2
    mkdir -p "$out"
    rm -f "$work/fifo" "$work/$name.first"
    mkfifo "$work/fifo"
    while IFS= read -r line; do
        [ -f "$work/$name.first" ] || now >"$work/$name.first"
        echo "$line"
    done <"$work/fifo" >"$work/$name.paths" &
    local reader=$!
    local start
    start=$(now)
    /usr/bin/time -f "%U %S %M" -o "$work/$name.time" "$program" --convert -s "$soundfont" -f s1644 \
        -o "$out" --files-from "$list" "$@" >"$work/fifo" 2>/dev/null &
    local timer=$!
    local pid=
    while [ -z "$pid" ] && kill -0 "$timer" 2>/dev/null; do
        pid=$(pgrep -P "$timer" || true)
    done
    : >"$work/$name.rss"
    while [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; do
        rss=$(awk '/VmRSS/ { print $2 }' "/proc/$pid/status" 2>/dev/null || true)
        [ -n "$rss" ] && echo "$(wc -l <"$work/$name.paths") $rss" >>"$work/$name.rss"
        sleep 0.2
    done
    wait "$timer" || true
    wait "$reader" || true
    local end
    end=$(now)
    echo "$(span "$start" "$end")" >"$work/$name.wall"
    if [ -f "$work/$name.first" ]; then span "$start" "$(cat "$work/$name.first")" >"$work/$name.firstSeconds"; else echo - >"$work/$name.firstSeconds"; fi
}

# Largest resident memory in MB while the results done were within [from, to).
rssBetween() {
    awk -v from="$1" -v to="$2" '$1 >= from && $1 < to && $2 > m { m = $2 } END { printf "%.0f", m / 1024 }' "$3"
}

midiwav "$work/out1" j1 --jobs=1 --resume
midiwav "$work/out2" j2 --jobs=2 --resume
midiwav "$work/out2" resume --jobs=2 --resume
midiwav "$work/out4" shard --jobs=2 --shard=1/4

# fluidsynth -F, one process a file, 1 and then 2 at a time.
fluid() {
    local jobs=$1 name=fluid$1
    mkdir -p "$work/$name"
    local start
    start=$(now)
    /usr/bin/time -f "%U %S %M" -o "$work/$name.time" parallel -j "$jobs" --joblog "$work/$name.log" \
        /usr/bin/time -f %M -o "$work/$name/{#}.rss" fluidsynth -q -n -i -r 44100 -F "$work/$name/{#}.wav" \
        "$soundfont" {} :::: "$work/fluid-list" >/dev/null 2>&1 || true
    span "$start" "$(now)" >"$work/$name.wall"
    # The first job to end, from the joblog's start times and run times.
    awk -v s="$start" 'NR > 1 { e = $3 + $4; if (m == "" || e < m) m = e } END { printf "%.2f", m - s }' \
        "$work/$name.log" >"$work/$name.firstSeconds"
    cat "$work/$name"/*.rss | sort -n | tail -1 | awk '{ printf "%.0f", $1 / 1024 }' >"$work/$name.rssMax"
    rm -f "$work/$name"/*.wav
}
fluid 1
fluid 2

done1=$(wc -l <"$work/j1.paths")
done2=$(wc -l <"$work/j2.paths")
tenth=$((count / 10))
printf 'Big batch: %d generated files of 1.3 to 2.8 s (%d bytes together), s1644, %s\n' \
    "$count" "$bytes" "$(basename "$soundfont")"
printf 'fluidsynth -F renders %d of them, one process a file under GNU parallel.\n\n' "$fluidCount"
printf '%-34s %14s %14s %14s %14s\n' "" "midiwav -j1" "midiwav -j2" "fluidsynth x1" "fluidsynth x2"
printf '%-34s %14s %14s %14s %14s\n' "results" "$done1" "$done2" "$fluidCount" "$fluidCount"
printf '%-34s %14s %14s %14s %14s\n' "first result after (s)" "$(cat "$work/j1.firstSeconds")" \
    "$(cat "$work/j2.firstSeconds")" "$(cat "$work/fluid1.firstSeconds")" "$(cat "$work/fluid2.firstSeconds")"
rate() { awk -v n="$1" -v t="$2" 'BEGIN { printf "%.1f", (t > 0 ? n / t : 0) }'; }
printf '%-34s %14s %14s %14s %14s\n' "files per second (wall)" "$(rate "$done1" "$(cat "$work/j1.wall")")" \
    "$(rate "$done2" "$(cat "$work/j2.wall")")" "$(rate "$fluidCount" "$(cat "$work/fluid1.wall")")" \
    "$(rate "$fluidCount" "$(cat "$work/fluid2.wall")")"
perFile() { awk -v c="$1" -v n="$2" 'BEGIN { printf "%.1f", (n > 0 ? 1000 * c / n : 0) }'; }
printf '%-34s %14s %14s %14s %14s\n' "CPU ms per file (user+sys)" "$(perFile "$(cpu "$work/j1.time")" "$done1")" \
    "$(perFile "$(cpu "$work/j2.time")" "$done2")" "$(perFile "$(cpu "$work/fluid1.time")" "$fluidCount")" \
    "$(perFile "$(cpu "$work/fluid2.time")" "$fluidCount")"
printf '%-34s %14s %14s %14s %14s\n' "resident MB, first tenth" "$(rssBetween 0 "$tenth" "$work/j1.rss")" \
    "$(rssBetween 0 "$tenth" "$work/j2.rss")" "$(cat "$work/fluid1.rssMax")" "$(cat "$work/fluid2.rssMax")"
printf '%-34s %14s %14s %14s %14s\n' "resident MB, last tenth" "$(rssBetween $((count - tenth)) $((count + 1)) "$work/j1.rss")" \
    "$(rssBetween $((count - tenth)) $((count + 1)) "$work/j2.rss")" "(one file)" "(one file)"
printf '%-34s %14s %14s %14s %14s\n' "--resume of the finished batch (s)" "" "$(cat "$work/resume.wall")" "-" "-"
printf '%-34s %14s %14s %14s %14s\n' "--shard=1/4 of it (s)" "" "$(cat "$work/shard.wall")" "-" "-"
