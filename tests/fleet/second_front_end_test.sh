#!/bin/sh
# The fleet engine driven by a front end of its own (second_front_end.cpp,
# no code of the command line's), through the real process launcher running
# the real zb-firmcast-cli, upgrading a fleet of simulated routers inside a
# private network namespace. Checked from the routers' side: each holds the
# built-in image byte for byte and wrote it once, and the simulated routers'
# log shows that never more than the job limit were busy at once.
#   second_front_end_test.sh <front end> <zb-firmcast-cli> <router-sim> <image sha256 source>
set -eu
front=$1
cli=$2
sim=$3
image_sum=$(sed -n 's/.*"\([0-9a-f]\{64\}\)".*/\1/p' "$4")
[ -n "$image_sum" ] || { echo "FAIL: no image checksum in $4" >&2; exit 1; }
here=$(dirname "$0")
. "$here/../support/window_test_helpers.sh"
. "$here/../support/scratch_dir.sh"
scratch_dir firmcast-second-front
export LC_ALL=C.UTF-8 LANGUAGE=
PASSWORD=s3condFe
. "$here/../support/sim_fleet_test.sh"

start_fleet --fleet 6 --tftp-delay-final-ack 300
status=0
"$front" "$cli" "$work/report" 2 127.0.1.1 127.0.1.2 127.0.1.3 127.0.1.4 127.0.1.5 127.0.1.6 \
  <"$work/pw" >"$work/out" 2>"$work/err" || status=$?
[ "$status" -eq 0 ] || fail "exit status $status, expected 0"
[ "$(grep -c '^end 127.0.1.[1-6] ok$' "$work/out")" -eq 6 ] || fail "not six routers ended ok: $(cat "$work/out")"
tail -n 1 "$work/out" | grep -q '^done 6 of 6$' || fail "last line: $(tail -n 1 "$work/out")"
[ "$(wc -l <"$work/report")" -eq 6 ] || fail "the report does not hold one line per router"
for i in 1 2 3 4 5 6; do
  a=127.0.1.$i
  grep -q "^{\"address\":\"$a\",\"result\":\"ok\"" "$work/report" || fail "$a: no ok line in the report"
  sum=$(sha256sum "$work/store/$a/exec" | cut -d' ' -f1)
  [ "$sum" = "$image_sum" ] || fail "$a did not receive the image"
  [ "$(grep -c "^[^ ]* $a tftp write complete" "$work/sim.log")" -eq 1 ] || fail "$a did not receive exactly one image"
done
# From each router's first to its last line in the log, at most two at once.
grep -E '^[^ ]* [0-9.]+ (console (accepted|closed|reset|fault)|tftp (recv|send|sent|write|read|transfer))' "$work/sim.log" |
  awk '{ if (!($2 in first)) first[$2] = $1; last[$2] = $1 } END { for (r in first) { print first[r], 1; print last[r], -1 } }' |
  sort -k1,1 -k2,2n | awk '{ n += $2; if (n > most) most = n } END { print most }' >"$work/most"
[ "$(cat "$work/most")" -le 2 ] || fail "$(cat "$work/most") routers were busy at once with a job limit of 2"
[ "$(cat "$work/most")" -eq 2 ] || fail "the routers never ran two at once"
! grep -q "$PASSWORD" "$work/out" "$work/err" "$work/report" || fail "the password appears in an output"
echo "PASS: second front end"
