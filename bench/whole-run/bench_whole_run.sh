#!/bin/sh
# bench-whole-run: the whole upgrade run of zb-firmcast against the simulated
# router, inside a private network namespace (bench/run starts it in
# tests/netns-run; ports 23 and 69 belong to the simulated router there).
#  (a) Execute to the end of the run, headless on the program's steady clock,
#      wall and CPU time of each run;
#  (b) the floor: the run's console lines over a plain TCP socket, each reply
#      awaited, plus the plain UDP ping-pong of the request and the 1,921
#      DATA packets; every answer awaited in poll() as the program awaits
#      it, in the same process, on the same core as (a), taken in turn with
#      (a). Each round's run is set against the floor taken just before it by
#      their busy times (the CPU time of the process and the simulated
#      router: on one core, the wall time with the core to themselves), and
#      judged by the median of the rounds' ratios and its interval
#      (round_verdict.h); when that does not decide, as many rounds again are
#      taken. The spread (least, median, most) of the wall and busy times of
#      both, and of the ratios, is shown, with the least busy times (a floor
#      is a lower bound);
#  flash-wait: a router that holds its final acknowledgement back 40 s; the
#      program's CPU time from the last block sent to the acknowledgement
#      (the engine's resends of the last block, then its flash-write wait);
#  (c) start-up: from the exec of zb-firmcast to its main window shown, the
#      router check against a live simulated router included: on Xvfb (the
#      main window mapped) and offscreen (the main dialog's first display
#      report on stderr); median of 5 each;
#  (d) peak RSS of zb-firmcast on Xvfb through a whole upgrade run.
# Targets: (a) <= 1.3 x (b); flash-wait CPU <= 1 % of the wait; (c) <= 500 ms;
# (d) <= 60 MB. Exit status 1 when one is missed, and when (a) comes out
# below (b): a floor above the run it bounds is a fault of the benchmark; 3
# when (a) against (b) did not settle and nothing was missed.
#   bench-whole-run [runs] [flash delay ms]     (defaults 21 and 40000)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=${FIRMCAST_BUILD_DIR:-$(cd "$here/../.." && pwd)}
sim=$build/tools/router-sim/router-sim
program=$build/app/zb-firmcast
# The program's window texts in Japanese whatever the caller's locale: the
# status lines below are matched in Japanese.
export LC_ALL=C.UTF-8 LANGUAGE=
runs=${1:-21}
[ "$runs" -ge 5 ] || runs=5  # medians of at least five
flash_ms=${2:-40000}
source_dir=${FIRMCAST_SOURCE_DIR:-$here/../../..}
if [ "${FIRMCAST_IN_NETNS:-}" != 1 ]; then
  exec "$source_dir/tests/netns-run" "$0" "$@"
fi
if [ "${FIRMCAST_BENCH_ON_XVFB:-}" != 1 ]; then
  export FIRMCAST_BENCH_ON_XVFB=1
  exec "$source_dir/tests/support/with-xvfb" "$0" "$@"
fi

