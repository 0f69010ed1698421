#!/bin/sh
# The live table as a real terminal shows it: zb-firmcast-cli upgrade and
# check a fleet of seven simulated routers (two done, a refused password, a
# TFTP error, one on the built-in revision, one on a newer revision, one
# that nothing answers) inside tmux, a terminal of 80 and of 120 columns,
# in English and in Japanese; the final screens are kept in KEEP_DIR.
#   table_screens_test.sh <zb-firmcast-cli> <router-sim> <KEEP_DIR>
# On each screen: no table line wider than the terminal; every router's
# result begins whole (an error's code and its first words); an ended
# router shows no status; an upgrade's table has a bar at 120 columns, a
# check's none at all; below the table every failure (a check: every
# router not planned upgrade) in full, and the summary last.
set -eu
cli=$1
sim=$2
keep=$3
here=$(dirname "$0")
. "$here/../support/window_test_helpers.sh"
. "$here/../support/scratch_dir.sh"
scratch_dir firmcast-screens
PASSWORD=scr33nPw
. "$here/../support/sim_fleet_test.sh"
mkdir -p "$keep"
printf '127.0.1.%s\n' 1 2 3 4 5 6 7 >"$work/routers"

# screen <command> <columns> <language>: the final screen of one run.
screen() {
  rm -rf "$work/store" "$work/sim.log" "$work/sim.ready"
  start_fleet --fleet 6 --router 127.0.1.2 --login-password other \
    --router 127.0.1.4 --tftp-error-at "100:Flash write error" \
    --router 127.0.1.5 --revision 3.02.15 --router 127.0.1.6 --revision 3.03.01
  sim_pid=${pids##* }
  locale=C.UTF-8
  [ "$3" = en ] && locale=en_US.UTF-8
  out="$keep/$1-$2-$3.txt"
  tmux -L "screens$$" -f /dev/null new-session -d -x "$2" -y 30 \
    "LC_ALL=$locale LANGUAGE= '$cli' $1 --routers '$work/routers' --jobs 7 --password-file '$work/pw'; echo EXIT=\$?; sleep 600"
  done_running() { tmux -L "screens$$" capture-pane -p | grep -q '^EXIT='; }
  wait_for 300 done_running || fail "$1 at $2 columns ($3) did not end"
  # The screen as it stands, and its lines unwrapped (for the lines below the table).
  tmux -L "screens$$" capture-pane -p | sed -e :a -e '/^\n*$/{$d;N;ba' -e '}' >"$out"
  tmux -L "screens$$" capture-pane -p -J >"$work/joined"
  tmux -L "screens$$" kill-server
  kill "$sim_pid"
  wait "$sim_pid" 2>/dev/null || true
  python3 - "$out" "$work/joined" "$1" "$2" "$3" <<'PY' || fail "$1 at $2 columns ($3): $(cat "$out")"
import sys, unicodedata
screen, joined, command, columns, language = open(sys.argv[1]).read().splitlines(), \
    open(sys.argv[2]).read().splitlines(), sys.argv[3], int(sys.argv[4]), sys.argv[5]
en = language == 'en'
def width(s):
    return sum(2 if unicodedata.east_asian_width(c) in 'WF' else 1 for c in s)
def fail(why):
    sys.exit(why)
table = [l for l in joined if len(l) > 9 and l.startswith('127.0.1.') and l[9] == ' ']
below = [l for l in joined if l.startswith('127.0.1.') and l[9] == ':']
if [l[:9] for l in table] != ['127.0.1.%d' % i for i in range(1, 8)]:
    fail('the table is not one line per router: %r' % table)
for l in table:
    if width(l) > columns:
        fail('a line wider than the terminal: %r' % l)
    if '\x1b' in l:
        fail('an escape on the screen: %r' % l)
# An ended router shows its result, not its status once more.
for status in ('The transfer completed successfully.', 'The transfer failed.', '転送は正常に終了しました', '転送は失敗しました'):
    if any(status in l for l in table):
        fail('an ended router shows its status: %s' % status)
codes = {2: '33074 (0x8132)', 7: '32900 (0x8084)'}
if command == 'upgrade':
    codes.update({4: '33300 (0x8214)', 6: '32896 (0x8080)'})
for n, code in codes.items():
    line = table[n - 1]
    at = line.find('error ' + code + ': ')
    if at < 0 or len(line) < at + len('error ' + code + ': ') + 4:
        fail('127.0.1.%d: the result does not begin whole: %r' % (n, line))
bar = any('[#' in l or '[-' in l for l in table)
if command == 'check' and (bar or any('%' in l for l in table)):
    fail('a check draws a bar or a percent')
if command == 'upgrade' and columns >= 120 and not bar:
    fail('no bar at %d columns' % columns)
done = 'done' if en else '成功'
if command == 'upgrade' and not (table[0].endswith('  ' + done) and table[2].endswith('  ' + done)):
    fail('the routers that ended well do not say so: %r' % table)
# Below the table, in full: the failures, or a check's routers not planned upgrade.
named = sorted(int(l[8]) for l in below)
if named != ([2, 4, 6, 7] if command == 'upgrade' else [2, 5, 6, 7]):
    fail('below the table: %r' % below)
plan = 'plan: ' if en else '計画: '
for l in below:
    if command == 'check' and not l[11:].startswith(plan):
        fail('a router below the table without its plan: %r' % l)
fleet = 'fleet: ' if en else '全体: '
tail = [l for l in joined if l.startswith(fleet)]
# The router on a newer revision is refused by policy, not failed.
summary = (done + ' 3  ' + ('refused 1  failed 3' if en else '拒否 1  失敗 3')) if command == 'upgrade' else (done + ' 7  ' + ('failed 0' if en else '失敗 0'))
if not tail or not tail[0].startswith(fleet + summary):
    fail('the summary: %r' % tail)
if command == 'check' and not tail[-1].startswith(fleet + ('plans: upgrade 3  skip 1  refuse 2  unreachable 1' if en else '計画: 更新 3  スキップ 1  拒否 2  応答なし 1')):
    fail('the plans: %r' % tail)
if joined[joined.index(tail[-1]) + 1] != ('EXIT=1' if command == 'upgrade' else 'EXIT=0'):
    fail('the summary is not last, or the exit status is wrong')
PY
}

for language in en ja; do
  for command in upgrade check; do
    for columns in 80 120; do
      screen "$command" "$columns" "$language"
    done
  done
done
echo "PASS: screens kept in $keep"
