#!/bin/sh
# zb-firmcast-cli upgrading a fleet of simulated routers (one router-sim
# serving 127.0.1.1 ... 127.0.1.N) inside a private network namespace.
#   fleet_cli_test.sh <zb-firmcast-cli> <router-sim> <image sha256 source> fleet8|ctrl-c|display|many|
#                     resume|retry|canary|canary-verify|max-failures|stop-starting|per-site|
#                     timeout|remembers|report-lost|waves|soak|start-at|retry-until|behind|refusals|
#                     live-outputs|on-event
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
# The rollout (each case reads the simulated routers' shared log, where every
# line names its router):
# resume: six routers, Ctrl-C while the third and fourth stall mid-transfer;
#   --resume on that report runs only the four left and appends to it; in the
#   end each router received exactly one image; a second resume runs none; a
#   report line that cannot be read is refused (status 2) before any router.
# retry: --retry 2 --retry-delay 2: a router offline for its first try is
#   upgraded on its second (tries 2), after the delay; one line each.
# canary: --canary 2 and the second canary refuses the password: no other
#   router is ever connected to; the summary names the canary.
# canary-verify: --canary 2 --verify: a verified canary and a skipped one (it
#   runs the built-in revision already) let the rest start, only after both
#   ended; then a canary that comes back with its old revision (not-verified)
#   stops the rest before any connection.
# max-failures: --max-failures 2, and 20 % of ten routers, one at a time:
#   nothing starts after the second failure.
# stop-starting: --stop-starting-at a moment 2-3 seconds ahead: the two
#   routers running then finish, the rest never start.
# per-site: --per-site 1: no two routers of one site are ever connected at
#   once (the intervals in the log), while routers of other sites are.
# timeout: two routers pass --timeout 3 while their final acknowledgement is
#   held, and a child of another fleet is stopped by SIGTERM: the lines say
#   timeout and interrupted, the summary names them apart, and the exit
#   status is 1 (the fleet itself was not stopped).
# remembers: what a router went through stays on its line. 127.0.1.1 never
#   comes back after its flash write and the rollout is stopped (SIGTERM)
#   while its verify waits; 127.0.1.2, before it, comes back with its old
#   revision. Two
#   resumes: every later line of .1 says images_received 1 and its last
#   revision although it was never reached again; .2 is never sent the image
#   again (images_written 1 on its side, no "tftp host" typed) and is
#   not-verified each time; a resume with --force sends it again.
# report-lost: --report /dev/full with eight routers, two at once: no router
#   is contacted after the first line is lost (the routers' log), the two
#   running finish, the exit status is 1, and the summary names the routers
#   without a line.
# stdin: --routers - reads the list from a pipe on standard input (a byte-
#   order mark and CR LF ends, as an editor may save it; the passwords file
#   with a mark of its own): the routers it names, and only they, are
#   upgraded; --password-stdin beside it is refused before any router; a
#   resume from a report that begins with a mark leaves its done router out;
#   a writer that never ends is left at once by Ctrl-C, on standard input as
#   in a FIFO named on the command line.
# The rollout in waves, its window and the network's shape:
# waves: --waves 1,11,100% --wave-success 80% with one failure in the ten of
#   wave 2: wave 3 goes on, and no router of a wave is contacted before the
#   wave before it has ended (the log); then a first wave that fails: no
#   other router is ever contacted.
# soak: --waves 2,100% --soak 1s: the soak's checks log into the first wave
#   again a second after it ended; one of them never came back from its
#   flash write, so the second wave is never contacted.
# start-at: --start-at 3 s ahead: no router is contacted before the moment;
#   then a wait of a minute that Ctrl-C ends at once (130), nobody contacted.
# retry-until: --retry-until 4s: a router offline for its first 2.5 s is
#   upgraded on a later try, one that stays offline is tried until the time
#   and fails.
# behind: routers behind others (behind=), with --verify: from the log, no
#   router is contacted until every router behind it has ended its run and
#   its proof; a loop and an unknown address are wrong usage before any
#   router is contacted.
# refusals: a router on a newer revision and one of another model are
#   refused and trip no --max-failures 1; the rest are upgraded.
# live-outputs: --html, --inventory, --junit and --metrics of a fleet of four
#   with one router held in its flash write: before the rollout is over the
#   files list the three routers that ended and the page says it goes on;
#   after its Ctrl-C they are the files report makes of the same report
#   (the page apart from the moment it was made); an output that is the
#   report, the fleet file or the password file is refused before any
#   router is contacted.
# on-event: a hook that sleeps 60 s for one router and fails for another:
#   the rollout takes the time it takes without hooks, both are told on
#   standard error and in the summary, the sleeper is ended with its child
#   10 s in, the hook read the events' JSON (checked by Python's json), and
#   no password is anywhere in what the hooks saw, nor in their environment.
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
python=/usr/bin/python3
[ -x "$python" ] || python=python3
. "$here/../support/sim_fleet_test.sh"

