#!/bin/sh
# zb-firmcast-cli under signals, a full disk, a router that refuses the
# clean-up and a trickling console, against the simulated router inside a
# private network namespace. The router's side is read from its state file
# (tftp_host) and its transcript (the last lines typed on its console).
#   cli_signal_test.sh <zb-firmcast-cli> <router-sim> <case>
# signals: a single run stopped by SIGHUP, SIGTERM, SIGQUIT and SIGINT in
#   each phase: the console (a silent console), the transfer (a stalled
#   block), every block acknowledged (the final answer held back): status
#   128 + the signal; the report's result, phase and tftp_host_after; the
#   router's TFTP host afterwards (none after a stop before the flash write,
#   this PC while it flashes, never touched in the console phase); the
#   console never opened again once every block is acknowledged.
#   The router check (check ADDRESS) against a silent console under each
#   of them: status 128 + the signal, result interrupted.
# flash-wait: the same once the engine waits for the flash write (SIGHUP).
# group-term: SIGTERM to the fleet parent and each of its runs at once, as
#   a service manager stops a whole service: one stop, status 143, every
#   running router cleaned up, the others not-started, no process left.
# parent-killed: the fleet parent killed with SIGKILL while its runs
#   transfer: each run ends as interrupted and cleans up its router.
# parent-killed-flashing: the same while the routers write their flash:
#   nothing more reaches their consoles.
# fleet-flashing: a fleet stopped by Ctrl-C while two of its routers write
#   their flash and a third is still transferring: the power-off warning
#   names the two flashing routers and not the third; their consoles are
#   never opened again (this PC stays their TFTP host), while the third is
#   cleaned up. Then the same on a pseudo-terminal: the live table, redrawn
#   in place, never overwrites the warning.
# child-killed: one run of a fleet killed with SIGKILL mid-transfer: the
#   parent logs in to its router again in a clean-up alone and sets its TFTP
#   host back to none; the report line says so (phase transfer,
#   tftp_host_after none) and times the console, the transfer and the
#   clean-up. The other router is upgraded as usual.
# child-killed-flashing: the runs killed while their routers write their
#   flash: nothing more reaches the consoles, and the report says that the
#   TFTP host is unknown; the lines time the console, the transfer and the
#   flash write.
# report-full: --report /dev/full (single run and fleet), and a 4 KiB tmpfs
#   that fills midway through a fleet of 24's report: a message, status 1, and
#   only whole, valid lines in the file.
# refused-cleanup: a failed transfer whose "tftp host none" the router
#   refuses: the report says phase cleanup, tftp_host_after unknown.
# trickle-timeout: a console that says one byte every 0.9 s against
#   --timeout 3: the run ends within seconds, as timed out.
# verify-interrupt: Ctrl-C while --verify logs in again to a router that
#   never comes back from its flash write: the login waiting for it ends at
#   once; status 130, result interrupted, the image received, the router
#   keeps this PC.
set -eu
cli=$1
sim=$2
case_name=$3
here=$(dirname "$0")
. "$here/../support/window_test_helpers.sh"
. "$here/../support/scratch_dir.sh"
scratch_dir firmcast-signals
export LC_ALL=C.UTF-8 LANGUAGE=
PASSWORD=s1gPw
sim_pid=
fail() {
  echo "FAIL: $*" >&2
  for f in out err report sim.err sim.log; do [ -s "$work/$f" ] && { echo "--- $f"; tail -c 3000 "$work/$f"; echo; } >&2; done
  exit 1
}

# The fleet parent ("$cli upgrade --routers") among the descendants of a
# process: other tests may run fleets of the same program at the same time.
fleet_under() {
  for p in $(pgrep -P "$1"); do
    if tr '\0' ' ' <"/proc/$p/cmdline" 2>/dev/null | grep -q "^$cli upgrade --routers"; then
      echo "$p"
      return 0
    fi
    fleet_under "$p" && return 0
  done
  return 1
}
printf '%s\n' "$PASSWORD" >"$work/pw"
chmod 600 "$work/pw"

