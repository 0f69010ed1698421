#!/bin/sh
# zb-firmcast read by a screen reader: tests/app/atspi_reader.py reads the
# dialogs through the accessibility bus (at-spi2-core) inside a D-Bus
# session of its own, on an X server of its own, inside a private network
# namespace, against the simulated router on 127.0.0.1.
#   atspi_screen_reader_test.sh <zb-firmcast> <router-sim>
# The router at the last used address (127.0.0.3) refuses a command of the
# start-up check, so the check stays open with its failure at once; the run
# then goes to 127.0.0.1.
set -eu
program=$1
sim=$2
[ -n "${DISPLAY:-}" ] || { echo "FAIL: no X display (run through tests/support/with-xvfb)" >&2; exit 1; }
. "$(dirname "$0")/../support/window_test_helpers.sh"
reader="$(cd "$(dirname "$0")" && pwd)/atspi_reader.py"
# Debian's python3, which has the GObject bindings (python3-gi).
python=/usr/bin/python3
[ -x "$python" ] || python=python3
"$python" -c 'import gi; gi.require_version("Atspi", "2.0")' ||
  { echo "FAIL: no AT-SPI for python3 (scripts/install-deps.sh installs python3-gi and gir1.2-atspi-2.0)" >&2; exit 1; }

work=$(mktemp -d /tmp/firmcast-atspi-XXXXXX)
pids=
cleanup() {
  for p in $pids; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

mkdir "$work/cwd"
start_router_sim check --bind 127.0.0.3 --no-tftp --refuse "console info off"
start_router_sim sim --bind 127.0.0.1

# Settings: history "127.0.0.1", last used address 127.0.0.3.
cd "$work/cwd"
printf '\011%s\0\0\0\0\0\0\0\0\0\011%s' 127.0.0.1 127.0.0.3 >ZB-FirmcastV080.dat

allow_x_client_leaks "$work"
# The accessibility bus puts its socket under XDG_RUNTIME_DIR, named after
# the display; every test in a namespace has display :0, so each gets a
# folder of its own.
mkdir -m 700 "$work/runtime"
export XDG_RUNTIME_DIR="$work/runtime"
# The Japanese texts, whatever locale the tests run in.
unset LC_ALL LC_MESSAGES LANGUAGE
export LANG=C.UTF-8
status=0
QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 NO_AT_BRIDGE=0 dbus-run-session -- "$python" "$reader" "$program" "$work" \
  2>"$work/session.err" || status=$?
if [ "$status" -ne 0 ]; then
  for f in app.out session.err check.err sim.err; do [ -s "$work/$f" ] && { echo "--- $f"; tail -c 3000 "$work/$f"; echo; } >&2; done
  exit "$status"
fi
[ -f "$work/sim/exec" ] && [ "$(wc -c <"$work/sim/exec")" -eq 983040 ] || { echo "FAIL: the image was not written whole" >&2; exit 1; }