. "$source_dir/tests/support/scratch_dir.sh"
scratch_dir firmcast-bench
# The program reports its status line and percentage on standard error, which
# the timings below wait for; it gets a runtime directory of its own.
export ZB_FIRMCAST_PROGRESS=1
mkdir -p -m 700 "$work/runtime"
export XDG_RUNTIME_DIR="$work/runtime"
median() { sort -n | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
least() { sort -n | head -n1; }
# "min M, median D, max X" of the numbers on standard input (spread [decimals], default 1)
spread() { sort -n | awk -v d="${1:-1}" '{ v[NR] = $1 } END { m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; f = "%." d "f"; printf "min " f ", median " f ", max " f, v[1], m, v[NR] }'; }
now_ms() { date +%s%3N; }

# --- (a), (b), flash-wait: headless ------------------------------------------
"$here/whole-run-headless" "$sim" "$runs" "$flash_ms" >"$work/headless.out" || {
  cat "$work/headless.out"
  echo "the headless runs failed" >&2
  exit 1
}
# Busy time: the CPU time of the process and of the simulated router, which
# on one core is the wall time with the core to themselves (bench_stats.h);
# the wall times are shown. Each round prints its floor, then its run.
round_ratios() { awk '$1 == "floor" { f = $3 } $1 == "run" && f > 0 { print $4 / f; f = 0 }' "$work/headless.out"; }
judge_rounds() { judge_status=0; judged=$(round_ratios | "$here/whole-run-headless" --judge 1 1.3) || judge_status=$?; }
judge_rounds
if [ "$judge_status" = 3 ]; then
  # Not decided: as many rounds again, without the flash-wait run.
  echo "whole-run: $runs rounds did not decide; $runs rounds more"
  "$here/whole-run-headless" "$sim" "$runs" 0 >"$work/headless-more.out" || {
    cat "$work/headless-more.out"
    echo "the headless runs failed" >&2
    exit 1
  }
  grep -E '^(floor|run) ' "$work/headless-more.out" >>"$work/headless.out"
  runs=$((runs * 2))
  judge_rounds
fi
run_busy=$(awk '$1 == "run" { print $4 }' "$work/headless.out" | least)
run_cpu=$(awk '$1 == "run" { print $3 }' "$work/headless.out" | median)
floor=$(awk '$1 == "floor" { print $3 }' "$work/headless.out" | least)
ratio=$(echo "$judged" | awk '{ print $1 }')
verdict=$(echo "$judged" | cut -d' ' -f5-)
flash_wall=$(awk '$1 == "flash" { print $2 / 1000 }' "$work/headless.out")
flash_cpu=$(awk '$1 == "flash" { print $3 }' "$work/headless.out")
core=$(awk '$1 == "core" { print $2 }' "$work/headless.out")
echo "whole-run: $runs runs and $runs floors in turn, $( [ "$core" -ge 0 ] && echo "all on core $core" || echo "cores as the system places them") (ms)"
echo "  run   wall $(awk '$1 == "run" { print $2 }' "$work/headless.out" | spread); busy $(awk '$1 == "run" { print $4 }' "$work/headless.out" | spread); cpu median $run_cpu"
echo "  floor wall $(awk '$1 == "floor" { print $2 }' "$work/headless.out" | spread); busy $(awk '$1 == "floor" { print $3 }' "$work/headless.out" | spread)"
echo "  run/floor by round: $(round_ratios | spread 2)"
echo "  wall (least): run $(awk '$1 == "run" { print $2 }' "$work/headless.out" | least), floor $(awk '$1 == "floor" { print $2 }' "$work/headless.out" | least)"
echo "  headless peak RSS $(awk '$1 == "maxrss" { print $2 }' "$work/headless.out") kB"

# --- (c), (d): the program on screen ----------------------------------------------
start_sim() {  # start_sim <args...>: a simulated router on 127.0.0.1:23/69
  mkdir -p "$work/sim"
  rm -f "$work/sim.ready"
  "$sim" --bind 127.0.0.1 --store-dir "$work/sim" "$@" >"$work/sim.ready" 2>/dev/null &
  sim_pid=$!
  pids="$pids $sim_pid"
  i=0
  until grep -q '^READY' "$work/sim.ready" 2>/dev/null; do
    i=$((i + 1)); [ $i -lt 200 ] || { echo "router-sim did not start" >&2; exit 1; }
    sleep 0.02
  done
}
settings() {
  mkdir -p "$work/cwd"
  printf '\011%s\0\0\0\0\0\0\0\0\0\011%s' 127.0.0.1 127.0.0.1 >"$work/cwd/ZB-FirmcastV080.dat"
}
start_sim

# Offscreen: exec to the main dialog's first report of its display.
offscreen=
for i in 1 2 3 4 5; do
  settings
  rm -f "$work/app.err"
  t0=$(now_ms)
  (cd "$work/cwd" && QT_QPA_PLATFORM=offscreen exec "$program" 2>"$work/app.err") &
  app=$!
  until grep -q '^percent: ' "$work/app.err" 2>/dev/null; do
    kill -0 $app 2>/dev/null || { echo "zb-firmcast (offscreen) ended early" >&2; exit 1; }
  done
  offscreen="$offscreen $(( $(now_ms) - t0 ))"
  kill $app; wait $app 2>/dev/null || true
done
startup_off=$(echo $offscreen | tr ' ' '\n' | median)
echo "startup offscreen (ms):$offscreen"

# Xvfb (this script runs on one, through with-xvfb): exec to the main window mapped.
i=0
until xdotool getdisplaygeometry >/dev/null 2>&1; do i=$((i + 1)); [ $i -lt 200 ] || { echo "Xvfb takes no clients" >&2; exit 1; }; sleep 0.02; done
xvfb=
for i in 1 2 3 4 5 6; do
  settings
  t0=$(now_ms)
  if [ $i = 6 ]; then
    # The last start also runs a whole upgrade, for the peak RSS.
    (cd "$work/cwd" && exec /usr/bin/time -f '%M' -o "$work/rss" "$program" 2>"$work/app.err") &
  else
    (cd "$work/cwd" && exec "$program" 2>"$work/app.err") &
  fi
  app=$!
  until win=$(xdotool search --onlyvisible --name '^ZB-Firmcast <' 2>/dev/null); do
    kill -0 $app 2>/dev/null || { echo "zb-firmcast (Xvfb) ended early" >&2; cat "$work/app.err" >&2; exit 1; }
  done
  ms=$(( $(now_ms) - t0 ))
  if [ $i -lt 6 ]; then
    xvfb="$xvfb $ms"
    kill $app; wait $app 2>/dev/null || true
    continue
  fi
  sleep 0.5
  xdotool windowfocus --sync "$win" 2>/dev/null || true
  xdotool key --clearmodifiers Return
  n=0
  until grep -q '^status: 転送は正常に終了しました' "$work/app.err"; do
    n=$((n + 1)); [ $n -lt 1200 ] || { echo "the run on Xvfb did not finish" >&2; exit 1; }
    sleep 0.1
  done
  n=0
  while kill -0 $app 2>/dev/null; do
    n=$((n + 1)); [ $n -lt 60 ] || { echo "zb-firmcast did not end on Escape" >&2; exit 1; }
    xdotool windowfocus --sync "$win" 2>/dev/null || true
    xdotool key --clearmodifiers Escape
    sleep 0.2
  done
  wait $app || true
done
startup_xvfb=$(echo $xvfb | tr ' ' '\n' | median)
echo "startup Xvfb (ms):$xvfb"
rss_kb=$(tail -n1 "$work/rss")

startup=$(awk -v a="$startup_off" -v b="$startup_xvfb" 'BEGIN { print (a > b ? a : b) }')
flash_pct=$(awk -v c="$flash_cpu" -v w="$flash_wall" 'BEGIN { printf "%.3f", c / (w * 1000) * 100 }')
rss_mb=$(awk -v k="$rss_kb" 'BEGIN { printf "%.1f", k / 1024 }')
echo "startup: offscreen $startup_off ms, Xvfb $startup_xvfb ms (the larger counts)"
echo "flash-wait: cpu $flash_pct % of the wait"

status=0
echo "  targets: whole run over its floor $(echo "$judged" | awk '{ printf "%s (%s-%s at 95 %%, %s rounds)", $1, $2, $3, $4 }') <= 1.3: $verdict"
[ "$judge_status" = 0 ] || [ "$judge_status" = 3 ] || { echo "whole run against its floor: $verdict" >&2; status=1; }
awk -v p="$flash_pct" 'BEGIN { exit !(p <= 1) }' || { echo "MISSED: flash-wait CPU > 1 %" >&2; status=1; }
awk -v s="$startup" 'BEGIN { exit !(s <= 500) }' || { echo "MISSED: start-up > 500 ms" >&2; status=1; }
awk -v m="$rss_mb" 'BEGIN { exit !(m <= 60) }' || { echo "MISSED: peak RSS > 60 MB" >&2; status=1; }
printf 'whole-run: busy ratio %s (median of %s rounds), least busy: run %.1f ms, floor %.1f ms; %s\n' "$ratio" "$runs" "$run_busy" "$floor" "$verdict"
printf 'flash-wait: wall %.1f s, cpu %.0f ms\n' "$flash_wall" "$flash_cpu"
printf 'startup: %.0f ms\n' "$startup"
printf 'rss: %s MB\n' "$rss_mb"
[ "$status" != 0 ] || [ "$judge_status" != 3 ] || status=3
exit $status