# start_sim <args...>: a router-sim (a fleet with --fleet N), its state file
# and transcript per address.
start_sim() {
  rm -rf "$work/store" "$work"/*.typed "$work"/*.state "$work/sim.ready"
  mkdir -p "$work/store"
  "$sim" --store-dir "$work/store" --transcript "$work/{addr}.typed" --state "$work/{addr}.state" \
    --log "$work/sim.log" --login-password "$PASSWORD" --admin-password "$PASSWORD" "$@" \
    >"$work/sim.ready" 2>"$work/sim.err" &
  sim_pid=$!
  pids="$pids $sim_pid"
  wait_for 100 grep -q '^READY' "$work/sim.ready" || fail "router-sim did not start"
}
stop_sim() {
  kill "$sim_pid" 2>/dev/null || true
  wait "$sim_pid" 2>/dev/null || true
}
# field <key>: the value of a key in the (last) report line.
field() { tail -n 1 "$work/report" | sed -n "s/.*\"$1\":\(\"[^\"]*\"\|[0-9-]*\).*/\1/p" | tr -d '"'; }
field_of() { grep "\"address\":\"$1\"" "$work/report" | sed -n "s/.*\"$2\":\(\"[^\"]*\"\|[0-9-]*\).*/\1/p" | tr -d '"'; }
# The phases a router's line times, in their order: "console transfer cleanup".
phases_of() {
  grep "\"address\":\"$1\"" "$work/report" | /usr/bin/python3 -c '
import json, sys
for line in sys.stdin:
    print("".join(name + " " for name in json.loads(line).get("phases", {})), end="")'
}
host_of() { sed -n 's/^tftp_host=//p' "$work/$1.state"; }
# The number of "tftp host" lines typed on that router's console.
tftp_lines() { tr '\r' '\n' <"$work/$1.typed" 2>/dev/null | grep -c '^tftp host' || true; }
last_line() { tr '\r' '\n' <"$work/$1.typed" | grep -v '^$' | tail -n 1; }
signal_number() { case $1 in HUP) echo 1 ;; INT) echo 2 ;; QUIT) echo 3 ;; TERM) echo 15 ;; esac; }
# none_left <pid...>: none of these processes is left (zombies count as gone).
none_left() {
  for p in "$@"; do
    st=$(ps -o stat= -p "$p" 2>/dev/null || true)
    [ -z "$st" ] || [ "${st#Z}" != "$st" ] || return 1
  done
}

# single <signal> <phase> <sim options...>: one run, the signal in that phase.
single() {
  sig=$1
  phase=$2
  shift 2
  start_sim --router 127.0.1.9 --tftp-host none "$@"
  rm -f "$work/report"
  "$cli" upgrade 127.0.1.9 --password-file "$work/pw" --report "$work/report" >"$work/out" 2>"$work/err" </dev/null &
  run=$!
  case $phase in
  console) wait_for 100 grep -q 'console accepted' "$work/sim.log" || fail "$sig/$phase: no console session" ;;
  transfer) wait_for 300 grep -q ' 50%' "$work/out" || fail "$sig/$phase: the transfer never reached 50 %" ;;
  acked) wait_for 300 grep -q ' 100%' "$work/out" || fail "$sig/$phase: the transfer never reached 100 %" ;;
  flashing) wait_for 400 grep -q 'FROM に書き込み' "$work/out" || fail "$sig/$phase: no flash write" ;;
  esac
  sleep 0.2
  kill -"$sig" "$run"
  status=0
  wait "$run" || status=$?
  expected=$((128 + $(signal_number "$sig")))
  [ "$status" -eq "$expected" ] || fail "$sig/$phase: exit status $status, expected $expected"
  [ "$(wc -l <"$work/report")" -eq 1 ] || fail "$sig/$phase: the report does not hold one line"
  [ "$(field result)" = interrupted ] || fail "$sig/$phase: result $(field result)"
  case $phase in
  console)
    [ "$(field phase)" = console ] || fail "$sig/$phase: phase $(field phase)"
    [ "$(field tftp_host_after)" = unchanged ] || fail "$sig/$phase: tftp_host_after $(field tftp_host_after)"
    [ "$(tftp_lines 127.0.1.9)" -eq 0 ] || fail "$sig/$phase: tftp host typed"
    [ "$(host_of 127.0.1.9)" = none ] || fail "$sig/$phase: router's TFTP host $(host_of 127.0.1.9)"
    ;;
  transfer)
    [ "$(field phase)" = transfer ] || fail "$sig/$phase: phase $(field phase)"
    [ "$(field tftp_host_after)" = none ] || fail "$sig/$phase: tftp_host_after $(field tftp_host_after)"
    [ "$(last_line 127.0.1.9)" = "tftp host none" ] || fail "$sig/$phase: last console line $(last_line 127.0.1.9)"
    [ "$(host_of 127.0.1.9)" = none ] || fail "$sig/$phase: router's TFTP host $(host_of 127.0.1.9)"
    ;;
  acked | flashing)
    [ "$(field phase)" = flashing ] || fail "$sig/$phase: phase $(field phase)"
    [ "$(field tftp_host_after)" = this-pc ] || fail "$sig/$phase: tftp_host_after $(field tftp_host_after)"
    [ "$(tftp_lines 127.0.1.9)" -eq 1 ] || fail "$sig/$phase: the console was opened again"
    [ "$(host_of 127.0.1.9)" = 127.0.0.1 ] || fail "$sig/$phase: router's TFTP host $(host_of 127.0.1.9)"
    grep -q 'FROM\|フラッシュ' "$work/out" "$work/err" || fail "$sig/$phase: no word of the flash write"
    ;;
  esac
  none_left "$run" || fail "$sig/$phase: a program is left"
  stop_sim
}

