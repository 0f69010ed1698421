#!/bin/sh
# A user at the keyboard, on an X server (Xvfb): zb-firmcast against two
# simulated routers inside a private network namespace (tests/netns-run).
#   keyboard_upgrade_test.sh <zb-firmcast> <router-sim> <screenshot dir> ok|tftp-error <image sha256 source>
# The last used address (127.0.0.2) answers the start-up check; the user then
# types the address of the router to upgrade (127.0.0.1), which has a login
# password and a different administrator password:
#   focus starts in the address field: End, BackSpaces, the new address;
#   Tab: login password; Tab: Execute; Tab: check box, space ticks it;
#   Tab: administrator password (shown only when ticked); Enter: Execute.
# ok: the image arrives whole, Esc ends the program, and the settings file
# gains the address. tftp-error: the router refuses block 700; the message
# box appears (screenshot), Enter closes it, the program logs in again and
# sets the TFTP host to none; Alt+E ends the program; the settings file is
# unchanged. In both cases the routers' console transcript is compared byte
# for byte.
set -eu
program=$1
sim=$2
shots=$3
case_name=$4
image_sum=$(sed -n 's/.*"\([0-9a-f]\{64\}\)".*/\1/p' "$5")
[ -n "$image_sum" ] || { echo "FAIL: no image checksum in $5" >&2; exit 1; }
[ -n "${DISPLAY:-}" ] || { echo "FAIL: no X display (run through tests/support/with-xvfb)" >&2; exit 1; }
. "$(dirname "$0")/../support/window_test_helpers.sh"

LOGIN=lg7Pass
ADMIN=ad9Word
work=$(mktemp -d /tmp/firmcast-e2e-XXXXXX)
pids=
app_pid=
cleanup() {
  for p in $app_pid $pids; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  for f in app.out simA.err simB.err; do [ -s "$work/$f" ] && { echo "--- $f"; tail -c 3000 "$work/$f"; echo; } >&2; done
  [ -f "$work/typed" ] && { echo "--- console transcript"; od -c "$work/typed" | tail -n 40; } >&2
  exit 1
}
# start_sim <name> <args...>: starts a simulated router, waits for READY.
start_sim() {
  name=$1
  shift
  "$sim" --store-dir "$work/$name" --transcript "$work/typed" --log "$work/$name.log" "$@" \
    >"$work/$name.ready" 2>"$work/$name.err" &
  pids="$pids $!"
  mkdir -p "$work/$name"
  wait_for 150 grep -q '^READY' "$work/$name.ready" || fail "simulated router $name did not start"
}

mkdir -p "$work/cwd" "$shots"
# Router A (the last used address) only answers the start-up check.
start_sim simA --bind 127.0.0.2 --no-tftp --max-sessions 1
if [ "$case_name" = ok ]; then
  start_sim simB --bind 127.0.0.1 --login-password "$LOGIN" --admin-password "$ADMIN"
else
  start_sim simB --bind 127.0.0.1 --login-password "$LOGIN" --admin-password "$ADMIN" \
    --tftp-error-at "700:Flash ROM is write protected"
fi

# Settings: history "10.0.0.7", last used address 127.0.0.2.
cd "$work/cwd"
printf '\010%s\0\0\0\0\0\0\0\0\0\011%s' 10.0.0.7 127.0.0.2 >ZB-FirmcastV080.dat
cp ZB-FirmcastV080.dat "$work/settings.before"

allow_x_client_leaks "$work"
private_runtime_dir "$work"
# The status line and percentage, reported on standard error.
ZB_FIRMCAST_PROGRESS=1 "$program" >"$work/app.out" 2>&1 &
app_pid=$!

wait_for 600 find_main_window "$work/window" || fail "the main window did not come up"
window=$(cat "$work/window")
wait_for 100 xdotool windowfocus --sync "$window" || fail "the main window takes no focus"
# The window is mapped; let its first paint and focus settle.
wait_for 50 sh -c "xdotool getwindowfocus | grep -qx '$window'" || fail "the main window did not get the X focus"
sleep 0.3

keys() { xdotool key --clearmodifiers --delay 30 "$@"; }
keys End BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace
xdotool type --delay 30 127.0.0.1
keys Tab
xdotool type --delay 30 "$LOGIN"
keys Tab Tab space Tab
xdotool type --delay 30 "$ADMIN"
import -window "$window" "$shots/$case_name-typed.png" 2>/dev/null || true
keys Return