# routers <n>: a fleet file of 127.0.1.1 ... 127.0.1.n with a comment and a blank line.
routers() {
  { echo "# the test fleet"; echo; i=1; while [ "$i" -le "$1" ]; do echo "127.0.1.$i   # router $i"; i=$((i + 1)); done; } \
    >"$work/routers"
}
# report_field <address> <key>: the value of a key in that router's report line.
report_field() {
  grep "\"address\":\"$1\"" "$work/report" | sed -n "s/.*\"$2\":\(\"[^\"]*\"\|[0-9-]*\).*/\1/p" | tr -d '"'
}
# sim_events <address> <event>: how many of the log's lines are that router's event.
sim_events() {
  grep -c "^[^ ]* $1 $2" "$work/sim.log" || true
}
# contact_lines: the log's lines of a console connection or a TFTP datagram
# (not the sim's own start and stop).
contact_lines() {
  grep -E '^[^ ]* [0-9.]+ (console (accepted|closed|reset|fault)|tftp (recv|send|sent|write|read|transfer))' "$work/sim.log" || true
}
# contacts <address>: how many such lines name the router.
contacts() {
  contact_lines | grep -c "^[^ ]* $1 " || true
}
# images_per_router: "<address> <images received>" for each router that received any.
images_per_router() {
  grep ' tftp write complete .*exec' "$work/sim.log" | awk '{ print $2 }' | sort | uniq -c | awk '{ print $2, $1 }'
}
# site_routers <site> <first> <last>...: fleet file lines of 127.0.1.first..last tagged with the site.
site_routers() {
  site=$1
  shift
  for i in "$@"; do echo "127.0.1.$i site=$site"; done
}
# upgrade_field <address> <key>: the same of the router's upgrade line (a
# soak's check writes a check's line of the router too).
upgrade_field() {
  grep "\"address\":\"$1\"" "$work/report" | grep -v '"plan":' | sed -n "s/.*\"$2\":\(\"[^\"]*\"\|[0-9-]*\|null\).*/\1/p" | tr -d '"'
}
# first_contact <address>... / last_contact <address>...: the time of the
# first or last line of the log that shows one of the routers contacted.
first_contact() {
  for a in "$@"; do contact_lines | grep "^[^ ]* $a "; done | cut -d' ' -f1 | sort | head -n 1
}
last_contact() {
  for a in "$@"; do contact_lines | grep "^[^ ]* $a "; done | cut -d' ' -f1 | sort | tail -n 1
}
# not_after <time> <time>: the first is not later than the second (ISO times sort as text).
not_after() {
  [ -n "$1" ] && [ -n "$2" ] && [ "$(printf '%s\n%s\n' "$1" "$2" | sort | head -n 1)" = "$1" ]
}
# tenths_between <time> <time>: tenths of a second from the first (within one day).
tenths_between() {
  echo "$1 $2" | awk '{ split(substr($1, 12, 12), a, ":"); split(substr($2, 12, 12), b, ":");
    print int(((b[1] * 3600 + b[2] * 60 + b[3]) - (a[1] * 3600 + a[2] * 60 + a[3])) * 10) }'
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
stdin)
  start_fleet --fleet 3
  bom=$(printf '\357\273\277')
  printf '%s%s\n' "$bom" "$PASSWORD" >"$work/pw-bom"
  chmod 600 "$work/pw-bom"
  status=0
  printf '%s127.0.1.1\r\n# not the second\r\n127.0.1.3\r\n' "$bom" |
    "$cli" upgrade --routers - --password-file "$work/pw-bom" --report "$work/report" >"$work/out" 2>"$work/err" ||
    status=$?
  [ "$status" -eq 0 ] || fail "--routers -: exit status $status, expected 0"
  [ "$(images_per_router | tr '\n' ' ')" = "127.0.1.1 1 127.0.1.3 1 " ] || fail "images: $(images_per_router | tr '\n' ' ')"
  [ "$(contacts 127.0.1.2)" -eq 0 ] || fail "127.0.1.2 was contacted"
  # Standard input holds the list: the passwords cannot come from it too.
  accepted=$(grep -c ' console accepted' "$work/sim.log")
  status=0
  printf '127.0.1.2\n' | "$cli" upgrade --routers - --password-stdin >"$work/out" 2>"$work/err" || status=$?
  [ "$status" -eq 2 ] || fail "--routers - --password-stdin: exit status $status, expected 2"
  grep -q '^zb-firmcast-cli: --routers - は標準入力から' "$work/err" || fail "no message: $(cat "$work/err")"
  # A report that begins with a mark: its done router stays out of the resume.
  { printf '%s' "$bom"; grep '"127.0.1.1"' "$work/report"; } >"$work/old"
  printf '127.0.1.1\n127.0.1.2\n' >"$work/routers"
  status=0
  "$cli" upgrade --routers "$work/routers" --resume "$work/old" --password-file "$work/pw" >"$work/out" 2>"$work/err" \
    </dev/null || status=$?
  [ "$status" -eq 0 ] || fail "resume: exit status $status, expected 0"
  [ "$(images_per_router | tr '\n' ' ')" = "127.0.1.1 1 127.0.1.2 1 127.0.1.3 1 " ] || fail "resume: $(images_per_router | tr '\n' ' ')"
  [ "$(grep -c ' console accepted' "$work/sim.log")" -gt "$accepted" ] || fail "127.0.1.2 was not contacted"
  # A writer that never closes its end: Ctrl-C ends the wait.
  accepted=$(grep -c ' console accepted' "$work/sim.log")
  mkfifo "$work/fifo"
  exec 8<>"$work/fifo"
  "$cli" upgrade --routers - --password-file "$work/pw" <"$work/fifo" >"$work/out" 2>"$work/err" &
  fleet_pid=$!
  pids="$pids $fleet_pid"
  printf '127.0.1.2\n' >&8
  # It waits for the rest of the list in poll(), the signal pipe beside it.
  wait_for 100 grep -q poll "/proc/$fleet_pid/wchan" || fail "the program does not wait in poll()"
  kill -INT "$fleet_pid"
  status=0
  wait "$fleet_pid" || status=$?
  exec 8>&-
  [ "$status" -eq 130 ] || fail "Ctrl-C while reading the list: exit status $status, expected 130"
  # The same for a pipe named on the command line.
  exec 8<>"$work/fifo"
  "$cli" upgrade --routers "$work/fifo" --password-file "$work/pw" </dev/null >"$work/out" 2>"$work/err" &
  fleet_pid=$!
  pids="$pids $fleet_pid"
  wait_for 100 grep -q poll "/proc/$fleet_pid/wchan" || fail "the program does not wait in poll() for the FIFO"
  kill -INT "$fleet_pid"
  status=0
  wait "$fleet_pid" || status=$?
  exec 8>&-
  [ "$status" -eq 130 ] || fail "Ctrl-C while reading the FIFO: exit status $status, expected 130"
  [ "$(grep -c ' console accepted' "$work/sim.log")" -eq "$accepted" ] || fail "a router was contacted"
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
resume)
  # The third and fourth leave block 1000 unanswered once: 5 s there.
  start_fleet --fleet 6 --router 127.0.1.3 --tftp-drop-ack 1000:1 --router 127.0.1.4 --tftp-drop-ack 1000:1
  routers 6
  "$cli" upgrade --routers "$work/routers" --jobs 2 --password-file "$work/pw" --report "$work/report" \
    >"$work/out" 2>"$work/err" </dev/null &
  fleet_pid=$!
  pids="$pids $fleet_pid"
  both_at_half() { grep -q '^127.0.1.3: 50%' "$work/out" && grep -q '^127.0.1.4: 50%' "$work/out"; }
  wait_for 300 both_at_half || fail "the third and fourth routers never stood at 50 % together"
  kill -INT "$fleet_pid"
  status=0
  wait "$fleet_pid" || status=$?
  [ "$status" -eq 130 ] || fail "exit status $status after Ctrl-C, expected 130"
  [ "$(images_per_router | tr '\n' ' ')" = "127.0.1.1 1 127.0.1.2 1 " ] || fail "images before the resume: $(images_per_router)"
  # A report line that cannot be read stops the resume before any router.
  accepted=$(grep -c ' console accepted' "$work/sim.log")
  cp "$work/report" "$work/broken"
  printf '{"address":"127.0.1.9","result":\n' >>"$work/broken"
  status=0
  "$cli" upgrade --routers "$work/routers" --resume "$work/broken" --password-file "$work/pw" \
    >"$work/out" 2>"$work/err" </dev/null || status=$?
  [ "$status" -eq 2 ] || fail "a broken report: exit status $status, expected 2"
  grep -q "broken: 7 行目はレポートの行" "$work/err" || fail "no message for the broken line: $(cat "$work/err")"
  [ "$(grep -c ' console accepted' "$work/sim.log")" -eq "$accepted" ] || fail "a router was contacted for the broken report"
  # The resume: only the four left, appended to the same report.
  status=0
  "$cli" upgrade --routers "$work/routers" --resume "$work/report" --jobs 2 --password-file "$work/pw" \
    >"$work/out" 2>"$work/err" </dev/null || status=$?
  [ "$status" -eq 0 ] || fail "resume: exit status $status, expected 0"
  head -n 1 "$work/out" | grep -q '^全体: 再開: 済みのルータ 2 台、実行するルータ 4 台$' || fail "resume: $(head -n 1 "$work/out")"
  [ "$(wc -l <"$work/report")" -eq 10 ] || fail "the report does not hold 6 + 4 lines"
  for i in 1 2 3 4 5 6; do
    last=$(grep "\"address\":\"127.0.1.$i\"" "$work/report" | tail -n 1)
    echo "$last" | grep -q '"result":"ok"' || fail "127.0.1.$i: last line $last"
    sum=$(sha256sum "$work/store/127.0.1.$i/exec" | cut -d' ' -f1)
    [ "$sum" = "$image_sum" ] || fail "127.0.1.$i does not hold the image"
  done
  # Every router received exactly one image, counted on the routers' side.
  [ "$(images_per_router | tr '\n' ' ')" = "127.0.1.1 1 127.0.1.2 1 127.0.1.3 1 127.0.1.4 1 127.0.1.5 1 127.0.1.6 1 " ] ||
    fail "images per router: $(images_per_router | tr '\n' ' ')"
  # Nothing is left: a second resume contacts no router.
  accepted=$(grep -c ' console accepted' "$work/sim.log")
  status=0
  "$cli" upgrade --routers "$work/routers" --resume "$work/report" --password-file "$work/pw" \
    >"$work/out" 2>"$work/err" </dev/null || status=$?
  [ "$status" -eq 0 ] || fail "second resume: exit status $status"
  grep -q '^全体: 再開: 済みのルータ 6 台、実行するルータ 0 台$' "$work/out" || fail "second resume: $(cat "$work/out")"
  [ "$(grep -c ' console accepted' "$work/sim.log")" -eq "$accepted" ] || fail "the second resume contacted a router"
  no_password_anywhere
  ;;

