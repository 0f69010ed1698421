#!/bin/sh
# Builds the libFuzzer targets with clang in build-fuzz and runs each for a
# bounded time on a copy of its corpus (fuzz/corpus/<target>/ and
# fuzz/regressions/<target>/). Prints the executions per target and exits
# non-zero on any crash, leak, time-out, memory blow-up or sanitizer report.
#   fuzz/run-fuzzers.sh [seconds-per-target] [target...]
# An input that fails is kept as build-fuzz/fuzz-run/<target>/artifacts/*;
# once the fault is mended, copy it to fuzz/regressions/<target>/ so the
# regular test run (fuzz_replay_tests) replays it.
set -u

here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
seconds=${1:-60}
[ "$#" -gt 0 ] && shift
case "$seconds" in
  ''|*[!0-9]*) echo "usage: $0 [seconds-per-target] [target...]" >&2; exit 2 ;;
esac
targets=${*:-"telnet-batch console-reply sjis-euc tftp-packets tftp-engine settings-file"}
build="$root/build-fuzz"
jobs=${FIRMCAST_FUZZ_BUILD_JOBS:-2}

mkdir -p "$build"
echo "== configuring $build (clang)"
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja \
  -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" -DCMAKE_C_FLAGS_DEBUG="-g -O1" \
  -DFIRMCAST_BUILD_FUZZERS=ON -DFIRMCAST_BUILD_GUI=OFF -DFIRMCAST_BUILD_TESTS=OFF \
  -DFIRMCAST_WERROR=ON >"$build/configure.log" 2>&1 || {
  cat "$build/configure.log" >&2
  echo "run-fuzzers: configure failed" >&2
  exit 1
}
build_targets=""
for t in $targets; do build_targets="$build_targets fuzz-$t"; done
echo "== building$build_targets"
# shellcheck disable=SC2086
cmake --build "$build" --target $build_targets -j"$jobs" || {
  echo "run-fuzzers: build failed" >&2
  exit 1
}

# The TFTP target talks to itself on loopback, and the corpus names router
# addresses: every fuzzer runs in a private network namespace where only
# loopback exists, and none runs without one.
netns="$root/tests/netns-run"
if ! "$netns" true >/dev/null 2>&1; then
  echo "run-fuzzers: no private network namespace can be made here; nothing is run" >&2
  exit 1
fi

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:detect_stack_use_after_return=1:strict_string_checks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

failed=0
summary=""
for t in $targets; do
  work="$build/fuzz-run/$t"
  rm -rf "$work"
  mkdir -p "$work/corpus" "$work/artifacts"
  for dir in "$here/corpus/$t" "$here/regressions/$t"; do
    [ -d "$dir" ] && find "$dir" -maxdepth 1 -type f -exec cp {} "$work/corpus/" \;
  done
  case "$t" in
    settings-file) max_len=9000 ;;  # crosses the file reader's 4,096-byte buffer
    *) max_len=4096 ;;
  esac
  echo "== fuzz-$t for ${seconds}s"
  # shellcheck disable=SC2086
  $netns "$build/fuzz/fuzz-$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -malloc_limit_mb=512 -max_len="$max_len" -print_final_stats=1 \
    -artifact_prefix="$work/artifacts/" "$work/corpus" >"$work/log" 2>&1
  rc=$?
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/log" | tail -n 1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$work/log" | tail -n 1)
  artifacts=$(find "$work/artifacts" -type f | wc -l)
  if [ "$rc" -ne 0 ] || [ "$artifacts" -ne 0 ] || [ -z "$execs" ]; then
    failed=1
    result="FAILED (exit $rc)"
    echo "-- fuzz-$t failed; end of its log ($work/log):" >&2
    tail -n 60 "$work/log" >&2
    find "$work/artifacts" -type f -exec echo "   failing input: {}" \; >&2
  else
    result="ok"
  fi
  line=$(printf '%-14s %12s executions %8s exec/s  %s' "$t" "${execs:-?}" "${rate:-?}" "$result")
  echo "$line"
  summary="$summary$line
"
done

echo "== fuzzing summary (${seconds}s per target)"
printf '%s' "$summary"
exit "$failed"
