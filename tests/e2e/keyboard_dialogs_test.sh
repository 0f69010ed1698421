#!/bin/sh
# Every dialog and message box ended from the keyboard alone, on an X server
# (Xvfb), inside a private network namespace (tests/netns-run).
#   keyboard_dialogs_test.sh <zb-firmcast> <screenshot dir>
# Nothing answers at the last used address (127.0.0.2), so the start-up check
# fails: Enter ends it (OK is the only button and is not focused), also
# after a click into its hint text. In the
# main window Alt+A opens the About box, which Enter and then Esc end; Enter
# runs Execute against the silent address, and the message box that reports
# the failure ends with Enter, the next one with Esc. Alt+E ends the program.
set -eu
program=$1
shots=$2
[ -n "${DISPLAY:-}" ] || { echo "FAIL: no X display (run through tests/support/with-xvfb)" >&2; exit 1; }
. "$(dirname "$0")/../support/window_test_helpers.sh"

work=$(mktemp -d /tmp/firmcast-e2e-dialogs-XXXXXX)
app_pid=
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  [ -s "$work/app.out" ] && { echo "--- app.out"; tail -c 3000 "$work/app.out"; echo; } >&2
  exit 1
}
keys() { xdotool key --clearmodifiers --delay 30 "$@"; }
TITLE='^ZB-Firmcast <QUARNE ZBN30e Rev\. 3\.02\.15>$'
# The router check: the smaller window of the main title.
find_check_window() {
  for id in $(xdotool search --onlyvisible --name "$TITLE"); do
    h=$(xdotool getwindowgeometry --shell "$id" | sed -n 's/^HEIGHT=//p')
    [ "$h" -le 220 ] && { echo "$id" >"$1"; return 0; }
  done
  return 1
}
about_open() { xdotool search --onlyvisible --name 'ZBFirmcast$'; }
box_open() { xdotool search --onlyvisible --name '^ZB-Firmcast$'; }

mkdir -p "$work/cwd" "$shots"
cd "$work/cwd"
# Settings: an empty history, last used address 127.0.0.2.
printf '\011%s' 127.0.0.2 >ZB-FirmcastV080.dat
allow_x_client_leaks "$work"
private_runtime_dir "$work"
ZB_FIRMCAST_PROGRESS=1 "$program" >"$work/app.out" 2>&1 &
app_pid=$!

check_up() { find_check_window "$work/check" || ! kill -0 "$app_pid"; }
wait_for 600 check_up || fail "the router check did not come up"
kill -0 "$app_pid" 2>/dev/null || fail "the program ended before its router check"
check=$(cat "$work/check")
# The user clicks into the hint text (read-only, several lines): Enter still
# belongs to the dialog. Enter does nothing while the check searches (OK is
# disabled); once it has failed, Enter ends it. Press again until the main
# window is there.
eval "$(xdotool getwindowgeometry --shell "$check")"
xdotool mousemove --window "$check" $((WIDTH / 2)) $((HEIGHT * 45 / 100)) click 1
i=0
until find_main_window "$work/window"; do
  i=$((i + 1))
  [ "$i" -le 30 ] || fail "Enter did not end the failed router check"
  kill -0 "$app_pid" 2>/dev/null || fail "the program ended at the router check"
  xdotool windowfocus --sync "$check" 2>/dev/null || true
  keys Return
  wait_for 20 find_main_window "$work/window" || true
done
window=$(cat "$work/window")
find_check_window "$work/check" && fail "the router check is still shown"
wait_for 100 xdotool windowfocus --sync "$window" || fail "the main window takes no focus"
wait_for 50 sh -c "xdotool getwindowfocus | grep -qx '$window'" || fail "the main window did not get the X focus"

# The About box, ended by Enter and then by Esc.
for key in Return Escape; do
  keys alt+a
  wait_for 100 about_open || fail "Alt+A did not open the About box"
  about=$(about_open | head -n1)
  [ "$key" = Return ] && { import -window "$about" "$shots/about-box.png" 2>/dev/null || true; }
  xdotool windowfocus --sync "$about" 2>/dev/null || true
  keys "$key"
  wait_for 100 sh -c "! xdotool search --onlyvisible --name 'ZBFirmcast\$'" || fail "$key did not end the About box"
  xdotool windowfocus --sync "$window" 2>/dev/null || true
done

# Execute against the silent address: a message box, ended by Enter, then by Esc.
for key in Return Escape; do
  kill -0 "$app_pid" 2>/dev/null || fail "the program ended before the run"
  keys Return
  wait_for 600 box_open || fail "no message box after Execute to a silent address"
  box=$(box_open | head -n1)
  [ "$key" = Return ] && { import -window "$box" "$shots/no-router-message-box.png" 2>/dev/null || true; }
  xdotool windowfocus --sync "$box" 2>/dev/null || true
  keys "$key"
  wait_for 100 sh -c "! xdotool search --onlyvisible --name '^ZB-Firmcast\$'" || fail "$key did not end the message box"
  kill -0 "$app_pid" 2>/dev/null || fail "the program ended with the message box"
  wait_for 100 xdotool windowfocus --sync "$window" || fail "the main window takes no focus after the box"
done

keys alt+e
wait_for 100 sh -c "! kill -0 $app_pid" || fail "the program did not end on Alt+E"
wait "$app_pid" || fail "the program ended with an error"
app_pid=
echo PASS