retry)
  # The run takes a console that resets the connection before a word for a
  # router that does not answer: its try ends at once.
  start_fleet --fleet 2 --router 127.0.1.2 --offline-connects 1
  { echo "127.0.1.1"; echo "127.0.1.2 site=lab"; } >"$work/routers"
  status=0
  "$cli" upgrade --routers "$work/routers" --jobs 2 --retry 2 --retry-delay 2 --password-file "$work/pw" \
    --report "$work/report" >"$work/out" 2>"$work/err" </dev/null || status=$?
  [ "$status" -eq 0 ] || fail "exit status $status, expected 0"
  [ "$(wc -l <"$work/report")" -eq 2 ] || fail "the report does not hold one line per router"
  [ "$(report_field 127.0.1.1 tries)" = 1 ] || fail "127.0.1.1: tries $(report_field 127.0.1.1 tries)"
  [ "$(report_field 127.0.1.2 result)" = ok ] || fail "127.0.1.2: result $(report_field 127.0.1.2 result)"
  [ "$(report_field 127.0.1.2 tries)" = 2 ] || fail "127.0.1.2: tries $(report_field 127.0.1.2 tries)"
  [ "$(report_field 127.0.1.2 site)" = lab ] || fail "127.0.1.2: site $(report_field 127.0.1.2 site)"
  grep '"address":"127.0.1.1"' "$work/report" | grep -q '"site":null' || fail "127.0.1.1 has a site"
  # On the router's side: turned away once, then served once.
  [ "$(sim_events 127.0.1.2 'console fault: offline')" -eq 1 ] || fail "127.0.1.2 was not offline once"
  [ "$(images_per_router | tr '\n' ' ')" = "127.0.1.1 1 127.0.1.2 1 " ] || fail "images: $(images_per_router)"
  sum=$(sha256sum "$work/store/127.0.1.2/exec" | cut -d' ' -f1)
  [ "$sum" = "$image_sum" ] || fail "127.0.1.2 did not receive the image"
  grep -Eq '^127.0.1.2: error (33055 \(0x811F\)|33058 \(0x8122\)|33071 \(0x812F\)): ' "$work/out" ||
    fail "no line for the failed try: $(cat "$work/out")"
  grep -q '^127.0.1.2: 応答なし。2 秒後に再試行 (2/3)$' "$work/out" || fail "no retry line: $(cat "$work/out")"
  # The second try came after the delay of 2 s, with no wait for the reset
  # console before it (the 10 s of the connect timeout).
  ended=$(contact_lines | grep '127.0.1.2 console fault' | cut -c 12-23)
  next=$(contact_lines | grep '127.0.1.2 console accepted' | head -n 1 | cut -c 12-23)
  gap=$(echo "$ended $next" | awk '{ split($1, a, ":"); split($2, b, ":"); print int(((b[1] * 3600 + b[2] * 60 + b[3]) - (a[1] * 3600 + a[2] * 60 + a[3])) * 10) }')
  [ "$gap" -ge 20 ] || fail "the second try came $gap tenths of a second after the first, expected the delay of 2 s"
  [ "$gap" -lt 100 ] || fail "the second try came $gap tenths of a second after the first: the reset was waited for"
  ;;

canary)
  start_fleet --fleet 5 --router 127.0.1.2 --tftp-error-at "10:Flash write error"
  routers 5
  status=0
  "$cli" upgrade --routers "$work/routers" --jobs 4 --canary 2 --password-file "$work/pw" --report "$work/report" \
    >"$work/out" 2>"$work/err" </dev/null || status=$?
  [ "$status" -eq 1 ] || fail "exit status $status, expected 1"
  [ "$(wc -l <"$work/report")" -eq 5 ] || fail "the report does not hold 5 lines"
  [ "$(report_field 127.0.1.1 result)" = ok ] || fail "127.0.1.1: result $(report_field 127.0.1.1 result)"
  [ "$(report_field 127.0.1.2 code)" = 33300 ] || fail "127.0.1.2: code $(report_field 127.0.1.2 code)"
  for i in 3 4 5; do
    [ "$(report_field 127.0.1.$i phase)" = not-started ] || fail "127.0.1.$i: phase $(report_field 127.0.1.$i phase)"
    [ "$(report_field 127.0.1.$i message)" = "カナリアのルータが失敗したので開始しませんでした" ] ||
      fail "127.0.1.$i: message $(report_field 127.0.1.$i message)"
    [ "$(contacts 127.0.1.$i)" -eq 0 ] || fail "127.0.1.$i was contacted"
    [ "$(report_field 127.0.1.$i tries)" = 0 ] || fail "127.0.1.$i: tries $(report_field 127.0.1.$i tries)"
  done
  grep -q '^全体: カナリアのルータがうまく終わらなかったので止めました。開始しなかったルータ 3 台$' "$work/out" ||
    fail "no stop line: $(tail -n 3 "$work/out")"
  tail -n 1 "$work/out" | grep -q '^127.0.1.2: ロールアウトを止めたルータ: error 33300 (0x8214)' ||
    fail "the summary does not name the canary: $(tail -n 1 "$work/out")"
  ;;

canary-verify)
  start_fleet --restart-after-flash 1500 --down-mode silent --fleet 8 --router 127.0.1.2 --revision 3.02.15 \
    --router 127.0.1.6 --keep-revision-after-flash
  routers 5
  status=0
  "$cli" upgrade --routers "$work/routers" --jobs 4 --canary 2 --verify 60 --password-file "$work/pw" \
    --report "$work/report" >"$work/out" 2>"$work/err" </dev/null || status=$?
  [ "$status" -eq 0 ] || fail "exit status $status, expected 0"
  [ "$(report_field 127.0.1.1 result)" = verified ] || fail "127.0.1.1: result $(report_field 127.0.1.1 result)"
  [ "$(report_field 127.0.1.2 result)" = skipped ] || fail "127.0.1.2: result $(report_field 127.0.1.2 result)"
  for i in 3 4 5; do
    [ "$(report_field 127.0.1.$i result)" = verified ] || fail "127.0.1.$i: result $(report_field 127.0.1.$i result)"
  done
  # The rest began only after both canaries had ended, on the routers' side.
  canaries_end=$(contact_lines | grep -E ' 127\.0\.1\.[12] ' | tail -n 1 | cut -d' ' -f1)
  rest_start=$(contact_lines | grep -E ' 127\.0\.1\.[345] ' | head -n 1 | cut -d' ' -f1)
  [ -n "$canaries_end" ] && [ -n "$rest_start" ] && [ "$(printf '%s\n%s\n' "$canaries_end" "$rest_start" | sort | head -n 1)" = "$canaries_end" ] ||
    fail "the rest began at $rest_start, before the canaries ended at $canaries_end"
  # A canary that is not proven stops the rest.
  printf '127.0.1.6\n127.0.1.7\n127.0.1.8\n' >"$work/routers"
  rm -f "$work/report"
  status=0
  "$cli" upgrade --routers "$work/routers" --jobs 4 --canary 1 --verify 6 --password-file "$work/pw" \
    --report "$work/report" >"$work/out" 2>"$work/err" </dev/null || status=$?
  [ "$status" -eq 1 ] || fail "a canary not verified: exit status $status, expected 1"
  [ "$(report_field 127.0.1.6 result)" = not-verified ] || fail "127.0.1.6: result $(report_field 127.0.1.6 result)"
  for i in 7 8; do
    [ "$(report_field 127.0.1.$i phase)" = not-started ] || fail "127.0.1.$i: phase $(report_field 127.0.1.$i phase)"
    [ "$(contacts 127.0.1.$i)" -eq 0 ] || fail "127.0.1.$i was contacted"
  done
  tail -n 1 "$work/out" | grep -q '^127.0.1.6: ロールアウトを止めたルータ: error ' || fail "the summary: $(tail -n 3 "$work/out")"
  ;;

