#!/usr/bin/env bash
# The headroom Ogg Vorbis and MP3 results need below full scale, measured by
# decoding what the program writes:
#   bench/commandline/lossy-headroom.sh [BUILD_DIRECTORY] [SOUNDFONT]
#       (default: build, /usr/share/sounds/sf2/FluidR3_GM.sf2)
# Every file of ../shared/midi up to five minutes is rendered as float results
# (midiwav --convert --float) in several channel counts and rates; each result,
# then generated worst cases (square waves, noise, a sweep...), goes through
# bench_lossyheadroom: written as Ogg and MP3 with its sample peak at full
# scale, decoded, and its decoded peak printed over the sample and true peaks.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=$(cd "${1:-build}" && pwd)
soundfont=${2:-/usr/share/sounds/sf2/FluidR3_GM.sf2}
program=$build/bin/midiwav
measure=$build/bench/bench_lossyheadroom
midi=$(cd ../shared/midi && pwd)

[ -f "$soundfont" ] || { echo "no $soundfont" >&2; exit 1; }
[ -x "$program" ] || cmake --build "$build" --target midiwav templates
[ -x "$measure" ] || cmake --build "$build" --target bench_lossyheadroom

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mapfile -t sources < <(awk -F'\t' -v dir="$midi" 'NR > 1 && $5 >= 1 && $5 <= 300 { print dir "/" $1 }' "$midi/INDEX.tsv")

results=()
for layout in "2 44100" "1 44100" "2 48000" "1 22050" "1 11025" "1 8000"; do
    read -r channels rate <<<"$layout"
    out=$work/$channels-$rate
    "$program" --convert --float --channels="$channels" --rate="$rate" -s "$soundfont" -o "$out" \
        "${sources[@]}" >/dev/null 2>&1 || true
    results+=("$out"/*.wav)
done
echo "Music, ${#sources[@]} files in 6 layouts:"
"$measure" "${results[@]}"
echo
echo "Generated worst cases:"
"$measure"
