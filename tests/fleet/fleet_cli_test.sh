#!/bin/sh
# zb-firmcast-cli upgrading a fleet of simulated routers (one router-sim
# serving 127.0.1.1 ... 127.0.1.N) inside a private network namespace.
#   fleet_cli_test.sh <zb-firmcast-cli> <router-sim> <image sha256 source> fleet8|ctrl-c|display|many
# fleet8: eight routers, two of them failing (another login password; a TFTP
#   error at block 100). Exit 1; the report names exactly those two with
#   their codes; the six others hold the image byte for byte; the failed
#   transfer is cleaned up ("tftp host none" reaches that router); the
#   password appears nowhere; the piped output holds no control characters.
# ctrl-c: four routers, two at once, each stalling mid-transfer; Ctrl-C
#   (SIGINT) while both run: exit 130, the two running ones are interrupted
#   and cleaned up, the two waiting ones never start.
# display: on a pseudo-terminal (script(1)) the table is redrawn in place and
#   its last frame shows every router's end; piped, the same run prints plain
#   address-prefixed lines.
# many: 130 routers of which 120 fail, piped: each failure once, the summary
#   last; and with -q only the failures and the summary.
set -eu
cli=$1
sim=$2
image_sum=$(sed -n 's/.*"\([0-9a-f]\{64\}\)".*/\1/p' "$3")
case_name=$4
[ -n "$image_sum" ] || { echo "FAIL: no image checksum in $3" >&2; exit 1; }
here=$(dirname "$0")
# The namespace check and wait_for.
. "$here/../support/window_test_helpers.sh"
. "$here/../support/scratch_dir.sh"
scratch_dir firmcast-fleet
export LC_ALL=C.UTF-8 LANGUAGE=
PASSWORD=fl33tPw

fail() {
  echo "FAIL: $*" >&2
  for f in out err report sim.err; do [ -s "$work/$f" ] && { echo "--- $f"; tail -c 4000 "$work/$f"; echo; } >&2; done
  exit 1
}
# start_fleet <args...>: one router-sim for the fleet; waits for READY.
start_fleet() {
  mkdir -p "$work/store"
  "$sim" --store-dir "$work/store" --transcript "$work/{addr}.typed" --log "$work/sim.log" \
    --login-password "$PASSWORD" --admin-password "$PASSWORD" "$@" >"$work/sim.ready" 2>"$work/sim.err" &
  pids="$pids $!"
  wait_for 100 grep -q '^READY' "$work/sim.ready" || fail "router-sim did not start"
}
# routers <n>: a fleet file of 127.0.1.1 ... 127.0.1.n with a comment and a blank line.
routers() {
  { echo "# the test fleet"; echo; i=1; while [ "$i" -le "$1" ]; do echo "127.0.1.$i   # router $i"; i=$((i + 1)); done; } \
    >"$work/routers"
}
printf '%s\n' "$PASSWORD" >"$work/pw"
chmod 600 "$work/pw"
# report_field <address> <key>: the value of a key in that router's report line.
report_field() {
  grep "\"address\":\"$1\"" "$work/report" | sed -n "s/.*\"$2\":\(\"[^\"]*\"\|[0-9-]*\).*/\1/p" | tr -d '"'
}
no_password_anywhere() {
  for f in out err report; do
    [ -f "$work/$f" ] || continue
    ! grep -q "$PASSWORD" "$work/$f" || fail "the password appears in $f"
  done
}

