#!/bin/sh
# Time from the program's start to its main window shown on screen, under a
# virtual X server:
#   scripts/startup-time.sh [PROGRAM [RUNS]]     (default: build/bin/midiwav, 5 runs)
set -eu

program=${1:-build/bin/midiwav}
runs=${2:-5}
directory=$(cd "$(dirname "$program")" && pwd -P)
program=$directory/$(basename "$program")
# The window's caption names the output folder beside the program.
title="Conversion de fichiers Midi en Wav dans $directory/Wav"

xvfb-run -a -n $((100 + $$ % 500)) -s "-screen 0 1024x768x24 -dpi 96 -noreset" sh -c '
    program=$1 title=$2 runs=$3
    i=0
    while [ "$i" -lt "$runs" ]; do
        i=$((i + 1))
        start=$(date +%s%N)
        QT_QPA_PLATFORM=xcb "$program" >"${STARTUP_LOG:-/dev/null}" 2>&1 &
        pid=$!
        until xwininfo -name "$title" 2>/dev/null | grep -q IsViewable; do
            kill -0 "$pid" 2>/dev/null || { echo "the program ended before showing its window" >&2; exit 1; }
        done
        end=$(date +%s%N)
        kill "$pid"
        wait "$pid" 2>/dev/null || true
        echo "run $i: window shown after $(( (end - start) / 1000000 )) ms"
    done
' sh "$program" "$title" "$runs"
