#!/bin/sh
# zb-firmcast-cli report, read back by readers nobody here wrote: a rollout
# of 40 simulated routers in three sites and none (success, skipped, refused,
# failed at the console, verify-timeout, interrupted, never started), a check
# before it and a resume after its Ctrl-C, then
#   report check.jsonl rollout.jsonl --html --inventory --junit --metrics
# and each output opened by its reader (report_readers_check.py): the HTML
# page in headless Chromium (no request beyond the file, counts and rows as
# the lines say, a timeline row for every router, sorting by keyboard and the
# filter; a screenshot is kept), the JUnit file by junitparser, the
# inventory as CSV and JSON (which routers still run the old revision; what
# the routers' own state says of their TFTP host), the metrics by promtool.
# Then: the reports read are unchanged, an output that is an input is
# refused, an unreadable line is named and the rest still written.
#   report_readers_test.sh <zb-firmcast-cli> <router-sim> <check script> <output folder>
set -eu
cli=$1
sim=$2
checker=$3
keep=$4
here=$(dirname "$0")
. "$here/../support/window_test_helpers.sh"
. "$here/../support/scratch_dir.sh"
scratch_dir firmcast-report
export LC_ALL=C.UTF-8 LANGUAGE= TZ=UTC
PASSWORD=r3p0rtPw
. "$here/../support/sim_fleet_test.sh"

# Debian's Python (junitparser) and Chromium; promtool from PATH.
python=/usr/bin/python3
[ -x "$python" ] || python=python3
chromium=$(command -v chromium || command -v chromium-browser || true)
[ -n "$chromium" ] || fail "no chromium (scripts/install-deps.sh installs it)"
command -v promtool >/dev/null || fail "no promtool (scripts/install-deps.sh installs it)"

# Every router flashes for half a second and comes back at once with the
# new revision; some are other.
start_fleet --state "$work/{addr}.state" --tftp-delay-final-ack 500 --restart-after-flash 0 --fleet 40 \
  --router 127.0.1.3 --revision 3.02.15 \
  --router 127.0.1.17 --revision 3.02.15 \
  --router 127.0.1.5 --revision 3.10.00 \
  --router 127.0.1.21 --revision 3.10.00 \
  --router 127.0.1.7 --refuse "console info off" \
  --router 127.0.1.9 --keep-revision-after-flash \
  --router 127.0.1.40 --restart-after-flash never \
  --router 127.0.1.38 --tftp-delay-final-ack 600000
{ i=1; while [ "$i" -le 40 ]; do
    if [ "$i" -le 14 ]; then site=" site=tokyo"; elif [ "$i" -le 28 ]; then site=" site=osaka";
    elif [ "$i" -le 36 ]; then site=" site=nagoya"; else site=""; fi
    echo "127.0.1.$i$site"
    i=$((i + 1))
  done; } >"$work/routers"
lines() { [ -f "$work/rollout.jsonl" ] && wc -l <"$work/rollout.jsonl" || echo 0; }
has_line() { grep -q "^{\"address\":\"$1\"" "$work/rollout.jsonl"; }

# The check: every router's plan.
"$cli" check --routers "$work/routers" --jobs 8 --password-file "$work/pw" --report "$work/check.jsonl" -q \
  >"$work/out" 2>"$work/err" </dev/null || true
[ "$(wc -l <"$work/check.jsonl")" -eq 40 ] || fail "the check wrote $(wc -l <"$work/check.jsonl") lines"

# The rollout, stopped by Ctrl-C once a dozen routers have ended (router 9,
# back with its old revision, among them): the running ones are
# interrupted, the waiting ones never start.
"$cli" upgrade --routers "$work/routers" --jobs 4 --verify 2 --password-file "$work/pw" --report "$work/rollout.jsonl" -q \
  >"$work/out" 2>"$work/err" </dev/null &
fleet_pid=$!
pids="$pids $fleet_pid"
first_ended() { [ "$(lines)" -ge 12 ] && has_line 127.0.1.9; }
wait_for 300 first_ended || fail "the rollout did not get under way"
kill -INT "$fleet_pid"
status=0
wait "$fleet_pid" || status=$?
[ "$status" -eq 130 ] || fail "rollout: exit status $status, expected 130"
grep -q '"phase":"not-started"' "$work/rollout.jsonl" || fail "no router was left waiting by the Ctrl-C"
grep -q '^{"address":"127.0.1.38",.*"phase":"not-started"' "$work/rollout.jsonl" || fail "127.0.1.38 was started before the Ctrl-C"

