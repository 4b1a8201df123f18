#!/usr/bin/env bash
# The batch tests' inputs and the results they must match:
#   make-batch-corpus.sh MIDI_DIR PROGRAM DIR
# DIR/midi: twenty excerpts of the real files of MIDI_DIR (bench/dataset's
# generator), two of them renamed as collections name files (a space, Latin-1
# bytes), four moved into sub-folders under names that other folders hold too;
# DIR/LIST: their paths, one a line; DIR/reference: their results from one
# midiwav process walking DIR/midi, a result for each source, for the
# shared-out runs to match byte for byte.
set -euo pipefail
midi=$1 program=$2 dir=$3
here=$(cd "$(dirname "$0")" && pwd)

rm -rf -- "$dir"
python3 "$here/../../bench/dataset/make-corpus.py" "$midi" "$dir/midi" \
    --count 20 --min-seconds 10 --max-seconds 30 --seed batch-tests >/dev/null
mv -- "$dir/midi/0003-concerto_for_orchestra_1.mid" "$dir/midi/0003 concerto pour orchestre.mid"
mv -- "$dir/midi/0004-mapleleafrag.mid" "$dir/midi/0004-"$'\xe9t\xe9'".mid"
mkdir -p -- "$dir/midi/rock/live" "$dir/midi/jazz"
mv -- "$dir/midi/"0005-*.mid "$dir/midi/rock/song.mid"
mv -- "$dir/midi/"0006-*.mid "$dir/midi/jazz/song.mid"
mv -- "$dir/midi/"0007-*.mid "$dir/midi/rock/live/song.mid"
mv -- "$dir/midi/"0008-*.mid "$dir/midi/jazz/0003 concerto pour orchestre.mid"
find "$dir/midi" -name '*.mid' | LC_ALL=C sort >"$dir/LIST"
"$program" --convert --jobs 2 --output "$dir/reference" --recursive "$dir/midi" \
    >/dev/null 2>"$dir/reference.log" || { cat "$dir/reference.log" >&2; exit 1; }
sources=$(wc -l <"$dir/LIST") results=$(find "$dir/reference" -name '*.wav' | wc -l)
if ((sources != 20 || results != sources)); then
    echo "$sources sources, $results results in $dir/reference" >&2
    exit 1
fi