# check_stopped <signal>: the router check, stopped by the signal while the
# console says nothing.
check_stopped() {
  sig=$1
  start_sim --router 127.0.1.9 --tftp-host none --console-silent
  rm -f "$work/report"
  "$cli" check 127.0.1.9 --report "$work/report" >"$work/out" 2>"$work/err" </dev/null &
  run=$!
  wait_for 100 grep -q 'console accepted' "$work/sim.log" || fail "check/$sig: no console session"
  sleep 0.2
  kill -"$sig" "$run"
  status=0
  wait "$run" || status=$?
  expected=$((128 + $(signal_number "$sig")))
  [ "$status" -eq "$expected" ] || fail "check/$sig: exit status $status, expected $expected"
  [ "$(field result)" = interrupted ] || fail "check/$sig: result $(field result)"
  [ "$(tftp_lines 127.0.1.9)" -eq 0 ] || fail "check/$sig: tftp host typed"
  none_left "$run" || fail "check/$sig: a program is left"
  stop_sim
}

# fleet_start <jobs> <n>: a fleet run of 127.0.1.1 ... 127.0.1.n in the background.
fleet_start() {
  { i=1; while [ "$i" -le "$2" ]; do echo "127.0.1.$i"; i=$((i + 1)); done; } >"$work/routers"
  rm -f "$work/report"
  "$cli" upgrade --routers "$work/routers" --jobs "$1" --password-file "$work/pw" --report "$work/report" \
    >"$work/out" 2>"$work/err" </dev/null &
  fleet=$!
}
both_at() { grep -q "^127.0.1.1: $1" "$work/out" && grep -q "^127.0.1.2: $1" "$work/out"; }

case $case_name in
signals)
  for sig in HUP TERM QUIT INT; do
    single "$sig" console --console-silent
    single "$sig" transfer --tftp-drop-ack 1000:1
    single "$sig" acked --tftp-delay-final-ack 600000
    check_stopped "$sig"
  done
  ;;
flash-wait)
  single HUP flashing --tftp-delay-final-ack 600000
  ;;
