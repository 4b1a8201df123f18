#!/usr/bin/env bash
# The installed program as an ordinary user runs it:
#   test_install.sh BUILD_DIRECTORY MIDI_DIRECTORY [python]
# Installs into a scratch prefix, then, as a user made for the test: converts a
# file with --convert into that user's folder, and opens the window, whose
# caption names the user's results folder and whose start is quiet without a
# sound card. Then the desktop file and the Debian package; with "python", the
# Python module the tree builds, from the install and from the package.
set -euo pipefail
build=$(cd "$1" && pwd)
midi=$(cd "$2" && pwd)
python=${3:-}
user=midiwav-test
fails=0
check() {  # check DESCRIPTION COMMAND...
    if "${@:2}"; then echo "ok: $1"; else echo "FAILED: $1" >&2; fails=$((fails + 1)); fi
}

scratch=$(mktemp -d)
xvfb=
cleanup() {
    [ -z "$xvfb" ] || kill "$xvfb" 2>/dev/null || true
    rm -rf "$scratch"
}
trap cleanup EXIT
chmod 755 "$scratch"
prefix=$scratch/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null
program=$prefix/bin/midiwav

id -u "$user" >/dev/null 2>&1 || useradd --no-create-home --shell /usr/sbin/nologin "$user"
home=$scratch/home
mkdir -p "$home/Music" "$home/runtime"
cp "$midi/fanfare.midi" "$midi/nyquist_test.mid" "$home/"
chown -R "$user:" "$home"
chmod 700 "$home/runtime"
# setpriv execs the command itself, so that its process is the program's.
# A sanitized build's options go along.
as_user() {
    setpriv --reuid="$user" --regid="$user" --init-groups env -i HOME="$home" PATH=/usr/bin:/bin XDG_RUNTIME_DIR="$home/runtime" \
        MIDIWAV_SOUNDFONT=/usr/share/sounds/sf2/TimGM6mb.sf2 ${ASAN_OPTIONS:+ASAN_OPTIONS="$ASAN_OPTIONS"} \
        ${LSAN_OPTIONS:+LSAN_OPTIONS="$LSAN_OPTIONS"} ${UBSAN_OPTIONS:+UBSAN_OPTIONS="$UBSAN_OPTIONS"} \
        ${TSAN_OPTIONS:+TSAN_OPTIONS="$TSAN_OPTIONS"} "$@"
}

# The command line finds the installed templates and writes into the user's folder.
check "--convert from the install" as_user sh -c "cd '$home' && '$program' --convert --format s1644 fanfare.midi 2>'$home/convert.err'"
check "result in the user's folder" test -s "$home/fanfare.wav"
check "no result beside the program" test ! -e "$prefix/bin/Wav"

# The window: its caption names the user's results folder, and without a sound
# card the start says so in one line at most, in either input mode.
display=:$((200 + $$ % 300))
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 50); do xdpyinfo -display "$display" >/dev/null 2>&1 && break; sleep 0.1; done
window_shows() {  # window_shows INPUT_MODE MUSIC_FOLDER_PRESENT CAPTION
    if [ "$2" = yes ]; then mkdir -p "$home/Music"; else rm -rf "$home/Music"; fi
    chown -R "$user:" "$home"
    as_user env DISPLAY="$display" QT_QPA_PLATFORM=xcb MIDIWAV_INPUT="$1" \
        "$program" "$home/fanfare.midi" "$home/nyquist_test.mid" "$home/missing.mid" >/dev/null 2>"$home/window.err" &
    local pid=$! shown=1
    for _ in $(seq 100); do
        if xwininfo -display "$display" -root -tree 2>/dev/null | grep -qF "\"$3\""; then shown=0; break; fi
        sleep 0.1
    done
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    return "$shown"
}
check "caption names the music folder" window_shows synth yes "Conversion de fichiers Midi en Wav dans $home/Music/midiwav/Wav"
check "results folder made" test -d "$home/Music/midiwav/Wav"
check "quiet start, synthesiser mode ($(wc -l <"$home/window.err") lines)" test "$(wc -l <"$home/window.err")" -le 1
check "caption names the data folder" window_shows card no "Conversion de fichiers Midi en Wav dans $home/.local/share/midiwav/Wav"
check "quiet start, sound-card mode ($(wc -l <"$home/window.err") lines)" test "$(wc -l <"$home/window.err")" -le 1
cat "$home/window.err" >&2

