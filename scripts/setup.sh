#!/usr/bin/env bash
# Installs the Debian packages that midiwav needs to build, run and test.
# Run as root on Debian 12. Installs only what is missing; never prompts.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-qpa-plugins qt6-svg-dev libqt6svg6
  libfluidsynth-dev fluidsynth timgm6mb-soundfont fluid-soundfont-gm
  libsndfile1-dev libsoxr-dev libebur128-dev libsdl2-dev libasound2-dev
  dpkg-dev file desktop-file-utils
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  fonts-liberation2 fonts-dejavu-core fontconfig
  xvfb xauth x11-utils pulseaudio pulseaudio-utils
  clang libclang-rt-14-dev
  locales
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update
  apt-get install -y --no-install-recommends "${missing[@]}"
fi

# The program's messages are French, with the system's own French reasons
# (strerror); the tests read them under this locale.
if ! locale -a | grep -qix 'fr_FR.utf-\?8'; then
  sed -i 's/^# *\(fr_FR.UTF-8 UTF-8\)/\1/' /etc/locale.gen
  locale-gen
fi
