#!/bin/sh
# The D-Bus session of tests/app/orca_screen_reader_test.sh: the
# accessibility bus, Orca, the program, and the keys a user presses. Every
# key and every line the program reports is written down with the time, so
# that tests/app/orca_speech_check.py can set them against Orca's record.
#   orca_session.sh <zb-firmcast> <work dir> ja|en
set -eu
program=$1
work=$2
language=$3
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/../support/window_test_helpers.sh"
pids=
cleanup() {
  for p in $pids; do kill -9 "$p" 2>/dev/null || true; done
}
trap cleanup EXIT
now() { date +%H:%M:%S.%6N; }
note() { echo "$(now) $*" >>"$work/keys.log"; }
keys() {
  note "key $*"
  xdotool key --clearmodifiers --delay 60 "$@"
}
typed() {
  note "type $1"
  xdotool type --delay 60 "$1"
}
: >"$work/keys.log"

# The accessibility bus, before Orca and the program ask for it.
/usr/libexec/at-spi-bus-launcher --launch-immediately >"$work/bus.log" 2>&1 &
pids="$pids $!"
wait_for 100 dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress ||
  { echo "FAIL: the accessibility bus did not start" >&2; exit 1; }

PYTHONPATH="$work/py${PYTHONPATH:+:$PYTHONPATH}" orca --debug --debug-file="$FIRMCAST_ORCA_RECORD" -u "$work/prefs" \
  >"$work/orca.out" 2>&1 &
orca_pid=$!
pids="$pids $orca_pid"
wait_for 600 grep -q 'ORCA: Startup complete' "$FIRMCAST_ORCA_RECORD" ||
  { echo "FAIL: Orca did not start"; tail -c 2000 "$work/orca.out"; } >&2

# The program reports its status line on standard error (one line a
# change), each line stamped with the time it arrives.
(cd "$work/cwd" && ZB_FIRMCAST_PROGRESS=1 QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_ACCESSIBILITY=1 exec "$program" 2>&1) |
  while IFS= read -r line; do echo "$(now) $line"; done >"$work/app.out" &
pids="$pids $!"
# need_app <moment>: the program still runs, or the test ends here with
# what was spoken so far.
need_app() {
  pgrep -x zb-firmcast >/dev/null && return 0
  echo "FAIL: the program ended before $1" >&2
  python3 "$here/orca_speech_check.py" "$work" "$language" || true
  exit 1
}
spoken() { grep -q "SPEECH OUTPUT: .*$1" "$FIRMCAST_ORCA_RECORD"; }
focus() {
  ids=$(xdotool search --onlyvisible --name "$1") || return 1
  id=$(echo "$ids" | head -n1)
  xdotool windowfocus --sync "$id" 2>/dev/null || return 1
  [ "$(xdotool getwindowfocus)" = "$id" ]
}
# settle: waits (up to 20 s) until Orca has gone quiet for a second, as a
# user waits for the speech of the last key before going on.
settle() {
  n=0
  last=-1
  while [ "$n" -lt 20 ]; do
    size=$(wc -c <"$FIRMCAST_ORCA_RECORD")
    [ "$size" = "$last" ] && return 0
    last=$size
    n=$((n + 1))
    sleep 1
  done
}
TITLE='^ZB-Firmcast <QUARNE ZBN30e Rev\. 3\.02\.15>$'
if [ "$language" = en ]; then
  NO_REPLY="No reply from the router."
  BOX="Invalid password."
  RESULT="The transfer completed successfully."
else
  NO_REPLY="ﾙｰﾀからの応答がありません"
  BOX="指定されたﾊﾟｽﾜｰﾄﾞが無効です"
  RESULT="転送は正常に終了しました"
fi

need_app "the router check"
# 1. The router check waits for the router's answer in vain, and fails
#    (after about 20 s); nothing is pressed until that is spoken (or until
#    it had 40 s).
wait_for 300 focus "$TITLE" || echo "FAIL: the router check did not come up" >&2
note "mark check-shown"
wait_for 400 spoken "$NO_REPLY" || true
sleep 1
note "mark check-done"
keys Tab
sleep 0.5
keys Return

# 2. The main dialog: a password of nine characters, Enter: a message box.
wait_for 300 find_main_window "$work/window" || echo "FAIL: the main dialog did not come up" >&2
need_app "the main dialog"
wait_for 100 focus "$TITLE" || true
sleep 1
keys Tab
sleep 1
typed wkqzhjvxy
settle
note "mark box-asked"
keys Return
wait_for 100 focus '^ZB-Firmcast$' || echo "FAIL: no message box" >&2
note "mark box-shown"
sleep 4
note "mark box-done"
keys Return
wait_for 100 sh -c "! xdotool search --onlyvisible --name '^ZB-Firmcast\$'" || echo "FAIL: the message box stays" >&2
wait_for 100 focus "$TITLE" || true
sleep 1
need_app "the run"
keys BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace
sleep 0.5
keys shift+Tab
sleep 0.5
keys End BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace
typed 127.0.0.1
settle

# 3. One run: no key while it goes on, until the flash ROM is being written
#    (and three seconds more); then Esc, which the run refuses.
note "mark run-asked"
keys Return
wait_for 1200 grep -q "status: .*FROM\|status: Writing to the flash ROM" "$work/app.out" ||
  echo "FAIL: the status line never showed the flash write" >&2
sleep 3
note "mark refused-asked"
keys Escape
sleep 3
note "mark refused-done"
wait_for 1200 grep -q "status: $RESULT\|status: .*失敗\|status: The transfer failed" "$work/app.out" ||
  echo "FAIL: the run did not end" >&2
sleep 5
note "mark run-done"

# 4. Esc ends the program.
wait_for 100 focus "$TITLE" || true
keys Escape
wait_for 100 sh -c '! pgrep -x zb-firmcast' || echo "FAIL: the program did not end on Esc" >&2
sleep 1
kill "$orca_pid" 2>/dev/null || true
sleep 1
python3 "$here/orca_speech_check.py" "$work" "$language"