group-term)
  start_sim --fleet 4 --tftp-host none --tftp-drop-ack 1000:1
  fleet_start 2 4
  wait_for 300 both_at 50% || fail "the two routers never stood at 50 % together"
  children=$(pgrep -P "$fleet" | tr '\n' ' ')
  [ -n "$children" ] || fail "no runs under the fleet"
  # The fleet and its runs at once, as a service stop signals the group. The
  # fleet is this shell's child, so it is there to be signalled (a zombie at
  # worst); a run it has already reaped may be gone by the time kill gets
  # to it, which is no fault.
  # shellcheck disable=SC2086
  kill -TERM "$fleet" $children 2>/dev/null || true
  status=0
  wait "$fleet" || status=$?
  [ "$status" -eq 143 ] || fail "exit status $status, expected 143"
  [ "$(wc -l <"$work/report")" -eq 4 ] || fail "the report does not hold 4 lines"
  for a in 127.0.1.1 127.0.1.2; do
    [ "$(field_of $a result)" = interrupted ] || fail "$a: result $(field_of $a result)"
    [ "$(field_of $a phase)" = transfer ] || fail "$a: phase $(field_of $a phase)"
    [ "$(field_of $a tftp_host_after)" = none ] || fail "$a: tftp_host_after $(field_of $a tftp_host_after)"
    [ "$(last_line $a)" = "tftp host none" ] || fail "$a: last console line $(last_line $a)"
    [ "$(host_of $a)" = none ] || fail "$a: TFTP host $(host_of $a)"
  done
  for a in 127.0.1.3 127.0.1.4; do
    [ "$(field_of $a phase)" = not-started ] || fail "$a: phase $(field_of $a phase)"
    [ ! -s "$work/$a.typed" ] || fail "$a was started"
  done
  # shellcheck disable=SC2086
  none_left $children || fail "a program is left"
  ;;
parent-killed)
  start_sim --fleet 2 --tftp-host none --tftp-drop-ack 1000:1
  fleet_start 2 2
  wait_for 300 both_at 50% || fail "the two routers never stood at 50 % together"
  children=$(pgrep -P "$fleet" | tr '\n' ' ')
  kill -KILL "$fleet"
  wait "$fleet" 2>/dev/null || true
  cleaned() { [ "$(last_line 127.0.1.1)" = "tftp host none" ] && [ "$(last_line 127.0.1.2)" = "tftp host none" ]; }
  wait_for 150 cleaned || fail "the runs did not clean up: $(last_line 127.0.1.1) / $(last_line 127.0.1.2)"
  # shellcheck disable=SC2086
  wait_for 50 none_left $children || fail "a run is left"
  for a in 127.0.1.1 127.0.1.2; do [ "$(host_of $a)" = none ] || fail "$a: TFTP host $(host_of $a)"; done
  ;;
parent-killed-flashing)
  start_sim --fleet 2 --tftp-host none --tftp-delay-final-ack 600000
  fleet_start 2 2
  wait_for 300 both_at 100% || fail "the two routers never stood at 100 % together"
  sleep 0.3
  children=$(pgrep -P "$fleet" | tr '\n' ' ')
  kill -KILL "$fleet"
  wait "$fleet" 2>/dev/null || true
  # shellcheck disable=SC2086
  wait_for 100 none_left $children || fail "a run is left"
  for a in 127.0.1.1 127.0.1.2; do
    [ "$(tftp_lines $a)" -eq 1 ] || fail "$a: its console was opened again"
    [ "$(host_of $a)" = 127.0.0.1 ] || fail "$a: TFTP host $(host_of $a)"
  done
  ;;
