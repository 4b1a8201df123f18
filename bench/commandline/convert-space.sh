#!/usr/bin/env bash
# Room and memory of one long conversion: an hour of MIDI (bench/commandline/
# long-midi.py) converted by midiwav --convert with --jobs=1, once per build:
#   bench/commandline/convert-space.sh BUILD_DIRECTORY... [-- FORMAT]   (default m811; as root)
# For each build: wall seconds, the largest resident memory (GNU time), and the
# most room taken meanwhile in the output folder and in the temporary folder.
# Temporary files may be unnamed, seen by df but not by du: both folders are
# tmpfs of their own, and their df is read every half second.
set -euo pipefail
cd "$(dirname "$0")/../.."
builds=()
format=m811
while (($#)); do
    if [ "$1" = "--" ]; then format=$2; break; fi
    builds+=("$(cd "$1" && pwd)")
    shift
done
((${#builds[@]})) || builds=("$(pwd)/build")
dpkg-query -W -f='${Status}' time 2>/dev/null | grep -q "install ok installed" ||
    DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends time >/dev/null

work=$(mktemp -d)
trap 'umount "$work/tmp" "$work/out" 2>/dev/null || true; rm -rf "$work"' EXIT
python3 bench/commandline/long-midi.py "$work/hour.mid"
mkdir -p "$work/tmp" "$work/out"
# Large enough for a float spool of an hour of stereo.
mount -t tmpfs -o size=2g tmpfs "$work/tmp"
mount -t tmpfs -o size=2g tmpfs "$work/out"

used() { df --output=used -k "$1" | tail -1 | tr -d ' '; }

printf '%-40s %8s %10s %12s %12s\n' "build ($format, 60 minutes)" "wall s" "peak RSS" "output max" "tmp max"
for build in "${builds[@]}"; do
    out=$work/out
    rm -rf "${out:?}"/*
    outBase=$(used "$out")
    tmpBase=$(used "$work/tmp")
    start=$(date +%s.%N)
    TMPDIR=$work/tmp /usr/bin/time -v -o "$work/time.txt" "$build/bin/midiwav" --convert --jobs=1 \
        --format="$format" --output="$out" "$work/hour.mid" 2>/dev/null &
    pid=$!
    outMax=0
    tmpMax=0
    while kill -0 "$pid" 2>/dev/null; do
        o=$(($(used "$out") - outBase))
        t=$(($(used "$work/tmp") - tmpBase))
        ((o > outMax)) && outMax=$o
        ((t > tmpMax)) && tmpMax=$t
        sleep 0.5
    done
    status=0
    wait "$pid" || status=$?
    ((status == 0)) || echo "$build: midiwav ended with status $status" >&2
    end=$(date +%s.%N)
    rss=$(awk -F': ' '/Maximum resident/ {print $2}' "$work/time.txt")
    printf '%-40s %8.1f %7s kB %9s kB %9s kB\n' "$build" "$(awk -v a="$start" -v b="$end" 'BEGIN {print b - a}')" "$rss" "$outMax" "$tmpMax"
    ls -l "$out"
done
