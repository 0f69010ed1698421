#!/bin/sh
# zb-firmcast-cli checking, then upgrading with --verify, a mixed fleet of
# eight simulated routers (one router-sim serving 127.0.1.1 ... 127.0.1.8)
# inside a private network namespace:
#   1 runs the built-in revision 3.02.15 already     5 refuses the password
#   2 runs 3.01.07 and restarts with 3.02.15         6 never comes back after its flash write
#   3 runs a newer revision, 3.03.01                 7 comes back with its old revision
#   4 shows no revision in its greeting              8 runs 3.00.02 ("Rev.3.00.02") and restarts
#   fleet_check_test.sh <zb-firmcast-cli> <router-sim> <image sha256 source> check8|verify8
# check8: check --routers gives each router its plan, exit 0, and changes
#   nothing (no "tftp host" typed, no image, the state as it was); an
#   address where nothing answers and a router that says nothing are
#   planned unreachable, each with its reason, without waiting for the one
#   or longer than --connect-timeout for the other.
# verify8: upgrade --routers --verify gives each router its result and
#   report line, and each router received exactly what its result claims
#   (its image, its flash count and its transcript, from the router's side).
# check-ctrl-c: four silent routers, two checked at once; Ctrl-C while both
#   wait: exit 130, every router's line is interrupted and has no plan, the
#   two waiting ones never start.
set -eu
cli=$1
sim=$2
image_sum=$(sed -n 's/.*"\([0-9a-f]\{64\}\)".*/\1/p' "$3")
case_name=$4
[ -n "$image_sum" ] || { echo "FAIL: no image checksum in $3" >&2; exit 1; }
here=$(dirname "$0")
. "$here/../support/window_test_helpers.sh"
. "$here/../support/scratch_dir.sh"
scratch_dir firmcast-fleet-check
export LC_ALL=C.UTF-8 LANGUAGE=
PASSWORD=fl33tPw
. "$here/../support/sim_fleet_test.sh"

# The mixed fleet; each router restarts 2 s after its flash write. Further
# routers may follow as arguments.
start_mixed_fleet() {
  start_fleet --state "$work/{addr}.state" --restart-after-flash 2000 --fleet 8 "$@" \
    --router 127.0.1.1 --revision 3.02.15 \
    --router 127.0.1.3 --revision 3.03.01 \
    --router 127.0.1.4 --no-revision \
    --router 127.0.1.5 --login-password other \
    --router 127.0.1.6 --restart-after-flash never \
    --router 127.0.1.7 --keep-revision-after-flash \
    --router 127.0.1.8 --revision 3.00.02 --revision-no-space
}
{ echo "# the mixed fleet"; i=1; while [ "$i" -le 8 ]; do echo "127.0.1.$i"; i=$((i + 1)); done; } >"$work/routers"
# report_field <address> <key>: the value of a key in that router's report
# line (a string without its quotes, a number, or null).
report_field() {
  grep "^{\"address\":\"$1\"" "$work/report" | sed -n "s/.*\"$2\":\(\"[^\"]*\"\|null\|[0-9.-][0-9.-]*\).*/\1/p" | tr -d '"'
}
state_field() { sed -n "s/^$2=//p" "$work/$1.state"; }
# received_nothing <address>: no image, no flash write, the TFTP host as it
# was (none), and no "tftp host" command typed on its console.
received_nothing() {
  [ ! -e "$work/store/$1/exec" ] || fail "$1 holds an image"
  [ "$(state_field "$1" images_written)" = 0 ] || fail "$1 wrote its flash $(state_field "$1" images_written) times"
  [ "$(state_field "$1" tftp_host)" = none ] || fail "$1: TFTP host $(state_field "$1" tftp_host)"
  ! grep -q 'tftp host' "$work/$1.typed" 2>/dev/null || fail "$1 was sent a tftp host command"
  ! grep -q "$1 tftp write started" "$work/sim.log" || fail "$1 saw a TFTP write"
}
# received_image <address>: the image whole, written to its flash once.
received_image() {
  sum=$(sha256sum "$work/store/$1/exec" 2>/dev/null | cut -d' ' -f1)
  [ "$sum" = "$image_sum" ] || fail "$1 did not receive the image"
  [ "$(state_field "$1" images_written)" = 1 ] || fail "$1 wrote its flash $(state_field "$1" images_written) times"
}
no_password_anywhere() {
  for f in out err report; do
    [ -f "$work/$f" ] || continue
    ! grep -q "$PASSWORD" "$work/$f" || fail "the password appears in $f"
  done
}

