#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test; exits non-zero on any failure.
# Then runs the whole suite again under AddressSanitizer and UndefinedBehaviorSanitizer
# (build-asan/) and under ThreadSanitizer (build-tsan/), and fuzzes the MIDI file
# reader for a minute (build-fuzz/). A sanitizer's report fails its test; leaks
# wholly inside other projects' libraries are suppressed by tests/sanitizers/lsan.supp,
# each with its reason. Tests labelled "unsanitized" (batches run by Slurm and
# GNU parallel, minutes of conversions that test the scripts rather than more of
# the program) run in build/ only.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
(cd build && ctest --output-on-failure --timeout 30)

sanitizers=$PWD/tests/sanitizers

# DIR SANITIZERS [TARGET...]: configures DIR for the sanitizers and builds the
# targets (all when none is given), benchmarks left out.
sanitized_build() {
  local dir=$1 list=$2
  shift 2
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" \
    -DMIDIWAV_SANITIZE="$list" -DMIDIWAV_BENCHMARKS=OFF -DMIDIWAV_PYTHON=OFF
  cmake --build "$dir" -j"$(nproc)" ${1:+--target "$@"}
}

sanitized_build build-asan address,undefined
(
  cd build-asan
  export ASAN_OPTIONS=detect_leaks=1:check_initialization_order=1:strict_init_order=1
  export LSAN_OPTIONS=suppressions=$sanitizers/lsan.supp:print_suppressions=0
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  ctest --output-on-failure --timeout 60 --label-exclude "^unsanitized$"
)

sanitized_build build-tsan thread
(
  cd build-tsan
  # The libraries the project does not build (Qt, GLib, SDL, FluidSynth and its
  # OpenMP runtime) are not instrumented: what their own code does with memory,
  # through the allocator and the like, is not looked at, as it cannot be judged
  # without their locks (Qt Test's watchdog thread is one of them). No test
  # starts a program while threads of its own run (tests/media/CMakeLists.txt
  # says why); one that did would be stopped by the sanitizer at its next thread.
  export TSAN_OPTIONS=ignore_noninstrumented_modules=1:second_deadlock_stack=1:halt_on_error=1
  ctest --output-on-failure --timeout 120 --label-exclude "^unsanitized$"
)

bash bench/fuzz-midifile.sh 60
