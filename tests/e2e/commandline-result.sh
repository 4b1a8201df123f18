#!/usr/bin/env bash
# Converts one MIDI file with the command line into a folder of its own, made
# afresh, for the end-to-end test to compare the window's result with. The
# source is named as the window names it: absolute, without "..".
#
#   commandline-result.sh PROGRAM SOUNDFONT FOLDER FORMAT SOURCE
#
# Fails as the conversion fails.
set -euo pipefail

if (($# != 5)); then
  echo "usage: $0 PROGRAM SOUNDFONT FOLDER FORMAT SOURCE" >&2
  exit 2
fi
program=$1 soundfont=$2 folder=$3 format=$4
source=$(realpath -e "$5")
rm -rf "$folder"
mkdir -p "$folder"
exec "$program" --convert --format="$format" --output="$folder" --soundfont="$soundfont" "$source"
