# Shell helpers of the tests that start the program on an X server.
# Source it: . "$(dirname "$0")/../support/window_test_helpers.sh"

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

# allow_x_client_leaks <dir>: in a sanitizer build, the X and D-Bus client
# libraries keep some memory until the process ends; that is theirs, not the
# program's. Writes the suppressions into <dir> and points LSAN_OPTIONS at it.
allow_x_client_leaks() {
  printf 'leak:libdbus-1.so\nleak:libxcb\nleak:libfontconfig.so\n' >"$1/lsan.supp"
  LSAN_OPTIONS="suppressions=$1/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
  export LSAN_OPTIONS
}
