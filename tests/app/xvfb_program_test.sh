#!/bin/sh
# The zb-firmcast program on an X server (Xvfb), driven by keyboard input
# through xdotool, against the simulated router on ports 23 and 69. Runs
# inside a private network namespace (tests/netns-run) and its own X display.
#   xvfb_program_test.sh <zb-firmcast> <router-sim> <final status line>
# The router check finds the router, Enter runs a whole upgrade, Alt+E ends
# the program, and the settings file then holds the upgraded address. The
# program reports the status line in the language of the caller's locale;
# the last one it reports must be <final status line> (UTF-8).
set -eu
program=$1
sim=$2
final_status=$3
[ -n "${DISPLAY:-}" ] || { echo "FAIL: no X display (run through tests/support/with-xvfb)" >&2; exit 1; }
. "$(dirname "$0")/../support/window_test_helpers.sh"

work=$(mktemp -d /tmp/firmcast-xvfb-XXXXXX)
sim_pid=
app_pid=
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
  [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  for f in app.out sim.err typed; do [ -s "$work/$f" ] && { echo "--- $f"; head -c 2000 "$work/$f"; echo; } >&2; done
  exit 1
}

mkdir "$work/sim" "$work/cwd"
"$sim" --store-dir "$work/sim" --transcript "$work/typed" --log "$work/log" >"$work/ready" 2>"$work/sim.err" &
sim_pid=$!
wait_for 100 grep -q '^READY telnet=23 tftp=69' "$work/ready" || fail "the simulated router did not start"

# The settings file: history "10.0.0.7", last used address 127.0.0.1, so the
# start-up probe goes to the simulated router.
cd "$work/cwd"
printf '\010%s\0\0\0\0\0\0\0\0\0\011%s' 10.0.0.7 127.0.0.1 >ZB-FirmcastV080.dat

allow_x_client_leaks "$work"
private_runtime_dir "$work"
ZB_FIRMCAST_PROGRESS=1 "$program" >"$work/app.out" 2>&1 &
app_pid=$!

# The router check logs in once and closes itself; then the main window.
wait_for 200 grep -q 'console info off' "$work/typed" || fail "the router check did not reach the router"
wait_for 200 find_main_window "$work/window" || fail "the main window did not come up"
window=$(cat "$work/window")
xdotool windowfocus --sync "$window"
sleep 0.5

# Enter presses Execute, the default button.
xdotool key --clearmodifiers Return
wait_for 600 test -f "$work/sim/exec" || fail "the image was not written"
size=$(wc -c <"$work/sim/exec")
[ "$size" -eq 983040 ] || fail "the router stored $size bytes"
grep -q 'tftp host 127.0.0.1' "$work/typed" || fail "this PC was not allowed as TFTP host"
wait_for 200 grep -qxF "status: $final_status" "$work/app.out" || fail "the status line did not read: $final_status"

# Alt+E is Exit; it is enabled again once the run is over.
sleep 1
xdotool windowfocus --sync "$window" || true
xdotool key --clearmodifiers alt+e
wait_for 200 sh -c "! kill -0 $app_pid" || fail "the program did not end on Alt+E"
wait "$app_pid" || fail "the program ended with an error"
app_pid=

grep -a -q 'XDG_RUNTIME_DIR' "$work/app.out" && fail "the program found no runtime directory"

expected=$(printf '\010%s\011%s\0\0\0\0\0\0\0\0\011%s' 10.0.0.7 127.0.0.1 127.0.0.1 | od -An -tx1)
actual=$(od -An -tx1 ZB-FirmcastV080.dat)
[ "$expected" = "$actual" ] || fail "settings file: $actual"

# Once more without ZB_FIRMCAST_PROGRESS: a whole upgrade, and not one line
# of progress on standard error.
touch "$work/second-start"
sleep 1
env -u ZB_FIRMCAST_PROGRESS "$program" >"$work/app2.out" 2>&1 &
app_pid=$!
wait_for 200 find_main_window "$work/window" || fail "the main window did not come up the second time"
window=$(cat "$work/window")
xdotool windowfocus --sync "$window"
sleep 0.5
xdotool key --clearmodifiers Return
wait_for 600 test "$work/sim/exec" -nt "$work/second-start" || fail "the second upgrade was not written"
sleep 1
xdotool windowfocus --sync "$window" || true
xdotool key --clearmodifiers alt+e
wait_for 200 sh -c "! kill -0 $app_pid" || fail "the program did not end on Alt+E the second time"
app_pid=
grep -a -E '^(status|percent): ' "$work/app2.out" && fail "progress reported without ZB_FIRMCAST_PROGRESS=1"
echo "PASS: router found, upgrade written (983040 bytes), \"$final_status\", program ended by Alt+E, settings file written"