status_seen() { grep -q "^status: $1" "$work/app.out"; }
# Ends the program with the given key, pressing it again while a run still
# refuses it.
end_with() {
  i=0
  while kill -0 "$app_pid" 2>/dev/null; do
    i=$((i + 1))
    [ "$i" -le 60 ] || fail "the program did not end on $1"
    xdotool windowfocus --sync "$window" 2>/dev/null || true
    keys "$1"
    wait_for 20 sh -c "! kill -0 $app_pid" || true
  done
  wait "$app_pid" || fail "the program ended with an error"
  app_pid=
}

box_open() { xdotool search --onlyvisible --name '^ZB-Firmcast$'; }
if [ "$case_name" = ok ]; then
  # Ends at the success text, or at once when a message box reports a fault
  # or the program has gone.
  wait_for 1200 sh -c "grep -q '^status: 転送は正常に終了しました' '$work/app.out' || ! kill -0 $app_pid ||
                        xdotool search --onlyvisible --name '^ZB-Firmcast\$'" || fail "the run did not end"
  kill -0 "$app_pid" 2>/dev/null || fail "the program ended before the run did"
  box_open >/dev/null 2>&1 && fail "a message box reports a fault: $(grep -a '^status: ' "$work/app.out" | tail -n1)"
  status_seen '転送は正常に終了しました' || fail "the transfer did not end well"
  import -window "$window" "$shots/ok-finished.png" 2>/dev/null || true
  end_with Escape
  size=$(wc -c <"$work/simB/exec")
  [ "$size" -eq 983040 ] || fail "the router stored $size bytes"
  [ "$(sha256sum <"$work/simB/exec" | cut -d' ' -f1)" = "$image_sum" ] || fail "the stored image differs from the built-in one"
  expected_run=$(printf '%s\r' "$LOGIN" zbdummy administrator "$ADMIN" 'console info off' 'show tftp' 'tftp host 127.0.0.1' | od -An -c)
  expected_settings=$(printf '\010%s\011%s\0\0\0\0\0\0\0\0\011%s' 10.0.0.7 127.0.0.1 127.0.0.1 | od -An -tx1)
else
  box() {
    ids=$(xdotool search --onlyvisible --name '^ZB-Firmcast$') || return 1
    echo "$ids" | head -n1 >"$work/box"
  }
  wait_for 1200 box || fail "no message box after the router's error"
  status_seen '転送は失敗しました' || fail "the status line does not say the transfer failed"
  boxid=$(cat "$work/box")
  sleep 0.3
  import -window "$boxid" "$shots/tftp-error-message-box.png" 2>/dev/null || true
  [ -f "$work/simB/exec" ] && fail "the router kept an image after its error"
  xdotool windowfocus --sync "$boxid" 2>/dev/null || true
  keys Return
  wait_for 100 sh -c "! xdotool search --onlyvisible --name '^ZB-Firmcast\$'" || fail "Enter did not close the message box"
  wait_for 300 sh -c "tail -c 15 '$work/typed' | grep -q 'tftp host none'" || fail "the TFTP host was not set to none"
  end_with alt+e
  session=$(printf '%s\r' "$LOGIN" zbdummy administrator "$ADMIN" 'console info off')
  expected_run=$( { printf '%s\r' "$LOGIN" zbdummy administrator "$ADMIN" 'console info off' 'show tftp' 'tftp host 127.0.0.1'
                    printf '%s\r' "$LOGIN" zbdummy administrator "$ADMIN" 'console info off' 'tftp host none'; } | od -An -c)
  expected_settings=$(od -An -tx1 "$work/settings.before")
fi

# The check session (empty passwords at router A), then the run's sessions.
expected=$( { printf '\r%s\r%s\r\r%s\r' zbdummy administrator 'console info off'; } | od -An -c)
expected="$expected
$expected_run"
actual_check=$(head -c 41 "$work/typed" | od -An -c)
actual_run=$(tail -c +42 "$work/typed" | od -An -c)
[ "$expected" = "$actual_check
$actual_run" ] || fail "console transcript differs; expected:
$expected"
actual_settings=$(od -An -tx1 ZB-FirmcastV080.dat)
[ "$expected_settings" = "$actual_settings" ] || fail "settings file: $actual_settings; expected $expected_settings"
echo "PASS ($case_name): keyboard only; console transcript and settings file exact"