max-failures)
  # The second and third of six fail their transfer: the limit of two is
  # reached at the third router.
  start_fleet --fleet 10 --router 127.0.1.2 --tftp-error-at "10:Flash write error" \
    --router 127.0.1.3 --tftp-error-at "10:Flash write error"
  routers 6
  status=0
  "$cli" upgrade --routers "$work/routers" --jobs 1 --max-failures 2 --password-file "$work/pw" \
    --report "$work/report" >"$work/out" 2>"$work/err" </dev/null || status=$?
  [ "$status" -eq 1 ] || fail "exit status $status, expected 1"
  [ "$(wc -l <"$work/report")" -eq 6 ] || fail "the report does not hold 6 lines"
  for i in 4 5 6; do
    [ "$(report_field 127.0.1.$i phase)" = not-started ] || fail "127.0.1.$i: phase $(report_field 127.0.1.$i phase)"
    [ "$(contacts 127.0.1.$i)" -eq 0 ] || fail "127.0.1.$i was contacted"
  done
  grep -q '^全体: 失敗の上限 (--max-failures 2) に達したので止めました。開始しなかったルータ 3 台$' "$work/out" ||
    fail "no stop line: $(tail -n 4 "$work/out")"
  [ "$(grep -c ': ロールアウトを止めたルータ: error 33300' "$work/out")" -eq 2 ] || fail "the summary does not name both"
  # 20 % of ten: two failures (the second and third), at the third router.
  routers 10
  rm -f "$work/report" "$work/sim.log.before"
  cp "$work/sim.log" "$work/sim.log.before"
  status=0
  "$cli" upgrade --routers "$work/routers" --jobs 1 --max-failures 20% --password-file "$work/pw" \
    --report "$work/report" >"$work/out" 2>"$work/err" </dev/null || status=$?
  [ "$status" -eq 1 ] || fail "20%: exit status $status, expected 1"
  [ "$(grep -c '"phase":"not-started"' "$work/report")" -eq 7 ] || fail "20%: not 7 routers left out"
  [ "$(report_field 127.0.1.1 result)" = ok ] || fail "20%: 127.0.1.1 $(report_field 127.0.1.1 result)"
  [ "$(diff "$work/sim.log.before" "$work/sim.log" | grep ' console accepted' | awk '{ print $3 }' | sort -u | wc -l)" -eq 3 ] ||
    fail "20%: not three routers contacted"
  grep -q '^全体: 失敗の上限 (--max-failures 20%) に達したので止めました。開始しなかったルータ 7 台$' "$work/out" ||
    fail "20%: no stop line: $(tail -n 4 "$work/out")"
  ;;

stop-starting)
  # Each run waits 5 s for its final acknowledgement; the window ends 2-3 s
  # in (the moment has whole seconds), while the first two run.
  start_fleet --fleet 5 --tftp-delay-final-ack 5000
  routers 5
  when=$(date -u -d '+3 seconds' +%Y-%m-%dT%H:%M:%SZ)
  status=0
  "$cli" upgrade --routers "$work/routers" --jobs 2 --stop-starting-at "$when" --password-file "$work/pw" \
    --report "$work/report" >"$work/out" 2>"$work/err" </dev/null || status=$?
  [ "$status" -eq 1 ] || fail "exit status $status, expected 1 (routers were left out)"
  for i in 1 2; do
    [ "$(report_field 127.0.1.$i result)" = ok ] || fail "127.0.1.$i did not finish: $(report_field 127.0.1.$i result)"
  done
  for i in 3 4 5; do
    [ "$(report_field 127.0.1.$i phase)" = not-started ] || fail "127.0.1.$i: phase $(report_field 127.0.1.$i phase)"
    [ "$(contacts 127.0.1.$i)" -eq 0 ] || fail "127.0.1.$i was contacted"
  done
  grep -q "^全体: .* (--stop-starting-at) を過ぎたので止めました。開始しなかったルータ 3 台\$" "$work/out" ||
    fail "no stop line: $(tail -n 3 "$work/out")"
  # A moment already past is refused before anything starts.
  status=0
  "$cli" upgrade --routers "$work/routers" --stop-starting-at 2020-01-01T00:00Z --password-file "$work/pw" \
    >"$work/out" 2>"$work/err" </dev/null || status=$?
  [ "$status" -eq 2 ] || fail "a past moment: exit status $status"
  ;;

per-site)
  start_fleet --fleet 7 --tftp-delay-final-ack 700
  { site_routers north 1 2 3; site_routers south 4 5; echo 127.0.1.6; echo 127.0.1.7; } >"$work/routers"
  status=0
  "$cli" upgrade --routers "$work/routers" --jobs 7 --per-site 1 --password-file "$work/pw" --report "$work/report" \
    >"$work/out" 2>"$work/err" </dev/null || status=$?
  [ "$status" -eq 0 ] || fail "exit status $status"
  [ "$(report_field 127.0.1.4 site)" = south ] || fail "127.0.1.4: site $(report_field 127.0.1.4 site)"
  # Each router's time from its first to its last line in the log.
  contact_lines | awk '{ if (!($2 in first)) first[$2] = $1; last[$2] = $1 } END { for (r in first) print r, first[r], last[r] }' |
    sort >"$work/intervals"
  # overlap <a> <b>: the two routers were busy at the same time.
  overlap() {
    awk -v a="$1" -v b="$2" '$1 == a { as = $2; ae = $3 } $1 == b { bs = $2; be = $3 }
      END { exit !(as < be && bs < ae) }' "$work/intervals"
  }
  for pair in "1 2" "1 3" "2 3" "4 5"; do
    set -- $pair
    ! overlap 127.0.1.$1 127.0.1.$2 || fail "127.0.1.$1 and 127.0.1.$2 (one site) ran at once: $(cat "$work/intervals")"
  done
  # Other sites, and routers without one, did run alongside.
  overlap 127.0.1.1 127.0.1.4 || fail "north and south never ran at once: $(cat "$work/intervals")"
  overlap 127.0.1.6 127.0.1.7 || fail "the routers without a site never ran at once"
  ;;
timeout)
  start_fleet --fleet 4 --router 127.0.1.1 --tftp-delay-final-ack 600000 \
    --router 127.0.1.2 --tftp-delay-final-ack 600000 --router 127.0.1.3 --tftp-drop-ack 1000:1 \
    --router 127.0.1.4 --tftp-drop-ack 1000:1
  printf '127.0.1.1\n127.0.1.2\n' >"$work/routers"
  status=0
  "$cli" upgrade --routers "$work/routers" --jobs 2 --timeout 3 --password-file "$work/pw" --report "$work/report" \
    >"$work/out" 2>"$work/err" </dev/null || status=$?
  [ "$status" -eq 1 ] || fail "timeouts: exit status $status, expected 1"
  for a in 127.0.1.1 127.0.1.2; do
    [ "$(report_field $a result)" = timeout ] || fail "$a: result $(report_field $a result)"
  done
  tail -n 1 "$work/out" | grep -q '^全体: 成功 0  失敗 0  時間切れ 2  実行中 0  待機中 0  経過 ' ||
    fail "timeouts: summary $(tail -n 1 "$work/out")"
  # One child of a fleet stopped by SIGTERM while it transfers: its line
  # says interrupted, and the rollout failed without being stopped itself.
  printf '127.0.1.3\n127.0.1.4\n' >"$work/routers"
  rm -f "$work/report"
  "$cli" upgrade --routers "$work/routers" --jobs 2 --password-file "$work/pw" --report "$work/report" \
    >"$work/out" 2>"$work/err" </dev/null &
  fleet_pid=$!
  pids="$pids $fleet_pid"
  both_at_half() { grep -q '^127.0.1.3: 50%' "$work/out" && grep -q '^127.0.1.4: 50%' "$work/out"; }
  wait_for 300 both_at_half || fail "the two routers never stood at 50 % together"
  kill -TERM "$(pgrep -P "$fleet_pid" -f "upgrade 127.0.1.3 ")"
  status=0
  wait "$fleet_pid" || status=$?
  [ "$status" -eq 1 ] || fail "a child stopped: exit status $status, expected 1"
  [ "$(report_field 127.0.1.3 result)" = interrupted ] || fail "127.0.1.3: result $(report_field 127.0.1.3 result)"
  [ "$(report_field 127.0.1.4 result)" = ok ] || fail "127.0.1.4: result $(report_field 127.0.1.4 result)"
  grep -q "$(printf 'tftp host none\r')" "$work/127.0.1.3.typed" || fail "no clean-up on 127.0.1.3"
  tail -n 1 "$work/out" | grep -q '^全体: 成功 1  失敗 0  中断 1  実行中 0  待機中 0  経過 ' ||
    fail "a child stopped: summary $(tail -n 1 "$work/out")"
  ;;

