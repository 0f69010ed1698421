# The common part of the shell tests that run zb-firmcast-cli against a
# simulated fleet (one router-sim serving 127.0.1.1 ... 127.0.1.N) in a
# private network namespace. Source it after window_test_helpers.sh and
# scratch_dir.sh, with $work made and $PASSWORD set; it writes the password
# file "$work/pw".

# fail <why>: ends the test, showing the tails of what the run wrote.
fail() {
  echo "FAIL: $*" >&2
  for f in out err report sim.err; do [ -s "$work/$f" ] && { echo "--- $f"; tail -c 4000 "$work/$f"; echo; } >&2; done
  exit 1
}
# start_fleet <args...>: one router-sim for the fleet, with the test's
# password as both passwords, its store, transcripts and log in $work;
# waits for READY.
start_fleet() {
  mkdir -p "$work/store"
  "$sim" --store-dir "$work/store" --transcript "$work/{addr}.typed" --log "$work/sim.log" \
    --login-password "$PASSWORD" --admin-password "$PASSWORD" "$@" >"$work/sim.ready" 2>"$work/sim.err" &
  pids="$pids $!"
  wait_for 100 grep -q '^READY' "$work/sim.ready" || fail "router-sim did not start"
}
printf '%s\n' "$PASSWORD" >"$work/pw"
chmod 600 "$work/pw"