# The resume runs every router not done, 127.0.1.9 with an administrator
# password it no longer takes; Ctrl-C again once only 127.0.1.38 (whose
# flash write never ends) is left.
sed "s/^127\.0\.1\.9 /127.0.1.9 $PASSWORD changed /" "$work/routers" >"$work/routers.resume"
chmod 600 "$work/routers.resume"
printf '%s\n%s\n' "$PASSWORD" "$PASSWORD" >"$work/pw2"
chmod 600 "$work/pw2"
first=$(lines)
left=$(sed -n 's/^{"address":"\([0-9.]*\)","result":"\([a-z-]*\)".*/\1 \2/p' "$work/rollout.jsonl" |
  awk '{ last[$1] = $2 } END { n = 0; for (a in last) if (last[a] != "ok" && last[a] != "skipped" && last[a] != "verified") n++; print n }')
"$cli" upgrade --routers "$work/routers.resume" --resume "$work/rollout.jsonl" --jobs 4 --verify 2 --separate-admin \
  --password-file "$work/pw2" -q \
  >"$work/out" 2>"$work/err" </dev/null &
fleet_pid=$!
pids="$pids $fleet_pid"
all_but_one() { [ "$(lines)" -ge $((first + left - 1)) ]; }
wait_for 400 all_but_one || fail "the resume did not end its routers ($(lines) of $((first + left - 1)) lines)"
kill -INT "$fleet_pid"
status=0
wait "$fleet_pid" || status=$?
[ "$status" -eq 130 ] || fail "resume: exit status $status, expected 130"
[ "$(lines)" -eq $((first + left)) ] || fail "the resume wrote $(( $(lines) - first )) lines, expected $left"

# The outputs; the reports read stay as they were.
sums=$(sha256sum "$work/check.jsonl" "$work/rollout.jsonl")
mkdir -p "$keep"
rm -f "$keep/report.html" "$keep/screenshot.png"
status=0
"$cli" report "$work/check.jsonl" "$work/rollout.jsonl" --html "$keep/report.html" --inventory "$work/inventory.csv" \
  --junit "$work/junit.xml" --metrics "$work/metrics.prom" 2>"$work/err" || status=$?
[ "$status" -eq 0 ] || fail "report: exit status $status"
"$cli" report "$work/check.jsonl" "$work/rollout.jsonl" --inventory "$work/inventory.json" 2>"$work/err" ||
  fail "report --inventory .json failed"
[ "$(sha256sum "$work/check.jsonl" "$work/rollout.jsonl")" = "$sums" ] || fail "a report read was changed"
ls -a "$keep" "$work" | grep -q '\.tmp' && fail "a temporary file was left"

promtool check metrics <"$work/metrics.prom" >"$work/promtool.out" 2>&1 || { cat "$work/promtool.out" >&2; fail "promtool check metrics"; }
"$python" "$checker" --chromium "$chromium" --work "$work" --html "$keep/report.html" --screenshot "$keep/screenshot.png" \
  --reports "$work/check.jsonl" "$work/rollout.jsonl" || fail "the readers disagree with the report lines"
echo "screenshot: $keep/screenshot.png"

# An output that is also a report read is refused before anything is written.
status=0
"$cli" report "$work/rollout.jsonl" --html "$work/new.html" --inventory "$work/rollout.jsonl.csv" \
  --metrics "$work/rollout.jsonl" 2>"$work/err" || status=$?
[ "$status" -eq 2 ] || fail "an output that is a report read: exit status $status, expected 2"
[ ! -e "$work/new.html" ] && [ ! -e "$work/rollout.jsonl.csv" ] || fail "an output was written though the command was refused"
ln -s "$work/check.jsonl" "$work/link.xml"
status=0
"$cli" report "$work/check.jsonl" --junit "$work/link.xml" 2>"$work/err" || status=$?
[ "$status" -eq 2 ] || fail "an output linked to a report read: exit status $status, expected 2"
[ "$(sha256sum "$work/check.jsonl" "$work/rollout.jsonl")" = "$sums" ] || fail "a report read was changed"

# A line that is no report line is named with its file and number; the rest counts.
{ head -n 2 "$work/rollout.jsonl"; printf '{"address":"127.0.1.1","result":\n'; tail -n +3 "$work/rollout.jsonl"; } >"$work/broken.jsonl"
status=0
"$cli" report "$work/broken.jsonl" --metrics "$work/broken.prom" 2>"$work/err" || status=$?
[ "$status" -eq 1 ] || fail "an unreadable line: exit status $status, expected 1"
grep -q "broken.jsonl: 3 行目" "$work/err" || fail "the unreadable line is not named: $(cat "$work/err")"
grep -q '^zb_firmcast_report_unreadable_lines 1$' "$work/broken.prom" || fail "the metrics do not count the unreadable line"
grep -q '^zb_firmcast_routers 40$' "$work/broken.prom" || fail "the other lines did not count"
echo "PASS"