remembers)
  start_fleet --state "$work/{addr}.state" --fleet 2 --router 127.0.1.1 --restart-after-flash never \
    --router 127.0.1.2 --restart-after-flash 1000 --keep-revision-after-flash
  printf '127.0.1.2\n127.0.1.1\n' >"$work/routers"
  state_field() { sed -n "s/^$2=//p" "$work/$1.state"; }
  # last_line <address>: that router's last line in the report.
  last_line() { grep "\"address\":\"$1\"" "$work/report" | tail -n 1; }
  # expect_last <address> <key> <value>: a key of the router's last line.
  expect_last() {
    value=$(last_line "$1" | sed -n "s/.*\"$2\":\(\"[^\"]*\"\|null\|[0-9-]*\).*/\1/p" | tr -d '"')
    [ "$value" = "$3" ] || fail "$1: $2 is '$value', expected '$3' ($(last_line "$1"))"
  }
  # One at a time: .2 proves nothing within its verify, then .1 goes.
  "$cli" upgrade --routers "$work/routers" --jobs 1 --verify 5 --password-file "$work/pw" --report "$work/report" \
    >"$work/out" 2>"$work/err" </dev/null &
  fleet_pid=$!
  pids="$pids $fleet_pid"
  # .2 has come back with its old revision; .1 has written its flash and is gone.
  second_ended() { grep -q '"address":"127.0.1.2","result":"not-verified"' "$work/report"; }
  first_gone() { [ "$(state_field 127.0.1.1 console)" = gone ]; }
  wait_for 300 second_ended || fail "127.0.1.2 did not end not-verified"
  wait_for 300 first_gone || fail "127.0.1.1 did not go down after its flash write"
  kill -TERM "$fleet_pid"
  status=0
  wait "$fleet_pid" || status=$?
  [ "$status" -eq 143 ] || fail "the first run: exit status $status, expected 143"
  expect_last 127.0.1.1 result interrupted
  expect_last 127.0.1.1 phase done
  for a in 127.0.1.1 127.0.1.2; do
    expect_last $a images_received 1
    expect_last $a revision_last_seen 3.01.07
  done
  for resume in 1 2; do
    typed_before=$(wc -c <"$work/127.0.1.2.typed")
    status=0
    "$cli" upgrade --routers "$work/routers" --resume "$work/report" --jobs 2 --verify 5 --password-file "$work/pw" \
      >"$work/out" 2>"$work/err" </dev/null || status=$?
    [ "$status" -eq 1 ] || fail "resume $resume: exit status $status, expected 1"
    tail -n 1 "$work/out" | grep -q '^全体: 成功 0  失敗 2  実行中 0  待機中 0  経過 ' ||
      fail "resume $resume: summary $(tail -n 1 "$work/out")"
    # .1 was not reached again; its line still says what it went through.
    expect_last 127.0.1.1 result failed
    expect_last 127.0.1.1 revision_before null
    expect_last 127.0.1.1 images_received 1
    expect_last 127.0.1.1 revision_last_seen 3.01.07
    # .2 logged in, showed its old revision, and was left as it was.
    expect_last 127.0.1.2 result not-verified
    expect_last 127.0.1.2 revision_before 3.01.07
    expect_last 127.0.1.2 images_received 1
    expect_last 127.0.1.2 tftp_host_after unchanged
    last_line 127.0.1.2 | grep -q -- '--force' || fail "127.0.1.2: the message does not say how to send it again"
    [ "$(state_field 127.0.1.2 images_written)" = 1 ] || fail "resume $resume: 127.0.1.2 wrote its flash again"
    ! tail -c +"$((typed_before + 1))" "$work/127.0.1.2.typed" | grep -q 'tftp host' ||
      fail "resume $resume: 127.0.1.2 was sent a tftp host command"
  done
  [ "$(wc -l <"$work/report")" -eq 6 ] || fail "the report does not hold 2 + 2 + 2 lines"
  [ "$(images_per_router | tr '\n' ' ')" = "127.0.1.1 1 127.0.1.2 1 " ] || fail "images: $(images_per_router | tr '\n' ' ')"
  # --force sends it again, and its line counts two.
  status=0
  "$cli" upgrade --routers "$work/routers" --resume "$work/report" --force --jobs 2 --verify 5 --password-file "$work/pw" \
    >"$work/out" 2>"$work/err" </dev/null || status=$?
  [ "$status" -eq 1 ] || fail "resume with --force: exit status $status, expected 1"
  [ "$(state_field 127.0.1.2 images_written)" = 2 ] || fail "--force: 127.0.1.2 wrote its flash $(state_field 127.0.1.2 images_written) times"
  expect_last 127.0.1.2 result not-verified
  expect_last 127.0.1.2 images_received 2
  expect_last 127.0.1.1 images_received 1
  ;;

report-lost)
  start_fleet --fleet 8 --tftp-delay-final-ack 300
  routers 8
  status=0
  "$cli" upgrade --routers "$work/routers" --jobs 2 --password-file "$work/pw" --report /dev/full \
    >"$work/out" 2>"$work/err" </dev/null || status=$?
  [ "$status" -eq 1 ] || fail "exit status $status, expected 1"
  grep -q 'レポートを書けませんでした' "$work/err" || fail "no word of the lost line on standard error"
  # The two running when the first line was lost finished; no other router
  # was ever contacted.
  [ "$(images_per_router | tr '\n' ' ')" = "127.0.1.1 1 127.0.1.2 1 " ] || fail "images: $(images_per_router | tr '\n' ' ')"
  for i in 3 4 5 6 7 8; do
    [ "$(contacts 127.0.1.$i)" -eq 0 ] || fail "127.0.1.$i was contacted after the report lost a line"
  done
  grep -q '^全体: レポートにルータの行を書けなかったので止めました。開始しなかったルータ 6 台$' "$work/out" ||
    fail "no stop line: $(tail -n 4 "$work/out")"
  without=$(sed -n 's/^全体: レポートは不完全です。行のないルータ: //p' "$work/out" | tr ',' '\n' | tr -d ' ' | sort | tr '\n' ' ')
  [ "$without" = "127.0.1.1 127.0.1.2 127.0.1.3 127.0.1.4 127.0.1.5 127.0.1.6 127.0.1.7 127.0.1.8 " ] ||
    fail "routers without a line: '$without'"
  grep -q '^全体: 成功 2  失敗 0  中断 6  実行中 0  待機中 0  経過 ' "$work/out" || fail "summary: $(tail -n 4 "$work/out")"
  ;;
