#!/bin/sh
# Pictures of the main window after start-up, under a virtual X server:
#   scripts/screenshot.sh [BUILD_DIRECTORY [OUTPUT_DIRECTORY]]
# writes form1.png (the main window), about.png and readme.png (with the about
# or the read-me window open over it) into OUTPUT_DIRECTORY (default:
# BUILD_DIRECTORY/screenshots).
set -eu

build=${1:-build}
out=${2:-$build/screenshots}
program=$build/tests/midiwav_screenshot
[ -x "$program" ] || cmake --build "$build" --target midiwav_screenshot
mkdir -p "$out"

# The start-up derives its folders from the program directory; use a scratch one.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/bin"
cp "$(dirname "$0")/../windows/Lisez.moi" "$scratch/bin/Lisez.moi"

run() {
    xvfb-run -a -n $((100 + $$ % 500)) -s "-screen 0 1024x768x24 -dpi 96 -noreset" env QT_QPA_PLATFORM=xcb "$program" "$@"
}
run "$out/form1.png" "$scratch/bin"
run "$out/about.png" "$scratch/bin" about
run "$out/readme.png" "$scratch/bin" readme
ls "$out"/form1.png "$out"/about.png "$out"/readme.png
