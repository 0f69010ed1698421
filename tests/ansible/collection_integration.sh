#!/bin/sh
# ansible-test integration of the collection zbfirmcast.router, offline and
# without containers (ansible-test runs the target from this environment,
# with Debian 12's ansible-core), on the collection installed from its
# tarball (collection_tree.sh). The target zb_firmcast starts router-sim on
# 127.0.3.x and runs the module against it; both programs come from PATH.
# Runs inside tests/netns-run, where the simulated routers may take ports 23
# and 69 and nothing but loopback can be reached.
#   collection_integration.sh <integrations/ansible> <zb-firmcast-cli> <router-sim>
set -eu
. "$(cd "$(dirname "$0")" && pwd)/collection_tree.sh"
[ "${FIRMCAST_IN_NETNS:-}" = 1 ] || { echo "FAIL: run this inside tests/netns-run" >&2; exit 1; }
cli=$(realpath "$2")
sim=$(realpath "$3")
collection_tree firmcast-integration "$1"
mkdir -p "$work/bin"
ln -s "$cli" "$work/bin/zb-firmcast-cli"
ln -s "$sim" "$work/bin/router-sim"
export PATH="$work/bin:$PATH"
sims=tests/output/.tmp/output_dir/sims
if ! ansible_test_offline "$work/integration.out" ansible-test integration -v --python "$python_version" zb_firmcast; then
  for f in "$sims"/err "$sims"/*.log; do [ -s "$f" ] && cp "$f" "$work/router-sim-$(basename "$f").out"; done
  fail "ansible-test integration failed"
fi
# A simulated router left running would keep the namespace's ports.
pidfile=$sims/pid
if [ -f "$pidfile" ] && kill -0 "$(cat "$pidfile")" 2>/dev/null; then
  kill "$(cat "$pidfile")"
  fail "the target left router-sim running"
fi
sed -n '/^PLAY RECAP/,/^$/p' "$work/integration.out"
grep -q 'testhost *: ok=[0-9]* .*failed=0 ' "$work/integration.out" || fail "the target's play did not pass"
echo "PASS"