fleet-flashing)
  start_sim --fleet 3 --tftp-host none --tftp-delay-final-ack 600000 --router 127.0.1.3 --tftp-drop-ack 1000:1000
  fleet_start 3 3
  wait_for 300 both_at 100% || fail "the two routers never stood at 100 % together"
  grep -q "^127.0.1.3: 50%" "$work/out" || fail "127.0.1.3 is not in its transfer"
  sleep 0.3
  cat "$work/127.0.1.1.typed" "$work/127.0.1.2.typed" >"$work/typed-before"
  kill -INT "$fleet"
  status=0
  wait "$fleet" || status=$?
  [ "$status" -eq 130 ] || fail "exit status $status, expected 130"
  warning=$(grep 'FROM に書き込み中' "$work/out" || true)
  [ "$(printf '%s\n' "$warning" | grep -c .)" -eq 1 ] || fail "not one power-off warning: $warning"
  case $warning in
  *127.0.1.1*127.0.1.2* | *127.0.1.2*127.0.1.1*) ;;
  *) fail "the warning does not name both flashing routers: $warning" ;;
  esac
  case $warning in *127.0.1.3*) fail "the warning names the router that transfers: $warning" ;; esac
  [ "$(wc -l <"$work/report")" -eq 3 ] || fail "the report does not hold 3 lines"
  for a in 127.0.1.1 127.0.1.2; do
    [ "$(field_of $a phase)" = flashing ] || fail "$a: phase $(field_of $a phase)"
    [ "$(field_of $a tftp_host_after)" = this-pc ] || fail "$a: tftp_host_after $(field_of $a tftp_host_after)"
    [ "$(host_of $a)" = 127.0.0.1 ] || fail "$a: TFTP host $(host_of $a)"
  done
  cat "$work/127.0.1.1.typed" "$work/127.0.1.2.typed" | cmp -s - "$work/typed-before" ||
    fail "a console was opened again while its router flashed"
  [ "$(field_of 127.0.1.3 phase)" = transfer ] || fail "127.0.1.3: phase $(field_of 127.0.1.3 phase)"
  [ "$(last_line 127.0.1.3)" = "tftp host none" ] || fail "127.0.1.3: last console line $(last_line 127.0.1.3)"
  # On a pseudo-terminal of 120 x 30 (script(1)), with the live table.
  stop_sim
  rm -f "$work/sim.log" "$work/report"
  start_sim --fleet 2 --tftp-host none --tftp-delay-final-ack 600000
  printf '127.0.1.1\n127.0.1.2\n' >"$work/routers"
  script -qfec "stty cols 120 rows 30; '$cli' upgrade --routers '$work/routers' --jobs 2 --password-file '$work/pw' \
      --report '$work/report'" /dev/null >"$work/out" 2>"$work/err" </dev/null &
  term=$!
  flashing_both() { [ "$(grep -c 'final ACK held back' "$work/sim.log")" -ge 2 ]; }
  wait_for 300 flashing_both || fail "terminal: the routers never wrote their flash"
  sleep 0.5
  # The fleet parent under this script(1), not another test's fleet.
  fleet=$(fleet_under "$term") || fail "terminal: no fleet"
  kill -INT "$fleet"
  wait "$term" || true
  [ "$(wc -l <"$work/report")" -eq 2 ] || fail "terminal: the report does not hold 2 lines"
  # Past the warning's line, the cursor never goes up more lines than were
  # written after it.
  python3 - "$work/out" <<'PY' || fail "terminal: the warning is missing or overwritten"
import re, sys
out = open(sys.argv[1], 'rb').read().decode('utf-8', 'replace')
at = out.find('FROM に書き込み中のルータがあります')
if at < 0 or '127.0.1.1' not in out[at:out.find('\n', at)] or '127.0.1.2' not in out[at:out.find('\n', at)]:
    sys.exit('no warning naming both routers')
rest = out[out.find('\n', at) + 1:]
below = 0
for m in re.finditer(r'\n|\x1b\[(\d+)A', rest):
    if m.group(0) == '\n':
        below += 1
    elif int(m.group(1)) > below:
        sys.exit('the cursor goes up %s lines with %d below the warning' % (m.group(1), below))
    else:
        below -= int(m.group(1))
PY
  ;;