check "desktop file valid" desktop-file-validate "$prefix/share/applications/midiwav.desktop"
check "desktop file opens MIDI files" grep -qx 'MimeType=audio/midi;audio/x-midi;' "$prefix/share/applications/midiwav.desktop"
check "man page" test -s "$prefix/share/man/man1/midiwav.1"
check "man page renders without warnings" test -z "$(man --warnings -l "$prefix/share/man/man1/midiwav.1" 2>&1 >/dev/null)"
# Every option --help gives is in the SYNOPSIS, by its long or its short name.
synopsis=$(MANWIDTH=3000 man -l "$prefix/share/man/man1/midiwav.1" 2>/dev/null | sed -n '/^SYNOPSIS/,/^DESCRIPTION/p')
synopsis_names() {  # synopsis_names LONG_OPTION: its short name too, when --help gives one
    local short
    short=$("$program" --help | grep -oE -- "-[a-zA-Z0-9], $1\b" | head -n1 | cut -c1-2)
    grep -qE -- "(^|[[ ])$1([] =|]|$)" <<<"$synopsis" || { [ -n "$short" ] && grep -qE -- "(^|[[ ])$short([] =|]|$)" <<<"$synopsis"; }
}
for option in $("$program" --help | grep -oE -- '--[a-z][a-z0-9-]*' | sort -u); do
    check "man page synopsis names $option" synopsis_names "$option"
done
check "read-me" test -s "$prefix/share/midiwav/Lisez.moi"
if [ -n "$python" ]; then
    # The Python module, from the install, renders for the user.
    modules=$prefix/lib/python3/dist-packages
    check "module stub installed" test -s "$modules/midiwav.pyi"
    check "module links no audio device library" sh -c "! readelf -d '$modules'/midiwav.*.so | grep -E 'NEEDED.*(SDL|asound)'"
    check "module renders from the install" as_user env PYTHONPATH="$modules" /usr/bin/python3 -c "
import midiwav
assert midiwav.__file__.startswith('$modules/'), midiwav.__file__
assert midiwav.render('$home/fanfare.midi').pcm().any()"
fi
check "twenty templates" test "$(ls "$prefix/share/midiwav/EchWav" | wc -l)" -eq 20

# The Debian package: its dependencies and its files.
(cd "$build" && cpack -B "$scratch/package" >/dev/null)
deb=$(ls "$scratch"/package/midiwav_*.deb)
info=$(dpkg-deb --info "$deb")
for dependency in libfluidsynth3 libqt6widgets6 libsdl2-2.0-0 libsndfile1 libsoxr0 qt6-qpa-plugins fluid-soundfont-gm \
    ${python:+python3-numpy}; do
    check "package depends on $dependency" grep -q "Depends:.*$dependency" <<<"$info"
done
contents=$(dpkg-deb --contents "$deb")
for file in ./usr/bin/midiwav ./usr/share/midiwav/EchWav/m822.wav ./usr/share/midiwav/Lisez.moi \
    ./usr/share/applications/midiwav.desktop ./usr/share/man/man1/midiwav.1 \
    ./usr/share/icons/hicolor/32x32/apps/midiwav.png; do
    check "package holds $file" grep -q " $file\$" <<<"$contents"
done
if [ -n "$python" ]; then
    python_module=./usr/lib/python3/dist-packages/midiwav.$(/usr/bin/python3 -c 'import sysconfig; print(sysconfig.get_config_var("EXT_SUFFIX")[1:])')
    for file in "$python_module" ./usr/lib/python3/dist-packages/midiwav.pyi; do
        check "package holds $file" grep -q " $file\$" <<<"$contents"
    done
    # Unpacked where apt would put it, the system's Python imports it.
    dpkg-deb --extract "$deb" "$scratch/unpacked"
    check "python3 -c 'import midiwav' from the package" env PYTHONPATH="$scratch/unpacked/usr/lib/python3/dist-packages" \
        /usr/bin/python3 -c "import midiwav; assert midiwav.__file__.startswith('$scratch/unpacked/')"
fi
echo "package: $(du -k "$deb" | cut -f1) KiB"

[ "$fails" -eq 0 ]
