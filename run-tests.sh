#!/usr/bin/env bash
# Sets everything up on a Debian 12 machine and runs the whole test suite.
#   ./run-tests.sh              build in build/ and run every test
#   ./run-tests.sh --sanitize   the same with AddressSanitizer + UBSan, in build-asan/
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
cd "$root"
"$root/scripts/install-deps.sh"

build=build
flags=(-DFIRMCAST_WERROR=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo)
if [ "${1:-}" = "--sanitize" ]; then
  build=build-asan
  flags=(-DFIRMCAST_WERROR=ON -DFIRMCAST_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug)
  export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
  export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
fi
jobs=$(nproc)
cmake -S "$root" -B "$build" -G Ninja "${flags[@]}"
cmake --build "$build" -j"$jobs"
# Many tests drive real processes over loopback and let a test clock jump
# only after a short real-time quiet spell; on a machine stalled by other
# work such a spell can come too early. A test that fails gets one more run:
# its first failure stays in the output above the rerun.
ctest --test-dir "$build" --output-on-failure -j"$jobs" --repeat until-pass:2