case $case_name in
check8)
  start_mixed_fleet --router 127.0.1.10 --console-silent
  status=0
  start=$(date +%s.%N)
  "$cli" check --routers "$work/routers" --jobs 4 --password-file "$work/pw" --report "$work/report" \
    >"$work/out" 2>"$work/err" </dev/null || status=$?
  end=$(date +%s.%N)
  echo "check --routers of 8 routers: $(awk "BEGIN { printf \"%.1f\", $end - $start }") s"
  [ "$status" -eq 0 ] || fail "exit status $status, expected 0"
  [ "$(wc -l <"$work/report")" -eq 8 ] || fail "the report does not hold 8 lines"
  # address plan revision code
  while read -r a plan revision code; do
    [ "$(report_field "$a" plan)" = "$plan" ] || fail "$a: plan $(report_field "$a" plan), expected $plan"
    [ "$(report_field "$a" revision)" = "$revision" ] || fail "$a: revision $(report_field "$a" revision)"
    [ "$(report_field "$a" code)" = "$code" ] || fail "$a: code $(report_field "$a" code)"
    echo "$a: $(report_field "$a" plan) revision=$(report_field "$a" revision) code=$(report_field "$a" code) rtt_ms=$(report_field "$a" rtt_ms)"
  done <<'PLANS'
127.0.1.1 skip 3.02.15 0
127.0.1.2 upgrade 3.01.07 0
127.0.1.3 refuse 3.03.01 32896
127.0.1.4 upgrade null 0
127.0.1.5 refuse null 33074
127.0.1.6 upgrade 3.01.07 0
127.0.1.7 upgrade 3.01.07 0
127.0.1.8 upgrade 3.00.02 0
PLANS
  # What a logged-in check read: the TFTP host and the console's round trip.
  for i in 1 2 3 4 6 7 8; do
    a=127.0.1.$i
    grep "^{\"address\":\"$a\"" "$work/report" | grep -q '"tftp_host":{"mode":"none","address":""}' ||
      fail "$a: no TFTP host in its line"
    case $(report_field "$a" rtt_ms) in '' | null) fail "$a: no rtt_ms" ;; esac
  done
  [ "$(report_field 127.0.1.5 tftp_host)" = null ] || fail "127.0.1.5: a TFTP host without a login"
  # Nothing changed on any router.
  for i in 1 2 3 4 5 6 7 8; do received_nothing 127.0.1.$i; done
  grep -q '^127.0.1.3: 計画: 拒否、版 3.03.01、TFTP ホスト none、コンソール応答 [0-9]* ms、error 32896 (0x8080): ' "$work/out" || fail "no plan line for 127.0.1.3"
  grep -q '^127.0.1.2: 計画: 更新、版 3.01.07、TFTP ホスト none、コンソール応答 ' "$work/out" || fail "no plan line for 127.0.1.2"
  tail -n 2 "$work/out" | head -n 1 | grep -q '^全体: 成功 8  失敗 0  実行中 0  待機中 0  経過 ' ||
    fail "summary: $(tail -n 2 "$work/out")"
  tail -n 1 "$work/out" | grep -q '^全体: 計画: 更新 5  スキップ 1  拒否 2  応答なし 0$' ||
    fail "plan summary: $(tail -n 1 "$work/out")"
  # An address where nothing answers (the connection refused) and a router
  # that says nothing are planned too: unreachable, status 0, each with its
  # reason; the silent one was given the parent's --connect-timeout, and
  # typed nothing.
  printf '127.0.1.9\n127.0.1.10\n127.0.1.2\n' >"$work/routers2"
  status=0
  start=$(date +%s)
  "$cli" check --routers "$work/routers2" --connect-timeout 1 --password-file "$work/pw" --report "$work/report2" \
    >"$work/out" 2>"$work/err" </dev/null || status=$?
  end=$(date +%s)
  [ "$status" -eq 0 ] || fail "exit status $status with unreachable routers, expected 0"
  [ $((end - start)) -lt 10 ] || fail "the check took $((end - start)) s, expected less than the default 10 s wait"
  grep -q '^{"address":"127.0.1.9","result":"failed","code":32900,"message":"ﾙｰﾀのｺﾝｿｰﾙへの接続を拒否されました",.*"plan":"unreachable","revision":null,"tftp_host":null,"rtt_ms":null' \
    "$work/report2" || fail "127.0.1.9: $(cat "$work/report2")"
  grep -q '^{"address":"127.0.1.10","result":"failed","code":33073,"message":"ﾙｰﾀからの応答がありません (1 秒待ちました)",.*"plan":"unreachable","revision":null,"tftp_host":null,"rtt_ms":null' \
    "$work/report2" || fail "127.0.1.10: $(cat "$work/report2")"
  [ "$(grep -c '127.0.1.10 console accepted' "$work/sim.log")" -eq 1 ] || fail "127.0.1.10 was not connected to once"
  [ ! -s "$work/127.0.1.10.typed" ] || fail "127.0.1.10 was typed $(cat "$work/127.0.1.10.typed")"
  tail -n 1 "$work/out" | grep -q '^全体: 計画: 更新 1  スキップ 0  拒否 0  応答なし 2$' ||
    fail "plan summary: $(tail -n 1 "$work/out")"
  ;;

