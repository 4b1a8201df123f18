#!/usr/bin/env bash
# Installs the Debian packages that midiwav needs to build, run and test.
# Run as root on Debian 12. Installs only what is missing; never prompts.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config ccache
  qt6-base-dev qt6-qpa-plugins qt6-svg-dev libqt6svg6
  libfluidsynth-dev fluidsynth timgm6mb-soundfont fluid-soundfont-gm
  libsndfile1-dev libsoxr-dev libebur128-dev libsdl2-dev libasound2-dev
  dpkg-dev file desktop-file-utils
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  fonts-liberation2 fonts-dejavu-core fontconfig
  xvfb xauth x11-utils pulseaudio pulseaudio-utils
  clang libclang-rt-14-dev
  locales
  # The batch tests: a one-node Slurm cluster and GNU parallel; the dataset
  # benchmark: its generator and the peers it measures midiwav against.
  munge slurmctld slurmd slurm-client parallel python3 jq
  timidity time
  # The Python module, its tests and benchmark; the files' own features:
  # mido reads lengths, sf3convert makes an SF3 SoundFont from a small SF2.
  pybind11-dev python3-dev python3-numpy python3-pytest python3-soundfile python3-mido
  sf3convert
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  export DEBIAN_FRONTEND=noninteractive
  # Debian starts a service as its package is installed (munge, slurmctld,
  # slurmd); the tests start their own daemons, with their own key, ports and
  # folders, so no service is started here, unless the machine already has a
  # policy of its own.
  if [ ! -e /usr/sbin/policy-rc.d ]; then
    printf '#!/bin/sh\nexit 101\n' >/usr/sbin/policy-rc.d
    chmod 755 /usr/sbin/policy-rc.d
    trap 'rm -f /usr/sbin/policy-rc.d' EXIT
  fi
  apt-get update
  apt-get install -y --no-install-recommends "${missing[@]}"
fi

# The program's messages are French, with the system's own French reasons
# (strerror); the tests read them under this locale.
if ! locale -a | grep -qix 'fr_FR.utf-\?8'; then
  sed -i 's/^# *\(fr_FR.UTF-8 UTF-8\)/\1/' /etc/locale.gen
  locale-gen
fi