case $case_name in
fleet8)
  start_fleet --fleet 8 --router 127.0.1.3 --login-password other \
    --router 127.0.1.6 --tftp-error-at "100:Flash write error" \
    --router 127.0.1.8 --tftp-delay-final-ack 2000
  routers 8
  status=0
  "$cli" upgrade --routers "$work/routers" --jobs 3 --password-file "$work/pw" --report "$work/report" \
    >"$work/out" 2>"$work/err" </dev/null || status=$?
  [ "$status" -eq 1 ] || fail "exit status $status, expected 1"
  [ "$(wc -l <"$work/report")" -eq 8 ] || fail "the report does not hold 8 lines"
  # The address is the first key (tftp_host_before holds one of its own).
  failed=$(grep '"result":"failed"' "$work/report" | sed 's/^{"address":"\([0-9.]*\)".*/\1/' | sort | tr '\n' ' ')
  [ "$failed" = "127.0.1.3 127.0.1.6 " ] || fail "failed routers: '$failed'"
  [ "$(report_field 127.0.1.3 code)" = 33074 ] || fail "127.0.1.3: code $(report_field 127.0.1.3 code)"
  [ "$(report_field 127.0.1.6 code)" = 33300 ] || fail "127.0.1.6: code $(report_field 127.0.1.6 code)"
  for i in 1 2 4 5 7 8; do
    a=127.0.1.$i
    [ "$(report_field $a result)" = ok ] || fail "$a: result $(report_field $a result)"
    [ "$(report_field $a bytes)" = 983040 ] || fail "$a: bytes $(report_field $a bytes)"
    sum=$(sha256sum "$work/store/$a/exec" | cut -d' ' -f1)
    [ "$sum" = "$image_sum" ] || fail "$a did not receive the image"
  done
  [ ! -e "$work/store/127.0.1.3/exec" ] || fail "127.0.1.3 received an image"
  [ ! -e "$work/store/127.0.1.6/exec" ] || fail "127.0.1.6 kept a partial image"
  # The failed transfer is cleaned up; the refused login never reaches TFTP.
  grep -q "$(printf 'tftp host none\r')" "$work/127.0.1.6.typed" || fail "no clean-up on 127.0.1.6"
  ! grep "127.0.1.3 tftp recv" "$work/sim.log" >/dev/null || fail "127.0.1.3 saw TFTP traffic"
  grep -q "127.0.1.6 tftp recv" "$work/sim.log" || fail "the log shows no TFTP traffic at all"
  no_password_anywhere
  ! grep -q "$(printf '[\001-\011\013-\037\177]')" "$work/out" || fail "control characters in the piped output"
  grep -q '^127.0.1.6: error 33300 (0x8214): ' "$work/out" || fail "no error line for 127.0.1.6"
  tail -n 1 "$work/out" | grep -q '^全体: 成功 6  失敗 2  実行中 0  待機中 0  経過 ' || fail "summary: $(tail -n 1 "$work/out")"
  ;;

ctrl-c)
  # Each router leaves block 1000 unanswered once: the run waits 5 s there.
  start_fleet --tftp-drop-ack 1000:1 --fleet 4
  routers 4
  "$cli" upgrade --routers "$work/routers" --jobs 2 --password-file "$work/pw" --report "$work/report" \
    >"$work/out" 2>"$work/err" </dev/null &
  fleet_pid=$!
  pids="$pids $fleet_pid"
  # Both stall 5 s just past 50 %: Ctrl-C while both are there.
  both_at_half() { grep -q '^127.0.1.1: 50%' "$work/out" && grep -q '^127.0.1.2: 50%' "$work/out"; }
  wait_for 300 both_at_half || fail "the two routers never stood at 50 % together"
  kill -INT "$fleet_pid"
  status=0
  wait "$fleet_pid" || status=$?
  [ "$status" -eq 130 ] || fail "exit status $status, expected 130"
  [ "$(wc -l <"$work/report")" -eq 4 ] || fail "the report does not hold 4 lines"
  for a in 127.0.1.1 127.0.1.2; do
    [ "$(report_field $a result)" = interrupted ] || fail "$a: result $(report_field $a result)"
    grep -q "$(printf 'tftp host none\r')" "$work/$a.typed" || fail "no clean-up on $a"
    [ ! -e "$work/store/$a/exec" ] || fail "$a holds an image"
  done
  for a in 127.0.1.3 127.0.1.4; do
    [ "$(report_field $a result)" = interrupted ] || fail "$a: result $(report_field $a result)"
    [ ! -s "$work/$a.typed" ] || fail "$a was started"
  done
  grep -q '^全体: 中断します。待機中のルータは開始せず' "$work/out" || fail "no interrupt line: $(cat "$work/out")"
  no_password_anywhere
  ;;

