#!/bin/sh
# Both programs hold passwords in memory, so neither may leave a core file
# nor let another process of the same user read its memory. Inside a private
# network namespace (tests/netns-run), with core files allowed (ulimit -c
# unlimited) in each program's working directory:
#   no_core_dump_test.sh <zb-firmcast-cli> <router-sim> [<zb-firmcast>]
# - zb-firmcast-cli waiting at --password-stdin, a fleet parent and its child
#   waiting at a silent simulated router (the child has been handed the
#   passwords), and zb-firmcast on Qt's offscreen platform (its router check
#   waiting): each shows a core size limit of 0 in /proc/PID/limits, its
#   memory (/proc/PID/environ, which needs ptrace access) cannot be read by a
#   process of the same user without CAP_SYS_PTRACE, and SIGABRT (whose
#   default action dumps core) leaves no core file in its directory.
# - A process that did not mark itself (sleep) is the control: its memory can
#   be read that way and SIGABRT leaves its core file, so the checks can fail.
#   (A system whose core pattern or hard limit writes no core file at all
#   leaves only the limit and memory checks.) Every process here runs
#   without capabilities, as an ordinary user's do.
set -eu
absolute() { echo "$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"; }
cli=$(absolute "$1")
sim=$(absolute "$2")
gui=${3:+$(absolute "$3")}
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../support/window_test_helpers.sh"
. "$here/../support/scratch_dir.sh"
scratch_dir firmcast-nocore
fail() {
  echo "FAIL: $*" >&2
  for f in "$work"/*.err "$work"/*/*.err; do [ -s "$f" ] && { echo "--- $f"; tail -c 2000 "$f"; echo; } >&2; done
  exit 1
}
ulimit -c unlimited 2>/dev/null || ulimit -c "$(ulimit -Hc)"
# Inside the namespace this shell is root with every capability over the
# processes it starts. The programs and the reader run without any, as an
# ordinary user's processes do: then only the dumpable flag decides whether
# one may read the other's memory.
unprivileged() { setpriv --inh-caps=-all --ambient-caps=-all --bounding-set=-all -- "$@"; }
readable_memory() { unprivileged cat "/proc/$1/environ" >/dev/null 2>&1; }
core_limit() { sed -n 's/^Max core file size *\([^ ]*\) *\([^ ]*\).*/\1 \2/p' "/proc/$1/limits"; }
cores_in() { find "$1" -maxdepth 1 -name 'core*' | wc -l; }

# closed <name> <pid>: no core size limit, and its memory cannot be read.
closed() {
  # The program sets it first thing; give it the time to start.
  n=50
  while limit=$(core_limit "$2") && [ "$limit" != "0 0" ] && [ "$n" -gt 0 ]; do
    n=$((n - 1))
    sleep 0.1
  done
  kill -0 "$2" 2>/dev/null || fail "$1 ended before it could be checked"
  [ "$limit" = "0 0" ] || fail "$1: core file size limit '$limit', want '0 0'"
  ! readable_memory "$2" || fail "$1: another process of the user can read its memory"
  echo "ok: $1 (core limit $limit, memory closed)"
}
# abort_leaves_no_core <name> <pid> <dir>: SIGABRT ends it, and no core file
# is in <dir>.
abort_leaves_no_core() {
  kill -ABRT "$2"
  wait_for 100 sh -c "! kill -0 $2" || fail "$1 did not end on SIGABRT"
  sleep 0.3
  [ "$(cores_in "$3")" -eq 0 ] || fail "$1 left a core file: $(ls "$3")"
  [ "$cores_written" = 1 ] && echo "ok: $1 (no core file after SIGABRT)"
  [ "$cores_written" = 1 ] || echo "note: $1 ended on SIGABRT; this system writes no core files anyway"
}

# The control: an ordinary process can be read and leaves a core.
mkdir "$work/control"
(cd "$work/control" && exec setpriv --inh-caps=-all --ambient-caps=-all --bounding-set=-all -- sleep 60) &
control=$!
wait_for 50 grep -qx sleep "/proc/$control/comm" || fail "no control process"
readable_memory "$control" || fail "the control's memory cannot be read: the check would prove nothing"
kill -ABRT "$control"
wait "$control" 2>/dev/null || true
# Where the core pattern sends cores elsewhere (a pipe to a collector) or the
# hard limit forbids them, no core file can be looked for; the memory check,
# which the same flag decides, still runs.
cores_written=0
wait_for 50 sh -c "[ \$(find '$work/control' -maxdepth 1 -name 'core*' | wc -l) -gt 0 ]" && cores_written=1
[ "$cores_written" = 1 ] ||
  echo "note: the control left no core file (core_pattern: $(cat /proc/sys/kernel/core_pattern), limit $(ulimit -c)): only the memory is checked"
echo "ok: control (memory readable$([ "$cores_written" = 1 ] && echo ", core file written"))"

# 1. A single upgrade waiting for its passwords on standard input.
mkdir "$work/single"
mkfifo "$work/single/stdin"
(cd "$work/single" && exec setpriv --inh-caps=-all --ambient-caps=-all --bounding-set=-all -- "$cli" upgrade --password-stdin -- 127.0.0.1 <stdin >out 2>cli.err) &
single=$!
pids="$pids $single"
exec 3>"$work/single/stdin"  # a writer that writes nothing: the program waits
closed "zb-firmcast-cli (at --password-stdin)" "$single"
abort_leaves_no_core "zb-firmcast-cli (at --password-stdin)" "$single" "$work/single"
exec 3>&-

# 2. A fleet: the parent and its child, which has its passwords and waits at
# a router whose console never answers.
mkdir "$work/sim" "$work/fleet"
"$sim" --console-silent --store-dir "$work/sim" --transcript "$work/sim/typed" --log "$work/sim/log" \
  >"$work/sim/ready" 2>"$work/sim/sim.err" &
pids="$pids $!"
wait_for 100 grep -q '^READY' "$work/sim/ready" || fail "the simulated router did not start"
echo 127.0.0.1 >"$work/fleet/routers"
(umask 077 && printf 'fl33tPw\n' >"$work/fleet/pw")
(cd "$work/fleet" && exec setpriv --inh-caps=-all --ambient-caps=-all --bounding-set=-all -- "$cli" upgrade --routers routers --password-stdin <pw >out 2>fleet.err) &
parent=$!
pids="$pids $parent"
wait_for 100 sh -c "pgrep -P $parent >'$work/fleet/child'" || fail "the fleet started no child"
child=$(head -n1 "$work/fleet/child")
pids="$pids $child"
wait_for 100 grep -q 'accepted' "$work/sim/log" || fail "the child did not reach the router"
closed "fleet parent" "$parent"
closed "fleet child" "$child"
abort_leaves_no_core "fleet parent" "$parent" "$work/fleet"
abort_leaves_no_core "fleet child" "$child" "$work/fleet"

# 3. The window program, its router check waiting (nothing answers at the
# default address in this namespace).
if [ -n "$gui" ]; then
  mkdir "$work/gui"
  private_runtime_dir "$work/gui"
  (cd "$work/gui" && QT_QPA_PLATFORM=offscreen exec setpriv --inh-caps=-all --ambient-caps=-all --bounding-set=-all -- "$gui" >out 2>gui.err) &
  window=$!
  pids="$pids $window"
  wait_for 100 test -e "$work/gui/ZB-FirmcastV080.dat" || sleep 2
  closed "zb-firmcast" "$window"
  abort_leaves_no_core "zb-firmcast" "$window" "$work/gui"
else
  echo "note: no zb-firmcast in this build; the window program was not checked"
fi
echo PASS
