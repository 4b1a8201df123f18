#!/usr/bin/env bash
# The README's GNU parallel recipe, run as it stands (its list written by find
# from the corpus's folder), in 2 shares over the corpus of
# make-batch-corpus.sh, into folders whose names hold spaces:
#   test-parallel-shards.sh CORPUS_DIR WORK_DIR PROGRAM
# Every file converted once, the same bytes as one process, the reports
# complete; then the README's check that the sidecars pin one program,
# FluidSynth and SoundFont prints one line.
set -euo pipefail
corpus=$1 work=$2 program=$3
here=$(cd "$(dirname "$0")" && pwd)
readme=$here/../../README.md

# NAME: the indented code block after the README's line "<!-- NAME -->".
block() {
    python3 - "$readme" "$1" <<'PY'
import sys
lines = open(sys.argv[1]).read().split("\n")
start = lines.index(f"<!-- {sys.argv[2]} -->") + 1
while not lines[start].strip():
    start += 1
end = start
while end < len(lines) and (lines[end].startswith("    ") or not lines[end].strip()):
    end += 1
print("\n".join(line[4:] for line in lines[start:end]).strip())
PY
}

rm -rf -- "$work"
mkdir -p -- "$work"
cd -- "$work"
PATH=$(dirname "$program"):$PATH
midi=$corpus/midi list=$work/list out="$work/wav files" reports="$work/json reports" n=2

eval "$(block parallel-shards)"
python3 "$here/check-batch.py" complete "$corpus/LIST" "$corpus/reference" "$out" "$reports"/*.jsonl
echo "$n shares under GNU parallel: every file converted once, the same bytes and tree as one process"

pins=$(eval "$(block sidecar-pins)")
if [[ $(wc -l <<<"$pins") != 1 || -z $pins ]]; then
    echo "the README's check of the sidecars should print one line, not:" >&2
    echo "$pins" >&2
    exit 1
fi
echo "the sidecars pin one program, FluidSynth and SoundFont: $pins"