child-killed)
  start_sim --fleet 2 --tftp-host none --tftp-drop-ack 1000:1
  fleet_start 2 2
  wait_for 300 both_at 50% || fail "the two routers never stood at 50 % together"
  run1=$(pgrep -P "$fleet" -f "upgrade 127.0.1.1 ")
  [ -n "$run1" ] || fail "no run for 127.0.1.1"
  typed_before=$(wc -c <"$work/127.0.1.1.typed")
  [ "$(tftp_lines 127.0.1.1)" -eq 1 ] || fail "the run did not set the TFTP host"
  kill -KILL "$run1"
  status=0
  wait "$fleet" || status=$?
  [ "$status" -eq 1 ] || fail "exit status $status, expected 1"
  [ "$(wc -l <"$work/report")" -eq 2 ] || fail "the report does not hold 2 lines"
  [ "$(field_of 127.0.1.1 result)" = failed ] || fail "result $(field_of 127.0.1.1 result)"
  [ "$(field_of 127.0.1.1 phase)" = transfer ] || fail "phase $(field_of 127.0.1.1 phase)"
  [ "$(field_of 127.0.1.1 tftp_host_after)" = none ] ||
    fail "tftp_host_after $(field_of 127.0.1.1 tftp_host_after)"
  [ "$(phases_of 127.0.1.1)" = "console transfer cleanup " ] || fail "phases $(phases_of 127.0.1.1)"
  [ "$(field_of 127.0.1.2 result)" = ok ] || fail "127.0.1.2: result $(field_of 127.0.1.2 result)"
  # What was typed after the kill: a login with the password, then "tftp host none" last.
  tail -c +"$((typed_before + 1))" "$work/127.0.1.1.typed" | tr '\r' '\n' | grep -v '^$' >"$work/after-kill"
  [ "$(head -n 1 "$work/after-kill")" = "$PASSWORD" ] || fail "no login after the kill: $(cat "$work/after-kill")"
  [ "$(tail -n 1 "$work/after-kill")" = "tftp host none" ] || fail "typed after the kill: $(cat "$work/after-kill")"
  [ "$(grep -c '^tftp host' "$work/after-kill")" -eq 1 ] || fail "typed after the kill: $(cat "$work/after-kill")"
  ! grep -q '^show' "$work/after-kill" || fail "the clean-up did more than set the TFTP host"
  [ "$(host_of 127.0.1.1)" = none ] || fail "TFTP host $(host_of 127.0.1.1)"
  grep -q "^127.0.1.1: .*none" "$work/out" || fail "no word of the clean-up"
  ;;
child-killed-flashing)
  start_sim --fleet 2 --tftp-host none --tftp-delay-final-ack 600000
  fleet_start 2 2
  wait_for 300 both_at 100% || fail "the two routers never stood at 100 % together"
  sleep 0.3
  cat "$work/127.0.1.1.typed" "$work/127.0.1.2.typed" >"$work/typed-before"
  children=$(pgrep -P "$fleet" | tr '\n' ' ')
  # shellcheck disable=SC2086
  kill -KILL $children
  status=0
  wait "$fleet" || status=$?
  [ "$status" -eq 1 ] || fail "exit status $status, expected 1"
  [ "$(wc -l <"$work/report")" -eq 2 ] || fail "the report does not hold 2 lines"
  for a in 127.0.1.1 127.0.1.2; do
    [ "$(field_of $a phase)" = flashing ] || fail "$a: phase $(field_of $a phase)"
    [ "$(field_of $a tftp_host_after)" = unknown ] || fail "$a: tftp_host_after $(field_of $a tftp_host_after)"
    [ "$(phases_of $a)" = "console transfer flashing " ] || fail "$a: phases $(phases_of $a)"
    [ "$(host_of $a)" = 127.0.0.1 ] || fail "$a: TFTP host $(host_of $a)"
  done
  cat "$work/127.0.1.1.typed" "$work/127.0.1.2.typed" | cmp -s - "$work/typed-before" ||
    fail "a console was opened again while its router flashed"
  ;;
report-full)
  start_sim --fleet 24 --tftp-host none
  status=0
  "$cli" upgrade 127.0.1.1 --password-file "$work/pw" --report /dev/full >"$work/out" 2>"$work/err" </dev/null ||
    status=$?
  [ "$status" -eq 1 ] || fail "single run on /dev/full: status $status"
  grep -q 'レポートを書けませんでした' "$work/err" || fail "single run on /dev/full: no message"
  { i=1; while [ "$i" -le 24 ]; do echo "127.0.1.$i"; i=$((i + 1)); done; } >"$work/routers"
  status=0
  "$cli" upgrade --routers "$work/routers" --jobs 4 --password-file "$work/pw" --report /dev/full \
    >"$work/out" 2>"$work/err" </dev/null || status=$?
  [ "$status" -eq 1 ] || fail "fleet on /dev/full: status $status"
  grep -q 'レポートを書けませんでした' "$work/err" || fail "fleet on /dev/full: no message"
  # A disk of one page that fills midway through the fleet's lines.
  mkdir -p "$work/small"
  status=0
  unshare -m sh -c 'mount -t tmpfs -o size=4k tmpfs "$1" && "$2" upgrade --routers "$3" --jobs 4 \
      --password-file "$4" --report "$1/report" >"$5/out" 2>"$5/err" </dev/null; s=$?; cp "$1/report" "$5/report"; exit $s' \
    sh "$work/small" "$cli" "$work/routers" "$work/pw" "$work" || status=$?
  [ "$status" -eq 1 ] || fail "fleet on a small disk: status $status"
  grep -q 'レポートを書けませんでした' "$work/err" || fail "fleet on a small disk: no message"
  lines=$(wc -l <"$work/report")
  [ "$lines" -gt 0 ] && [ "$lines" -lt 24 ] || fail "fleet on a small disk: $lines lines"
  [ "$(tail -c 1 "$work/report" | od -An -c | tr -d ' ')" = '\n' ] || fail "the report ends in half a line"
  python3 -c 'import json,sys; [json.loads(l) for l in open(sys.argv[1])]' "$work/report" ||
    fail "a report line is not JSON"
  ;;