display)
  start_fleet --fleet 3 --router 127.0.1.2 --tftp-error-at "10:Flash write error"
  routers 3
  status=0
  # A pseudo-terminal of 120 x 30 (script(1) runs the command on one).
  script -qfec "stty cols 120 rows 30; '$cli' upgrade --routers '$work/routers' --jobs 3 --password-file '$work/pw'" \
    /dev/null >"$work/out" 2>"$work/err" </dev/null || status=$?
  [ "$status" -eq 1 ] || fail "exit status $status on the terminal, expected 1"
  esc=$(printf '\033')
  grep -q "${esc}\[4A" "$work/out" || fail "the table was not redrawn in place"
  # The last frame: what follows the last cursor-up.
  last=$(awk -v RS="${esc}\\\\[4A" 'END { print }' "$work/out" | tr -d '\r' | sed "s/${esc}\[2K//g; s/${esc}\[J//g")
  echo "$last" | grep -q '^127\.0\.1\.1 .*\[####################\] 100%  成功' || fail "last frame, 127.0.1.1: $last"
  echo "$last" | grep -q '^127\.0\.1\.2 .*error 33300 (0x8214)' || fail "last frame, 127.0.1.2: $last"
  echo "$last" | grep -q '^127\.0\.1\.3 .*100%  成功' || fail "last frame, 127.0.1.3: $last"
  echo "$last" | grep -q '^成功 2  失敗 1  実行中 0  待機中 0  経過 ' || fail "last frame, summary: $last"
  # Below the table each failure once in full, then the summary again: the
  # last line on the screen, however many failed.
  tail -n 2 "$work/out" | tr -d '\r' | head -n 1 | grep -q '^127\.0\.1\.2: error 33300 (0x8214)' || fail "no failure below the table"
  tail -n 1 "$work/out" | tr -d '\r' | grep -q '^全体: 成功 2  失敗 1  実行中 0  待機中 0  経過 ' || fail "the summary is not last: $(tail -n 1 "$work/out")"
  no_password_anywhere
  # Piped: plain lines, each starting with an address (or the summary).
  status=0
  "$cli" upgrade --routers "$work/routers" --jobs 3 --password-file "$work/pw" 2>"$work/err" </dev/null |
    cat >"$work/out" || status=$?
  ! grep -q "$esc" "$work/out" || fail "escape sequences in the piped output"
  ! grep -q "$(printf '\r')" "$work/out" || fail "carriage returns in the piped output"
  ! grep -v -E '^(127\.0\.1\.[123]: |全体: )' "$work/out" || fail "a line without an address"
  grep -q '^127\.0\.1\.3: 成功 (' "$work/out" || fail "no end line for 127.0.1.3"
  ;;
many)
  # A fleet of 130 where all but ten fail (their lines give a login password
  # the routers refuse), piped: each failure is printed once, and the summary
  # is the last line.
  start_fleet --fleet 130
  { i=1; while [ "$i" -le 130 ]; do
      if [ "$i" -le 10 ]; then echo "127.0.1.$i"; else echo "127.0.1.$i wrongpw"; fi
      i=$((i + 1))
    done; } >"$work/routers"
  chmod 600 "$work/routers"
  status=0
  "$cli" upgrade --routers "$work/routers" --jobs 128 --password-file "$work/pw" --report "$work/report" \
    2>"$work/err" </dev/null | cat >"$work/out" || status=$?
  [ "$(wc -l <"$work/report")" -eq 130 ] || fail "the report does not hold 130 lines"
  [ "$(grep -c '"result":"failed"' "$work/report")" -eq 120 ] || fail "not 120 failures in the report"
  tail -n 1 "$work/out" | grep -q '^全体: 成功 10  失敗 120  実行中 0  待機中 0  経過 ' || fail "last line: $(tail -n 1 "$work/out")"
  [ "$(grep -c ': error 33074 ' "$work/out")" -eq 120 ] || fail "$(grep -c ": error " "$work/out") failure lines, expected 120"
  [ "$(grep ': error ' "$work/out" | cut -d: -f1 | sort -u | wc -l)" -eq 120 ] || fail "a failure printed twice"
  [ "$(grep -c '^全体: ' "$work/out")" -eq 1 ] || fail "more than one summary line"
  for i in 1 10; do
    sum=$(sha256sum "$work/store/127.0.1.$i/exec" | cut -d' ' -f1)
    [ "$sum" = "$image_sum" ] || fail "127.0.1.$i did not receive the image"
  done
  [ ! -e "$work/store/127.0.1.11/exec" ] || fail "127.0.1.11 received an image"
  # -q: the failures and the summary, nothing else.
  head -n 40 "$work/routers" >"$work/routers40"
  chmod 600 "$work/routers40"
  "$cli" upgrade --routers "$work/routers40" -q --jobs 32 --password-file "$work/pw" \
    2>"$work/err" </dev/null | cat >"$work/out" || true
  [ "$(wc -l <"$work/out")" -eq 31 ] || fail "-q printed $(wc -l <"$work/out") lines, expected 30 failures and the summary"
  ! grep -v -E '^(127\.0\.1\.[0-9]+: error 33074 |全体: 成功 10  失敗 30 )' "$work/out" || fail "-q printed more than failures and the summary"
  no_password_anywhere
  ;;
*)
  fail "unknown case $case_name"
  ;;
esac
echo "PASS: $case_name"