verify8)
  start_mixed_fleet
  status=0
  start=$(date +%s.%N)
  "$cli" upgrade --routers "$work/routers" --jobs 8 --verify 30 --password-file "$work/pw" --report "$work/report" \
    >"$work/out" 2>"$work/err" </dev/null || status=$?
  end=$(date +%s.%N)
  echo "upgrade --routers --verify 30 of 8 routers: $(awk "BEGIN { printf \"%.1f\", $end - $start }") s"
  [ "$status" -eq 1 ] || fail "exit status $status, expected 1"
  [ "$(wc -l <"$work/report")" -eq 8 ] || fail "the report does not hold 8 lines"
  # address result revision_before revision_after code
  while read -r a result before after code; do
    [ "$(report_field "$a" result)" = "$result" ] || fail "$a: result $(report_field "$a" result), expected $result"
    [ "$(report_field "$a" revision_before)" = "$before" ] || fail "$a: revision_before $(report_field "$a" revision_before)"
    [ "$(report_field "$a" revision_after)" = "$after" ] || fail "$a: revision_after $(report_field "$a" revision_after)"
    [ "$(report_field "$a" code)" = "$code" ] || fail "$a: code $(report_field "$a" code), expected $code"
    echo "$a: $(report_field "$a" result) before=$before after=$after code=$code seconds=$(report_field "$a" seconds)"
  done <<'RESULTS'
127.0.1.1 skipped 3.02.15 null 0
127.0.1.2 verified 3.01.07 3.02.15 0
127.0.1.3 refused 3.03.01 null 32896
127.0.1.4 verify-unknown null null 32899
127.0.1.5 failed null null 33074
127.0.1.6 verify-timeout 3.01.07 null 32898
127.0.1.7 not-verified 3.01.07 3.01.07 32897
127.0.1.8 verified 3.00.02 3.02.15 0
RESULTS
  # From the routers' side: the image where the result says so, nothing elsewhere.
  for i in 1 3 5; do received_nothing 127.0.1.$i; done
  for i in 2 4 6 7 8; do received_image 127.0.1.$i; done
  [ "$(state_field 127.0.1.2 revision)" = 3.02.15 ] || fail "127.0.1.2 runs $(state_field 127.0.1.2 revision)"
  [ "$(state_field 127.0.1.6 console)" = gone ] || fail "127.0.1.6: console $(state_field 127.0.1.6 console)"
  [ "$(state_field 127.0.1.7 revision)" = 3.01.07 ] || fail "127.0.1.7 runs $(state_field 127.0.1.7 revision)"
  # Without --restore-tftp-host the upgraded routers keep this PC.
  [ "$(state_field 127.0.1.2 tftp_host)" = 127.0.0.1 ] || fail "127.0.1.2: TFTP host $(state_field 127.0.1.2 tftp_host)"
  ;;
check-ctrl-c)
  start_fleet --console-silent --fleet 4
  head -n 5 "$work/routers" >"$work/routers4"
  "$cli" check --routers "$work/routers4" --jobs 2 --password-file "$work/pw" --report "$work/report" \
    >"$work/out" 2>"$work/err" </dev/null &
  fleet_pid=$!
  pids="$pids $fleet_pid"
  both_checking() { [ "$(grep -c ': コンソールを確認しています$' "$work/out")" -eq 2 ]; }
  wait_for 100 both_checking || fail "the two checks never ran together"
  kill -INT "$fleet_pid"
  status=0
  wait "$fleet_pid" || status=$?
  [ "$status" -eq 130 ] || fail "exit status $status, expected 130"
  [ "$(wc -l <"$work/report")" -eq 4 ] || fail "the report does not hold 4 lines"
  for i in 1 2 3 4; do
    [ "$(report_field 127.0.1.$i result)" = interrupted ] || fail "127.0.1.$i: result $(report_field 127.0.1.$i result)"
    [ "$(report_field 127.0.1.$i plan)" = null ] || fail "127.0.1.$i: plan $(report_field 127.0.1.$i plan)"
  done
  for i in 3 4; do [ ! -s "$work/127.0.1.$i.typed" ] || fail "127.0.1.$i was started"; done
  tail -n 1 "$work/out" | grep -q '^全体: 計画: 更新 0  スキップ 0  拒否 0  応答なし 0$' || fail "plan summary: $(tail -n 1 "$work/out")"
  ;;
*)
  fail "unknown case $case_name"
  ;;
esac
no_password_anywhere
echo "PASS: $case_name"
