#!/usr/bin/env bash
# Fuzzes the MIDI file reader under AddressSanitizer and UndefinedBehaviorSanitizer
# (signed integer overflow named among its checks: lengths are hostile input)
# for SECONDS (60 when not given), from the seeds kept in tests/midi/corpus, the
# damaged files of tests/midi/damaged and the real files of ../shared/midi.
#
#   bash bench/fuzz-midifile.sh [SECONDS] [BUILD_DIR]
#
# Builds only the fuzz target, with clang, in BUILD_DIR (build-fuzz when not
# given). What the fuzzer learns stays in BUILD_DIR/fuzz/corpus for the next
# session. A crash, a sanitizer report, an input read for longer than
# MIDIWAV_FUZZ_TIMEOUT seconds (20: an input takes a millisecond, but a loaded
# machine stretches that) or one that needs more than 2 GB fails the run. The
# input is left in BUILD_DIR/fuzz/artifacts, and so is every input that took
# over a second: each is kept in tests/midi/damaged with its expected outcome.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
build=${2:-build-fuzz}
timeout=${MIDIWAV_FUZZ_TIMEOUT:-20}

if [[ ! -f $build/CMakeCache.txt ]]; then
  CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMIDIWAV_FUZZ=ON >/dev/null
fi
cmake --build "$build" --target fuzz_midifile -j2

work=$build/fuzz
mkdir -p "$work/corpus" "$work/artifacts"
log=$work/last-run.log
# Its malformed/ folder too: the fuzzer reads folders whole.
shared=../shared/midi

# New inputs go to the first folder; the others are only read.
set +e
"$build/tests/fuzz_midifile" \
  -dict=tests/midi/midifile.dict \
  -max_total_time="$seconds" \
  -max_len=32768 -timeout="$timeout" -report_slow_units=1 \
  -rss_limit_mb=2048 \
  -print_final_stats=1 \
  -artifact_prefix="$work/artifacts/" \
  "$work/corpus" tests/midi/corpus tests/midi/damaged "$shared" >"$log" 2>&1
status=$?
set -e

grep -E '^#[0-9]+[[:space:]]+DONE|^Done [0-9]+ runs|stat::number_of_executed_units|stat::peak_rss_mb|Slow unit|ERROR|SUMMARY' "$log" || true
if ((status != 0)); then
  tail -n 60 "$log"
  echo "fuzz-midifile: the reader failed; the input is in $work/artifacts/" >&2
fi
exit "$status"