waves)
  # The fifth takes another password: one failure among the ten of wave 2.
  start_fleet --fleet 12 --router 127.0.1.5 --login-password other
  routers 12
  status=0
  "$cli" upgrade --routers "$work/routers" --jobs 10 --waves 1,11,100% --wave-success 80% --password-file "$work/pw" \
    --report "$work/report" >"$work/out" 2>"$work/err" </dev/null || status=$?
  [ "$status" -eq 1 ] || fail "exit status $status, expected 1 (one router failed)"
  [ "$(wc -l <"$work/report")" -eq 12 ] || fail "the report does not hold 12 lines"
  [ "$(report_field 127.0.1.5 code)" = 33074 ] || fail "127.0.1.5: code $(report_field 127.0.1.5 code)"
  for i in 1 2 3 4 6 7 8 9 10 11 12; do
    [ "$(report_field 127.0.1.$i result)" = ok ] || fail "127.0.1.$i: result $(report_field 127.0.1.$i result)"
  done
  [ "$(report_field 127.0.1.1 wave)" = 1 ] || fail "127.0.1.1: wave $(report_field 127.0.1.1 wave)"
  [ "$(report_field 127.0.1.7 wave)" = 2 ] || fail "127.0.1.7: wave $(report_field 127.0.1.7 wave)"
  [ "$(report_field 127.0.1.12 wave)" = 3 ] || fail "127.0.1.12: wave $(report_field 127.0.1.12 wave)"
  ! grep -q '"stop":"' "$work/report" || fail "a line has a stop: nothing was left out"
  # On the routers' side: each wave after the one before it had ended.
  wave2="127.0.1.2 127.0.1.3 127.0.1.4 127.0.1.5 127.0.1.6 127.0.1.7 127.0.1.8 127.0.1.9 127.0.1.10 127.0.1.11"
  # shellcheck disable=SC2086
  not_after "$(last_contact 127.0.1.1)" "$(first_contact $wave2)" || fail "wave 2 began before wave 1 ended"
  # shellcheck disable=SC2086
  not_after "$(last_contact $wave2)" "$(first_contact 127.0.1.12)" || fail "wave 3 began before wave 2 ended"
  grep -q '^全体: ウェーブ 2/3 を始めます: ルータ 10 台$' "$work/out" || fail "no line for wave 2: $(cat "$work/out")"
  # Waves that end short of the fleet: wrong usage before any contact.
  accepted=$(grep -c ' console accepted' "$work/sim.log")
  status=0
  "$cli" upgrade --routers "$work/routers" --waves 1,5 --password-file "$work/pw" >"$work/out" 2>"$work/err" </dev/null ||
    status=$?
  [ "$status" -eq 2 ] || fail "waves short of the fleet: exit status $status, expected 2"
  grep -q '^zb-firmcast-cli: --waves の最後 (5 台) が一覧の 12 台に届きません' "$work/err" || fail "short waves: $(cat "$work/err")"
  [ "$(grep -c ' console accepted' "$work/sim.log")" -eq "$accepted" ] || fail "a router was contacted for short waves"
  # A first wave that fails: nothing else starts.
  { echo 127.0.1.5; echo 127.0.1.1; echo 127.0.1.2; echo 127.0.1.3; } >"$work/routers"
  cp "$work/sim.log" "$work/sim.log.before"
  status=0
  "$cli" upgrade --routers "$work/routers" --jobs 4 --waves 1,100% --password-file "$work/pw" \
    --report "$work/report2" >"$work/out" 2>"$work/err" </dev/null || status=$?
  [ "$status" -eq 1 ] || fail "a failed first wave: exit status $status, expected 1"
  new_contacts=$(diff "$work/sim.log.before" "$work/sim.log" | grep -E '^> [^ ]* [0-9.]+ (console|tftp) ' | awk '{ print $3 }' | sort -u | tr '\n' ' ')
  [ "$new_contacts" = "127.0.1.5 " ] || fail "routers contacted after a failed first wave: $new_contacts"
  [ "$(grep -c '"stop":"wave-gate"' "$work/report2")" -eq 3 ] || fail "not three lines left out by the wave's gate"
  grep -q '^全体: ウェーブ 1/2 が関門を通らなかったので止めました: 成功 0/1 (0 %)、必要 100 % (--wave-success)。開始しなかったルータ 3 台$' \
    "$work/out" || fail "no stop line: $(tail -n 3 "$work/out")"
  ;;

soak)
  # Every router comes back from its flash write with the new revision
  # 0.3 s after it, but the second never does.
  start_fleet --restart-after-flash 300 --fleet 4 --router 127.0.1.2 --restart-after-flash never
  routers 4
  status=0
  "$cli" upgrade --routers "$work/routers" --jobs 2 --waves 2,100% --soak 1s --password-file "$work/pw" \
    --report "$work/report" >"$work/out" 2>"$work/err" </dev/null || status=$?
  [ "$status" -eq 1 ] || fail "exit status $status, expected 1"
  [ "$(wc -l <"$work/report")" -eq 6 ] || fail "the report does not hold 2 upgrades, 2 soak checks and 2 left out"
  for i in 1 2; do
    [ "$(upgrade_field 127.0.1.$i result)" = ok ] || fail "127.0.1.$i: its upgrade's line says $(upgrade_field 127.0.1.$i result)"
  done
  grep '"address":"127.0.1.1"' "$work/report" | grep -q '"plan":"skip","revision":"3.02.15"' ||
    fail "127.0.1.1: no soak check that found the new revision"
  grep '"address":"127.0.1.2"' "$work/report" | grep -q '"plan":"unreachable"' || fail "127.0.1.2: no soak check that found it gone"
  for i in 3 4; do
    [ "$(report_field 127.0.1.$i stop)" = wave-gate ] || fail "127.0.1.$i: stop $(report_field 127.0.1.$i stop)"
    [ "$(contacts 127.0.1.$i)" -eq 0 ] || fail "127.0.1.$i was contacted"
  done
  # The soak's login came a second after the wave's end, and changed nothing.
  [ "$(sim_events 127.0.1.1 'console accepted')" -eq 2 ] || fail "127.0.1.1 was not logged into twice"
  wave_end=$(grep -E '^[^ ]* 127\.0\.1\.[12] tftp write complete' "$work/sim.log" | cut -d' ' -f1 | sort | tail -n 1)
  soak_login=$(grep '^[^ ]* 127.0.1.1 console accepted' "$work/sim.log" | tail -n 1 | cut -d' ' -f1)
  [ "$(tenths_between "$wave_end" "$soak_login")" -ge 10 ] || fail "the soak's check came before its second was over"
  [ "$(sim_events 127.0.1.1 'console: tftp host set')" -eq 1 ] || fail "the soak's check changed the TFTP host"
  grep -q '^全体: ウェーブ 1/2 が様子見の後の確認で関門を通らなかったので止めました: 成功 1/2 (50 %)、必要 100 % (--wave-success)。開始しなかったルータ 2 台$' \
    "$work/out" || fail "no stop line: $(tail -n 4 "$work/out")"
  grep -q '^127.0.1.2: ロールアウトを止めたルータ: 様子見の後の確認で関門を通りません: 計画: 応答なし、error ' "$work/out" ||
    fail "the summary does not name the router gone: $(tail -n 2 "$work/out")"
  ;;

start-at)
  start_fleet --fleet 2
  routers 2
  when=$(date -u -d '+3 seconds' +%Y-%m-%dT%H:%M:%SZ)
  status=0
  "$cli" upgrade --routers "$work/routers" --jobs 2 --start-at "$when" --password-file "$work/pw" \
    --report "$work/report" >"$work/out" 2>"$work/err" </dev/null || status=$?
  [ "$status" -eq 0 ] || fail "exit status $status, expected 0"
  first=$(grep ' console accepted' "$work/sim.log" | head -n 1 | cut -d' ' -f1)
  not_after "${when%Z}.000Z" "$first" || fail "a router was contacted at $first, before the window opened at $when"
  grep -Eq '^全体: 開始を待っています: [0-9]{2}:[0-9]{2}(:[0-9]{2})? に開始 \(あと 0:0[1-3]\)$' "$work/out" ||
    fail "no line for the wait: $(head -n 2 "$work/out")"
  # A wait of a minute, ended by Ctrl-C at once.
  cp "$work/sim.log" "$work/sim.log.before"
  when=$(date -u -d '+60 seconds' +%Y-%m-%dT%H:%M:%SZ)
  "$cli" upgrade --routers "$work/routers" --start-at "$when" --password-file "$work/pw" --report "$work/report2" \
    >"$work/out" 2>"$work/err" </dev/null &
  fleet_pid=$!
  pids="$pids $fleet_pid"
  wait_for 100 grep -q '開始を待っています' "$work/out" || fail "no line for the wait"
  asked=$(date +%s)
  kill -INT "$fleet_pid"
  status=0
  wait "$fleet_pid" || status=$?
  [ "$status" -eq 130 ] || fail "exit status $status after Ctrl-C, expected 130"
  [ $(($(date +%s) - asked)) -le 2 ] || fail "the wait did not end at once"
  [ "$(grep -c '"phase":"not-started".*"stop":"interrupt"' "$work/report2")" -eq 2 ] || fail "not two lines left out by the interrupt"
  cmp -s "$work/sim.log.before" "$work/sim.log" || fail "a router was contacted during the wait"
  ;;

