#!/usr/bin/env bash
# The card tests' own PulseAudio server, kept apart from any other: its socket,
# runtime files, cookie and log live in DIR. A null sink is the default output
# and its monitor the default input, so that what the program plays is what it
# records, with no sound card and no desktop session (CI runs as root).
#
#   pulse-server.sh start DIR [plain]   starts it; does nothing if it already answers
#   pulse-server.sh stop DIR            stops it; does nothing if it is not running
#
# "plain": the null sink in the server's default configuration (its sample
# format, rate and latency, rewinds on), as on an ordinary desktop.
#
# Quiet when all goes well; on failure says why, with the server's log.
set -euo pipefail

if (($# < 2 || $# > 3)) || [[ $1 != start && $1 != stop ]] || [[ ${3-plain} != plain ]]; then
  echo "usage: $0 start|stop DIR [plain]" >&2
  exit 2
fi
action=$1
dir=$(realpath -m "$2")
server="unix:$dir/native"

export PULSE_RUNTIME_PATH="$dir/run" PULSE_STATE_PATH="$dir/state"
# The daemon's cookie goes here, not into the home folder.
export HOME="$dir" XDG_CONFIG_HOME="$dir/config"

answers() { pactl --server="$server" info >/dev/null 2>&1; }

if [[ $action == stop ]]; then
  if [[ -f $PULSE_RUNTIME_PATH/pid ]]; then
    pulseaudio --kill >/dev/null 2>&1 || true
  fi
  exit 0
fi

if ! command -v pulseaudio >/dev/null || ! command -v pactl >/dev/null; then
  echo "pulseaudio and pactl are needed for the sound-card tests (bash scripts/setup.sh installs them)" >&2
  exit 1
fi
answers && exit 0

# Not answering: a server of ours that hangs, or died and left its files behind.
if [[ -f $PULSE_RUNTIME_PATH/pid ]]; then
  pulseaudio --kill >/dev/null 2>&1 || true
  for _ in $(seq 20); do
    pulseaudio --check 2>/dev/null || break
    sleep 0.1
  done
  # Whatever is left is dead (a zombie counts as running): start afresh.
  rm -f "$PULSE_RUNTIME_PATH/pid"
fi
mkdir -p "$dir" "$PULSE_RUNTIME_PATH" "$PULSE_STATE_PATH" "$XDG_CONFIG_HOME"
rm -f "$dir/native"
: >"$dir/server.log"
# Float at the engine's rate: the null sink and its monitor neither resample nor
# quantise. Without rewinds, since with them a new stream on the idle null sink
# (which renders two seconds at a time) waits up to that long before it plays.
sink_options="rate=44100 format=float32le channels=2 norewinds=1"
[[ ${3-} == plain ]] && sink_options=""
cat >"$dir/server.pa" <<PA
load-module module-null-sink sink_name=midiwav_tests $sink_options
load-module module-native-protocol-unix socket="$dir/native" auth-anonymous=1
set-default-sink midiwav_tests
set-default-source midiwav_tests.monitor
PA
# --system=false with root: a per-user server for whoever runs the tests.
if ! pulseaudio --daemonize=yes --system=false --exit-idle-time=-1 -n -F "$dir/server.pa" \
  --realtime=no --high-priority=no --disable-shm=yes --use-pid-file=yes \
  --log-target=file:"$dir/server.log" >/dev/null 2>>"$dir/server.log"; then
  answers && exit 0  # another start won the race
  echo "The tests' PulseAudio server did not start. Its log:" >&2
  cat "$dir/server.log" >&2
  exit 1
fi
for _ in $(seq 50); do
  answers && exit 0
  sleep 0.1
done
echo "The tests' PulseAudio server does not answer at $server. Its log:" >&2
cat "$dir/server.log" >&2
exit 1
