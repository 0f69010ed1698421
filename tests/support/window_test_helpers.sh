# Shell helpers of the tests that start the program on an X server.
# Source it: . "$(dirname "$0")/../support/window_test_helpers.sh"

# The program probes the default router address 192.168.0.1 as it starts:
# these tests run only inside a private network namespace (tests/netns-run).
if [ "${FIRMCAST_IN_NETNS:-}" != 1 ]; then
  echo "FAIL: run this test through tests/netns-run (ctest does)" >&2
  exit 1
fi

# wait_for <tenths of a second> <command...>: polls until the command succeeds;
# fails when the time is up.
wait_for() {
  n=$1
  shift
  while ! "$@" >/dev/null 2>&1; do
    n=$((n - 1))
    [ "$n" -gt 0 ] || return 1
    sleep 0.1
  done
}

# start_router_sim <name> <args...>: starts the simulated router "$sim" with
# its files in "$work/<name>*", adds it to "$pids" (the script's clean-up
# ends them) and waits until it is ready.
start_router_sim() {
  name=$1
  shift
  mkdir -p "$work/$name"
  "$sim" --store-dir "$work/$name" --log "$work/$name.log" "$@" >"$work/$name.ready" 2>"$work/$name.err" &
  pids="$pids $!"
  wait_for 150 grep -q '^READY' "$work/$name.ready" || { echo "FAIL: simulated router $name did not start" >&2; exit 1; }
}

# allow_x_client_leaks <dir>: in a sanitizer build, the X and D-Bus client
# libraries keep some memory until the process ends; that is theirs, not the
# program's. Writes the suppressions into <dir> and points LSAN_OPTIONS at it.
allow_x_client_leaks() {
  printf 'leak:libdbus-1.so\nleak:libxcb\nleak:libfontconfig.so\n' >"$1/lsan.supp"
  LSAN_OPTIONS="suppressions=$1/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
  export LSAN_OPTIONS
}

# private_runtime_dir <dir>: gives the program a runtime directory of its own
# (Qt asks for one and warns without it) under <dir>.
private_runtime_dir() {
  mkdir -p -m 700 "$1/runtime"
  XDG_RUNTIME_DIR="$1/runtime"
  export XDG_RUNTIME_DIR
}

# find_main_window <file>: when exactly one visible window carries the main
# dialog's title and it is the larger of the two windows of that title (the
# router check's is smaller), writes its id into <file>.
find_main_window() {
  ids=$(xdotool search --onlyvisible --name '^ZB-Firmcast <QUARNE ZBN30e Rev\. 3\.02\.15>$') || return 1
  [ "$(echo "$ids" | wc -l)" -eq 1 ] || return 1
  h=$(xdotool getwindowgeometry --shell "$ids" | sed -n 's/^HEIGHT=//p')
  [ "$h" -gt 220 ] || return 1
  echo "$ids" >"$1"
}
