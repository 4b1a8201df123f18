#!/usr/bin/env bash
# CPU of the window converting one MIDI file, beside FluidSynth's own file
# rendering of the same file with the same SoundFont:
#   bench/window/window-vs-fluidsynth.sh [BUILD_DIRECTORY [FILE [RUNS [--fast]]]]
# (defaults: build, test-karaoke-kar.mid from the shared MIDI files, 5 runs, real time).
# The window is bench_window: the real window and media, offscreen, one file
# converted in 44 KHz 16-bit stereo, as `fluidsynth -F` writes it. Each figure
# is the median of the runs, user + system CPU of the whole process from GNU
# time; "run" is the window's own count from "Convertir" to the end of the run
# (its SoundFont loaded before), "less loading" fluidsynth's without the CPU of
# loading the SoundFont (the same command on a MIDI file that holds nothing).
set -euo pipefail
cd "$(dirname "$0")/../.."
build=$(cd "${1:-build}" && pwd)
midi=$(cd ../shared/midi && pwd)
file=${2:-test-karaoke-kar.mid}
runs=${3:-5}
pacing=${4:-}
source=$midi/$file
soundfont=/usr/share/sounds/sf2/FluidR3_GM.sf2
driver=$build/bench/bench_window

dpkg-query -W -f='${Status}' time 2>/dev/null | grep -q "install ok installed" ||
    DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends time >/dev/null
[ -x "$driver" ] || cmake --build "$build" --target bench_window
[ -f "$soundfont" ] || { echo "no $soundfont (package fluid-soundfont-gm)" >&2; exit 1; }
[ -f "$source" ] || { echo "no $source" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=dummy MIDIWAV_SOUNDFONT=$soundfont

# Runs "$@" under GNU time; prints "wall cpu", then what the command printed
# on its standard output.
measure() {
    /usr/bin/time -o "$work/time" -f '%e %U %S' "$@" >"$work/out"
    awk '{ printf "%.2f %.2f\n", $1, $2 + $3 }' "$work/time"
    cat "$work/out"
}

median() {
    sort -n | awk '{ v[NR] = $1 } END { printf "%.3f", NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

window_wall=() window_cpu=() run_wall=() run_cpu=() fluid_wall=() fluid_cpu=() load_cpu=()
for ((i = 0; i < runs; ++i)); do
    mapfile -t lines < <(measure "$driver" $pacing "$source")
    read -r wall cpu <<<"${lines[0]}"
    window_wall+=("$wall") window_cpu+=("$cpu")
    # "run: W s wall, C s CPU"
    read -r _ rwall _ _ rcpu _ <<<"${lines[1]}"
    run_wall+=("$rwall") run_cpu+=("$rcpu")

    mapfile -t lines < <(measure fluidsynth -n -i -q -r 44100 -F "$work/fluidsynth.wav" "$soundfont" "$source")
    read -r wall cpu <<<"${lines[0]}"
    fluid_wall+=("$wall") fluid_cpu+=("$cpu")
    mapfile -t lines < <(measure fluidsynth -n -i -q -r 44100 -F "$work/empty.wav" "$soundfont" "$midi/test-empty.mid")
    read -r _ cpu <<<"${lines[0]}"
    load_cpu+=("$cpu")
done

ww=$(printf '%s\n' "${window_wall[@]}" | median)
wc=$(printf '%s\n' "${window_cpu[@]}" | median)
rw=$(printf '%s\n' "${run_wall[@]}" | median)
rc=$(printf '%s\n' "${run_cpu[@]}" | median)
fw=$(printf '%s\n' "${fluid_wall[@]}" | median)
fc=$(printf '%s\n' "${fluid_cpu[@]}" | median)
lc=$(printf '%s\n' "${load_cpu[@]}" | median)
length=$(awk -F'\t' -v f="$file" '$1 == f { print $5 }' "$midi/INDEX.tsv")

echo "file: $file (${length:-?} s); SoundFont: $(basename "$soundfont"); window: ${pacing:-real time}; medians of $runs runs"
printf "%-36s %8s %8s\n" command wall_s cpu_s
printf "%-36s %8.2f %8.2f\n" "midiwav window (whole process)" "$ww" "$wc"
printf "%-36s %8.2f %8.2f\n" "fluidsynth -F (whole process)" "$fw" "$fc"
printf "%-36s %8.2f %8.2f\n" "midiwav window, run only" "$rw" "$rc"
printf "%-36s %8s %8.2f\n" "fluidsynth -F, less loading" "" "$(awk -v a="$fc" -v b="$lc" 'BEGIN { print a - b }')"
# Per converted file: the window loads its SoundFont once for all the files it
# converts, fluidsynth -F once for each file, as each is used.
awk -v w="$wc" -v f="$fc" -v r="$rc" 'BEGIN {
    printf "CPU ratio window / fluidsynth: whole processes %.2f; per converted file (run / whole) %.2f\n", w / f, r / f }'