refused-cleanup)
  start_sim --router 127.0.1.9 --tftp-host none --tftp-error-at "10:Flash write error" --refuse "tftp host none"
  status=0
  "$cli" upgrade 127.0.1.9 --password-file "$work/pw" --report "$work/report" >"$work/out" 2>"$work/err" </dev/null ||
    status=$?
  [ "$status" -eq 1 ] || fail "exit status $status"
  [ "$(field result)" = failed ] || fail "result $(field result)"
  [ "$(field phase)" = cleanup ] || fail "phase $(field phase)"
  [ "$(field tftp_host_after)" = unknown ] || fail "tftp_host_after $(field tftp_host_after)"
  [ "$(last_line 127.0.1.9)" = "tftp host none" ] || fail "no clean-up tried"
  [ "$(host_of 127.0.1.9)" = 127.0.0.1 ] || fail "the router's TFTP host $(host_of 127.0.1.9)"
  grep -q 'none に戻せませんでした' "$work/out" "$work/err" || fail "no word of the refused clean-up"
  ;;
trickle-timeout)
  start_sim --router 127.0.1.9 --tftp-host none --trickle --write-gap-ms 900
  status=0
  start=$(date +%s)
  "$cli" upgrade 127.0.1.9 --timeout 3 --password-file "$work/pw" --report "$work/report" >"$work/out" \
    2>"$work/err" </dev/null || status=$?
  took=$(($(date +%s) - start))
  [ "$status" -eq 1 ] || fail "exit status $status"
  [ "$took" -le 10 ] || fail "the run took $took s"
  [ "$(field result)" = timeout ] || fail "result $(field result)"
  [ "$(field phase)" = console ] || fail "phase $(field phase)"
  grep -q '制限時間 (3 秒)' "$work/out" "$work/err" || fail "no word of the time limit"
  ;;
verify-interrupt)
  start_sim --router 127.0.1.9 --tftp-host none --restart-after-flash never
  "$cli" upgrade 127.0.1.9 --verify 600 --password-file "$work/pw" --report "$work/report" >"$work/out" \
    2>"$work/err" </dev/null &
  run=$!
  wait_for 300 grep -q '版を確かめています' "$work/out" || fail "no verify"
  sleep 0.5
  start=$(date +%s)
  kill -INT "$run"
  status=0
  wait "$run" || status=$?
  took=$(($(date +%s) - start))
  [ "$status" -eq 130 ] || fail "exit status $status"
  [ "$took" -le 3 ] || fail "the stop took $took s"
  [ "$(field result)" = interrupted ] || fail "result $(field result)"
  [ "$(field phase)" = done ] || fail "phase $(field phase)"
  [ "$(field tftp_host_after)" = this-pc ] || fail "tftp_host_after $(field tftp_host_after)"
  [ "$(field revision_before)" = 3.01.07 ] || fail "revision_before $(field revision_before)"
  grep -q '^images_written=1$' "$work/127.0.1.9.state" || fail "the router did not get the image"
  [ "$(host_of 127.0.1.9)" = 127.0.0.1 ] || fail "the router's TFTP host $(host_of 127.0.1.9)"
  none_left "$run" || fail "a program is left"
  ;;
*)
  fail "unknown case $case_name"
  ;;
esac
echo "PASS: $case_name"