retry-until)
  # From the start of the routers: the second is offline for 2.5 s, the third for ten minutes.
  start_fleet --fleet 3 --router 127.0.1.2 --offline-for 2500 --router 127.0.1.3 --offline-for 600000
  routers 3
  began=$(date +%s)
  status=0
  "$cli" upgrade --routers "$work/routers" --jobs 3 --retry-until 4s --retry-delay 1 --password-file "$work/pw" \
    --report "$work/report" >"$work/out" 2>"$work/err" </dev/null || status=$?
  [ "$status" -eq 1 ] || fail "exit status $status, expected 1 (the third never came)"
  [ "$(wc -l <"$work/report")" -eq 3 ] || fail "the report does not hold one line per router"
  [ "$(report_field 127.0.1.2 result)" = ok ] || fail "127.0.1.2: result $(report_field 127.0.1.2 result)"
  [ "$(report_field 127.0.1.2 tries)" -ge 2 ] || fail "127.0.1.2: tries $(report_field 127.0.1.2 tries)"
  sum=$(sha256sum "$work/store/127.0.1.2/exec" | cut -d' ' -f1)
  [ "$sum" = "$image_sum" ] || fail "127.0.1.2 did not receive the image"
  # It was served once it was up: the router's own word first.
  up=$(grep '^[^ ]* 127.0.1.2 router up' "$work/sim.log" | cut -d' ' -f1)
  not_after "$up" "$(first_contact 127.0.1.2)" || fail "127.0.1.2 was served before it came up"
  [ "$(report_field 127.0.1.3 result)" = failed ] || fail "127.0.1.3: result $(report_field 127.0.1.3 result)"
  [ "$(report_field 127.0.1.3 code)" = 32900 ] || fail "127.0.1.3: code $(report_field 127.0.1.3 code)"
  [ "$(report_field 127.0.1.3 tries)" -ge 3 ] || fail "127.0.1.3: tries $(report_field 127.0.1.3 tries)"
  [ $(($(date +%s) - began)) -le 9 ] || fail "the retries went on past their time"
  grep -q '^127.0.1.3: 応答なし。[0-9]* 秒後に再試行 ([0-9]* 回目)$' "$work/out" || fail "no retry line: $(cat "$work/out")"
  ;;

behind)
  # 2 and 3 sit behind 1, 4 behind 2, 6 behind 5; each proven by its new
  # revision after a restart of 0.3 s.
  start_fleet --restart-after-flash 300 --down-mode silent --fleet 6
  { echo "127.0.1.1"; echo "127.0.1.2 behind=127.0.1.1"; echo "127.0.1.3 behind=127.0.1.1 site=a";
    echo "127.0.1.4 behind=127.0.1.2"; echo "127.0.1.5"; echo "127.0.1.6 behind=127.0.1.5"; } >"$work/routers"
  status=0
  "$cli" upgrade --routers "$work/routers" --jobs 4 --verify 30 --password-file "$work/pw" --report "$work/report" \
    >"$work/out" 2>"$work/err" </dev/null || status=$?
  [ "$status" -eq 0 ] || fail "exit status $status, expected 0"
  for i in 1 2 3 4 5 6; do
    [ "$(report_field 127.0.1.$i result)" = verified ] || fail "127.0.1.$i: result $(report_field 127.0.1.$i result)"
  done
  # Each front after every router behind it, its proving login included.
  for pair in "127.0.1.1 127.0.1.2" "127.0.1.1 127.0.1.3" "127.0.1.1 127.0.1.4" "127.0.1.2 127.0.1.4" "127.0.1.5 127.0.1.6"; do
    set -- $pair
    not_after "$(last_contact "$2")" "$(first_contact "$1")" || fail "$1 was contacted while $2 behind it was not done"
  done
  # The leaves first: those behind nobody waiting started at once.
  first=$(grep ' console accepted' "$work/sim.log" | head -n 3 | awk '{ print $2 }' | sort | tr '\n' ' ')
  [ "$first" = "127.0.1.3 127.0.1.4 127.0.1.6 " ] || fail "the first routers contacted: $first"
  # A loop, and an address no line names: wrong usage before any contact.
  accepted=$(grep -c ' console accepted' "$work/sim.log")
  { echo "127.0.1.1 behind=127.0.1.3"; echo "127.0.1.2"; echo "127.0.1.3 behind=127.0.1.1"; } >"$work/routers"
  status=0
  "$cli" upgrade --routers "$work/routers" --password-file "$work/pw" >"$work/out" 2>"$work/err" </dev/null || status=$?
  [ "$status" -eq 2 ] || fail "a loop: exit status $status, expected 2"
  grep -q ': 1 行目: behind=127.0.1.3 でルータが互いの後ろに回ります (ループ)' "$work/err" || fail "a loop: $(cat "$work/err")"
  echo "127.0.1.2 behind=127.0.1.9" >"$work/routers"
  status=0
  "$cli" upgrade --routers "$work/routers" --password-file "$work/pw" >"$work/out" 2>"$work/err" </dev/null || status=$?
  [ "$status" -eq 2 ] || fail "an unknown front: exit status $status, expected 2"
  grep -q ': 1 行目: behind=127.0.1.9 のルータは一覧にありません' "$work/err" || fail "an unknown front: $(cat "$work/err")"
  [ "$(grep -c ' console accepted' "$work/sim.log")" -eq "$accepted" ] || fail "a router was contacted for a wrong file"
  ;;

refusals)
  start_fleet --fleet 4 --router 127.0.1.1 --revision 3.03.01 --router 127.0.1.2 --model ZBN40
  routers 4
  status=0
  "$cli" upgrade --routers "$work/routers" --jobs 1 --max-failures 1 --password-file "$work/pw" \
    --report "$work/report" >"$work/out" 2>"$work/err" </dev/null || status=$?
  [ "$status" -eq 1 ] || fail "exit status $status, expected 1 (refused routers are not done)"
  [ "$(report_field 127.0.1.1 result)" = refused ] || fail "127.0.1.1: result $(report_field 127.0.1.1 result)"
  [ "$(report_field 127.0.1.1 code)" = 32896 ] || fail "127.0.1.1: code $(report_field 127.0.1.1 code)"
  [ "$(report_field 127.0.1.2 result)" = refused ] || fail "127.0.1.2: result $(report_field 127.0.1.2 result)"
  [ "$(report_field 127.0.1.2 code)" = 33085 ] || fail "127.0.1.2: code $(report_field 127.0.1.2 code)"
  [ "$(images_per_router | tr '\n' ' ')" = "127.0.1.3 1 127.0.1.4 1 " ] || fail "images: $(images_per_router | tr '\n' ' ')"
  for i in 1 2; do
    [ ! -e "$work/store/127.0.1.$i/exec" ] || fail "127.0.1.$i received an image"
    ! grep -q "$(printf 'tftp host ')" "$work/127.0.1.$i.typed" || fail "127.0.1.$i was told a TFTP host"
  done
  ! grep -q '"phase":"not-started"' "$work/report" || fail "the failure limit stopped the rollout"
  ! grep -q '失敗の上限' "$work/out" || fail "the summary names the failure limit"
  tail -n 1 "$work/out" | grep -q '^全体: 成功 2  拒否 2  失敗 0  実行中 0  待機中 0  経過 ' || fail "summary: $(tail -n 1 "$work/out")"
  ;;

