#!/bin/sh
# zb-firmcast with a real screen reader: Orca (Debian 12's Orca 43) reads the
# program through the accessibility bus while xdotool types on the X display
# (keyboard only), against the simulated router, inside a private network
# namespace. What Orca speaks is read back from its debug record (lines
# "HH:MM:SS.us - SPEECH OUTPUT: '...'") and checked by
# tests/app/orca_speech_check.py.
#   orca_screen_reader_test.sh <zb-firmcast> <router-sim> ja|en
# The moments: the start-up router check fails (the router at the last used
# address does not answer); a password of nine characters gets a message
# box; one upgrade run; Esc during the run (refused); Esc at the end.
set -eu
program=$(realpath "$1")
sim=$(realpath "$2")
language=$3
[ -n "${DISPLAY:-}" ] || { echo "FAIL: no X display (run through tests/support/with-xvfb)" >&2; exit 1; }
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/../support/window_test_helpers.sh"

# Orca starts only when no other Orca of the same user runs on the machine:
# this one runs in a process namespace of its own.
if [ "${FIRMCAST_PRIVATE_PIDS:-}" != 1 ]; then
  FIRMCAST_PRIVATE_PIDS=1 exec unshare --pid --fork --mount-proc -- sh "$0" "$@"
fi

command -v orca >/dev/null && [ -x /usr/lib/speech-dispatcher-modules/sd_dummy ] ||
  { echo "FAIL: no Orca or speech-dispatcher (scripts/install-deps.sh installs orca, espeak-ng and speech-dispatcher-espeak-ng)" >&2; exit 1; }
command -v dbus-run-session >/dev/null || { echo "FAIL: no dbus-run-session" >&2; exit 1; }

work=$(mktemp -d /tmp/firmcast-orca-XXXXXX)
pids=
cleanup() {
  for p in $pids; do kill -9 "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  [ -n "${FIRMCAST_KEEP_ORCA_RECORD:-}" ] && cp "$work/orca.log" "$work/app.out" "$work/keys.log" "$FIRMCAST_KEEP_ORCA_RECORD/" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

start_router_sim check --bind 127.0.0.3 --no-tftp --console-silent
# The router answers the last block only after 35 s: after 25 s without an
# answer the program shows that it waits for the flash write.
start_router_sim sim --bind 127.0.0.1 --tftp-delay-final-ack 35000

# Settings: history "127.0.0.1", last used address 127.0.0.3.
mkdir "$work/cwd"
printf '\011%s\0\0\0\0\0\0\0\0\0\011%s' 127.0.0.1 127.0.0.3 >"$work/cwd/ZB-FirmcastV080.dat"

allow_x_client_leaks "$work"
private_runtime_dir "$work"
# Orca's and speech-dispatcher's settings live in a home of their own;
# speech-dispatcher speaks through its dummy module only.
mkdir -p "$work/home/.config/speech-dispatcher" "$work/prefs" "$work/py"
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share" \
  XDG_CACHE_HOME="$work/home/.cache"
cat >"$work/home/.config/speech-dispatcher/speechd.conf" <<'EOF'
AddModule "dummy" "sd_dummy" ""
DefaultModule dummy
LanguageDefaultModule "en" "dummy"
LanguageDefaultModule "ja" "dummy"
AudioOutputMethod "libao"
EOF
# Orca writes its record block-buffered: the record is opened line-buffered,
# so that it is whole however Orca ends. Orca's --debug writes every detail
# of its work (its own "ALL" level), which slows it down several times over;
# the record keeps its "INFO" level and up, where the events, the reasons
# and the speech are.
cat >"$work/py/sitecustomize.py" <<'EOF'
import builtins
import os

_record = os.environ.get("FIRMCAST_ORCA_RECORD")
_open = builtins.open


def _line_buffered_record(file, mode="r", *args, **kwargs):
    if _record and file == _record and "w" in mode:
        import orca.debug
        orca.debug.debugLevel = orca.debug.LEVEL_INFO
        return _open(file, mode, 1, encoding="utf-8")
    return _open(file, mode, *args, **kwargs)


builtins.open = _line_buffered_record
EOF

if [ "$language" = en ]; then
  unset LC_ALL LC_MESSAGES LANGUAGE
  export LANG=en_US.UTF-8
else
  unset LC_ALL LC_MESSAGES LANGUAGE
  export LANG=C.UTF-8
fi
export FIRMCAST_ORCA_RECORD="$work/orca.log"
status=0
dbus-run-session -- sh "$here/orca_session.sh" "$program" "$work" "$language" 2>"$work/session.err" || status=$?
if [ "$status" -ne 0 ]; then
  for f in session.err app.out check.err sim.err; do [ -s "$work/$f" ] && { echo "--- $f"; tail -c 3000 "$work/$f"; echo; } >&2; done
  exit "$status"
fi