live-outputs)
  start_fleet --fleet 4 --router 127.0.1.3 --login-password other --router 127.0.1.4 --tftp-delay-final-ack 600000
  routers 4
  # An output that is a file the run reads or appends to is refused before
  # any router is contacted, and the file stays as it was.
  sums=$(cat "$work/routers" "$work/pw" | cksum)
  for output in "--metrics $work/report" "--html $work/routers" "--junit $work/pw"; do
    status=0
    # shellcheck disable=SC2086
    "$cli" upgrade --routers "$work/routers" --password-file "$work/pw" --report "$work/report" $output \
      >"$work/out" 2>"$work/err" </dev/null || status=$?
    [ "$status" -eq 2 ] || fail "$output: exit status $status, expected 2"
    grep -q 'このコマンドが読むか追記するファイルなので' "$work/err" || fail "$output: $(cat "$work/err")"
  done
  [ ! -e "$work/report" ] && [ "$(contacts 127.0.1.1)" -eq 0 ] || fail "a refused rollout wrote or contacted"
  [ "$(cat "$work/routers" "$work/pw" | cksum)" = "$sums" ] || fail "a refused output changed a file the run reads"
  mkdir "$work/live"
  "$cli" upgrade --routers "$work/routers" --jobs 4 --password-file "$work/pw" --report "$work/report" \
    --html "$work/live/r.html" --inventory "$work/live/i.csv" --junit "$work/live/j.xml" --metrics "$work/live/m.prom" \
    >"$work/out" 2>"$work/err" </dev/null &
  fleet_pid=$!
  pids="$pids $fleet_pid"
  three_shown() {
    [ "$(wc -l <"$work/report")" -eq 3 ] && grep -q '^zb_firmcast_routers 3$' "$work/live/m.prom" &&
      grep -q '127\.0\.1\.3' "$work/live/r.html"
  }
  wait_for 300 three_shown || fail "the outputs did not show the three routers that ended"
  kill -0 "$fleet_pid" || fail "the rollout was over before its fourth router ended"
  grep -q 'ロールアウトの途中です: 4 台中 3 台が終わりました' "$work/live/r.html" || fail "the page does not say the rollout goes on"
  for a in 127.0.1.1 127.0.1.2 127.0.1.3; do grep -q "\"$a\"" "$work/live/i.csv" || fail "the inventory lacks $a"; done
  ! grep -q '127\.0\.1\.4' "$work/live/i.csv" || fail "the inventory shows a router that has not ended"
  grep -q '<testcase name="127.0.1.3"' "$work/live/j.xml" || fail "the JUnit file lacks 127.0.1.3"
  kill -INT "$fleet_pid"
  status=0
  wait "$fleet_pid" || status=$?
  [ "$status" -eq 130 ] || fail "exit status $status after Ctrl-C, expected 130"
  [ "$(wc -l <"$work/report")" -eq 4 ] || fail "the report does not hold 4 lines"
  ls -a "$work/live" | grep -q '\.tmp' && fail "a temporary file was left"
  # The final files are report's own of the same report.
  "$cli" report "$work/report" --html "$work/r.html" --inventory "$work/i.csv" --junit "$work/j.xml" \
    --metrics "$work/m.prom" 2>>"$work/err" || fail "report failed"
  for f in i.csv j.xml m.prom; do cmp -s "$work/live/$f" "$work/$f" || fail "the final $f is not report's"; done
  grep -v 'に作成: ' "$work/live/r.html" >"$work/live.html"
  grep -v 'に作成: ' "$work/r.html" >"$work/report.html"
  cmp -s "$work/live.html" "$work/report.html" || fail "the final page is not report's: $(diff "$work/live.html" "$work/report.html" | head -5)"
  ! grep -q 'ロールアウトの途中です' "$work/live/r.html" || fail "the final page says the rollout goes on"
  grep -q '^zb_firmcast_routers 4$' "$work/live/m.prom" || fail "the final metrics do not count 4 routers"
  ;;

on-event)
  start_fleet --fleet 3 --tftp-delay-final-ack 500
  routers 3
  mkdir "$work/events"
  # The hook keeps each event, and its environment; for 127.0.1.1 it sleeps
  # (with a child of its own), for 127.0.1.2 it fails.
  cat >"$work/hook" <<HOOK
#!/bin/sh
file=\$(mktemp "$work/events/event-XXXXXX")
cat >"\$file"
env >>"$work/events/environment"
case \$(cat "\$file") in
  *'"address":"127.0.1.1"'*) sleep 60 & echo \$! >"$work/sleeper.pid"; wait ;;
  *'"address":"127.0.1.2"'*) echo "hook says no" >&2; exit 1 ;;
esac
exit 0
HOOK
  chmod 755 "$work/hook"
  # Without hooks, for the time the rollout takes.
  "$cli" upgrade --routers "$work/routers" --jobs 1 --password-file "$work/pw" >"$work/out.plain" 2>&1 </dev/null ||
    fail "the rollout without hooks failed"
  plain=$(sed -n 's/^全体: 成功 3 .* 経過 \([0-9]*\):\([0-9]*\)$/\1 \2/p' "$work/out.plain" | awk '{ print $1 * 60 + $2 }')
  started=$(date +%s)
  status=0
  "$cli" upgrade --routers "$work/routers" --jobs 1 --password-file "$work/pw" --report "$work/report" \
    --on-event "$work/hook" --on-event-arg "an argument" >"$work/out" 2>"$work/err" </dev/null || status=$?
  took=$(($(date +%s) - started))
  [ "$status" -eq 0 ] || fail "exit status $status: the hooks changed the rollout's outcome"
  hooked=$(sed -n 's/^全体: 成功 3 .* 経過 \([0-9]*\):\([0-9]*\)$/\1 \2/p' "$work/out" | awk '{ print $1 * 60 + $2 }')
  [ -n "$plain" ] && [ -n "$hooked" ] && [ "$hooked" -le $((plain + 2)) ] ||
    fail "the rollout took ${hooked}s with hooks, ${plain}s without"
  [ "$took" -lt 25 ] || fail "the program took ${took}s: it waited for the sleeping hook"
  grep -q '^zb-firmcast-cli: --on-event (router-ended 127.0.1.2): 終了ステータス 1 で終了: hook says no$' "$work/err" ||
    fail "the failing hook was not told: $(cat "$work/err")"
  grep -q '^zb-firmcast-cli: --on-event (router-ended 127.0.1.1): 10 秒を過ぎたので終了させました$' "$work/err" ||
    fail "the sleeping hook was not told: $(cat "$work/err")"
  grep -q '^全体: --on-event: 4 回のうち 2 回失敗$' "$work/out" || fail "no hooks' summary: $(tail -n 3 "$work/out")"
  # The sleeper's child went with it.
  sleeper=$(cat "$work/sleeper.pid")
  state=$(awk '{ print $3 }' "/proc/$sleeper/stat" 2>/dev/null || echo gone)
  [ "$state" = gone ] || [ "$state" = Z ] || fail "the sleeping hook's child still runs ($state)"
  "$python" - "$work/events" "$work/report" <<'CHECK' || fail "the events are not what the rollout did"
import glob, json, sys
events = [json.load(open(f)) for f in sorted(glob.glob(sys.argv[1] + '/event-*'))]
report = [json.loads(line) for line in open(sys.argv[2])]
ended = sorted((e for e in events if e['event'] == 'router-ended'), key=lambda e: e['report']['address'])
assert [e['report'] for e in ended] == sorted(report, key=lambda r: r['address']), ended
finished = [e for e in events if e['event'] == 'rollout-finished']
assert len(finished) == 1 and len(events) == 4, events
f = finished[0]
assert f['routers'] == 3 and f['counts']['ok'] == 3 and f['counts']['failed'] == 0, f
assert f['exit_status'] == 0 and f['stop'] is None and f['report_complete'] is True, f
CHECK
  # The password is in the test's whole folder only where it must be: its
  # password file, and what the simulated routers were typed.
  leaked=$(grep -rl -- "$PASSWORD" "$work" | grep -v -e "^$work/pw\$" -e '\.typed$' || true)
  [ -z "$leaked" ] || fail "the password is in $leaked"
  ;;
*)
  fail "unknown case $case_name"
  ;;
esac
echo "PASS: $case_name"
