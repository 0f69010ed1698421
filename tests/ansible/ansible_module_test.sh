#!/bin/sh
# ansible-playbook with the module zb_firmcast of the collection
# zbfirmcast.router on localhost (local connection) against simulated routers
# on 127.0.1.1-3 and 127.0.2.1-5, inside a private network namespace
# (tests/netns-run). Two site hosts with one task per router (sites.yml,
# site_upgrade.yml) and two that hand their whole list to one task
# (site_fleet.yml); the playbooks check each router's result themselves.
#   ansible_module_test.sh <zb-firmcast-cli> <router-sim> <integrations/ansible> <image sha256 source>
# With KEEP_ANSIBLE_TEST=DIR a failing run copies its scratch directory to DIR.
# 0. ansible-galaxy builds the collection, and installs it from the tarball.
# 1. ansible-doc renders the module's documentation, and its options (with
#    the suboptions of routers) are the module's argument_spec.
# 2. Wrong use (no login password, a line break in a password, no program, a
#    router address that is no dotted-decimal IPv4 address, such as --help)
#    fails the task before zb-firmcast-cli runs.
# 3. --check -vvv: every router is contacted on its console and planned (the
#    check logs in with the passwords from standard input), none gets a TFTP
#    request, nothing is stored; the router with the wrong password fails its
#    task already, as its upgrade will.
# 4. -vvv: 127.0.1.1 and 127.0.1.2 receive the image byte for byte (changed);
#    127.0.1.3 refuses the login password: its task fails with 33074, and the
#    router after it on the same site is still upgraded.
# 5. In every run no password appears in the output, Ansible's log, the command
#    lines zb-firmcast-cli was given, or any file left behind; no password file
#    is ever given: an upgrade reads its passwords from standard input
#    (--password-stdin), and every command line ends its options with "--"
#    before the address.
# 6. Stopped mid-task: with pipelining (the module's arguments travel on a
#    pipe too), a task upgrading a router whose console stays silent is killed
#    with the whole ansible-playbook process group (SIGKILL: nothing gets to
#    clean up) once zb-firmcast-cli holds the passwords and has reached the
#    router. No process of the group is left, and no file on the host (its
#    temporary directories, Ansible's home and remote tmp, /tmp, /var/tmp,
#    /dev/shm) holds either password.
# 7. A site's list in one task (site_fleet.yml): one fleet run of
#    zb-firmcast-cli per site host, its list of routers (with their own
#    passwords) read from a pipe (--routers /dev/fd/N), the site's passwords
#    from standard input. In rounds: --check (each router's plan "upgrade",
#    "refuse" for the wrong password, which fails the task as the upgrade
#    will), the upgrade (every router verified but the one with a wrong
#    password, which fails the task), the same again (every router skipped:
#    not changed), --check again ("skip", and "refuse" failing the task,
#    unchanged). No password on a command line, in the output or in any
#    file.
set -eu
cli=$1
sim=$2
integration=$(cd "$3" && pwd)
image_sum=$(sed -n 's/.*"\([0-9a-f]\{64\}\)".*/\1/p' "$4")
here=$(cd "$(dirname "$0")" && pwd)
[ -n "$image_sum" ] || { echo "FAIL: no image checksum in $4" >&2; exit 1; }
# wait_for, and the check that this runs inside tests/netns-run.
. "$here/../support/window_test_helpers.sh"
for tool in ansible-playbook ansible-doc; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing (Debian package ansible-core; scripts/install-deps.sh installs it)" >&2; exit 1; }
done
# The Python that runs Ansible (Debian's /usr/bin/python3), not whatever
# python3 comes first in PATH.
python=$(sed -n '1s/^#! *\([^ ]*\).*/\1/p' "$(command -v ansible-playbook)")
"$python" -c 'import ansible' 2>/dev/null || { echo "FAIL: $python cannot import ansible" >&2; exit 1; }

# The passwords the routers expect, and the wrong one sites.yml gives 127.0.1.3.
PASSWORDS="Lg1pAss Ad1mIn Lg2pAss Lg3pAss Wr0ngPw"

. "$here/../support/scratch_dir.sh"
scratch_dir firmcast-ansible
fail() {
  echo "FAIL: $*" >&2
  [ -z "${KEEP_ANSIBLE_TEST:-}" ] || cp -r "$work" "$KEEP_ANSIBLE_TEST"
  for f in "$work"/*.out "$work"/sims/*.err "$work"/sims/*.log; do
    [ -s "$f" ] && { echo "--- $f"; tail -c 4000 "$f"; echo; } >&2
  done
  exit 1
}

# Ansible stays inside the scratch directory and off the network: its home,
# temporary directories and log are here, facts are not gathered, no galaxy
# server is reachable, and no configuration file but this one is read.
mkdir -p "$work/home" "$work/tmp" "$work/bin" "$work/sims"
cat >"$work/ansible.cfg" <<EOF
[defaults]
EOF
export HOME="$work/home" TMPDIR="$work/tmp"
export ANSIBLE_CONFIG="$work/ansible.cfg"
export ANSIBLE_LOCAL_TEMP="$work/tmp/local" ANSIBLE_REMOTE_TMP="$work/tmp/remote"
export ANSIBLE_LOG_PATH="$work/ansible.log"
export ANSIBLE_GATHERING=explicit ANSIBLE_RETRY_FILES_ENABLED=False ANSIBLE_NO_TARGET_SYSLOG=True
export ANSIBLE_COLLECTIONS_PATH="$work/home/collections" ANSIBLE_ROLES_PATH="$work/home/roles"
export ANSIBLE_GALAXY_SERVER=http://127.0.0.1:9 ANSIBLE_GALAXY_DISABLE_GPG_VERIFY=True
export ANSIBLE_NOCOLOR=True ANSIBLE_FORCE_COLOR=False ANSIBLE_STDOUT_CALLBACK=default
export ANSIBLE_LOCALHOST_WARNING=False ANSIBLE_HOST_KEY_CHECKING=False
unset ANSIBLE_INVENTORY ANSIBLE_VAULT_PASSWORD_FILE 2>/dev/null || true

# 0. The collection builds, and installs from its tarball (no galaxy server).
module=zbfirmcast.router.zb_firmcast
ansible-galaxy collection build "$integration" --output-path "$work/dist" >"$work/build.out" 2>&1 ||
  fail "ansible-galaxy collection build failed"
tarball=$(ls "$work"/dist/zbfirmcast-router-*.tar.gz)
tar tzf "$tarball" >"$work/tarball.list"
for f in MANIFEST.json FILES.json README.md COPYRIGHT meta/runtime.yml plugins/modules/zb_firmcast.py; do
  grep -qx "$f" "$work/tarball.list" || fail "the collection's tarball lacks $f"
done
ansible-galaxy collection install --offline -p "$ANSIBLE_COLLECTIONS_PATH" "$tarball" >"$work/install.out" 2>&1 ||
  fail "ansible-galaxy collection install failed"
installed=$ANSIBLE_COLLECTIONS_PATH/ansible_collections/zbfirmcast/router
cmp "$installed/plugins/modules/zb_firmcast.py" "$integration/plugins/modules/zb_firmcast.py" ||
  fail "the installed module is not the module of the tree"

# 1. The documentation renders, and its options are the argument_spec.
ansible-doc -t module "$module" >"$work/doc.out" 2>"$work/doc-err.out" || fail "ansible-doc failed"
for want in '> ZBFIRMCAST.ROUTER.ZB_FIRMCAST' '- router' '- routers' '= address' '- login_password' \
            '- admin_password' '- check_only' '- cli' '- jobs' '- verify' '- max_failures' \
            'EXAMPLES:' 'RETURN VALUES:' '- code' '- message' '- report' '- plan'; do
  grep -qF -- "$want" "$work/doc.out" || fail "ansible-doc output lacks '$want'"
done
! grep -q -e WARNING -e ERROR "$work/doc-err.out" || fail "ansible-doc warns"
ansible-doc -t module -j "$module" >"$work/doc.json" 2>"$work/doc-json.out" || fail "ansible-doc -j failed"
# The module imports the collection's module_utils: the installed tree is on
# the path as the package ansible_collections.
PYTHONPATH="$ANSIBLE_COLLECTIONS_PATH" "$python" - "$work/doc.json" "$installed/plugins/modules/zb_firmcast.py" "$module" <<'EOF' || fail "documentation and argument_spec differ"
import json, runpy, sys, yaml
doc = json.load(open(sys.argv[1]))[sys.argv[3]]
# The module's own names, loaded from its file (its main() is not run).
module_names = runpy.run_path(sys.argv[2], run_name='zb_firmcast')
problems = []

def compare(where, argspec, options):
    if set(argspec) != set(options):
        problems.append('%soptions %s, argument_spec %s' % (where, sorted(options), sorted(argspec)))
    for name in set(argspec) & set(options):
        s, o = argspec[name], options[name]
        for key, default in (('type', 'str'), ('elements', None), ('default', None)):
            if s.get(key, default) != o.get(key, default):
                problems.append('%s%s: %s %r in the argument_spec, %r in the documentation'
                                % (where, name, key, s.get(key, default), o.get(key, default)))
        if bool(s.get('required')) != bool(o.get('required')):
            problems.append('%s%s: required differs' % (where, name))
        if 'password' in name and not s.get('no_log'):
            problems.append('%s%s is not no_log' % (where, name))
        if s.get('options') or o.get('suboptions'):
            compare('%s%s.' % (where, name), s.get('options') or {}, o.get('suboptions') or {})

compare('', module_names['module_parameters'](), doc['doc']['options'])
if not {'code', 'message', 'report', 'routers'} <= set(doc['return'] or {}):
    problems.append('return values lack code, message, report or routers')
examples = yaml.safe_load(doc['examples'])
if not examples or not any(sys.argv[3] in task for task in examples):
    problems.append('examples do not parse as tasks of %s' % sys.argv[3])
for p in problems:
    print(p, file=sys.stderr)
sys.exit(1 if problems else 0)
EOF

# Simulated routers in one process, each in a folder of its own under
# $work/sims; returns once all <count> of them answer.
#   start_sims <name> <count> <what fails if they do not> <router-sim options...>
start_sims() {
  name=$1 count=$2 what=$3
  shift 3
  "$sim" --store-dir "$work/sims/{addr}" --transcript "$work/sims/{addr}.typed" --log "$work/sims/{addr}.log" \
    "$@" >"$work/sims/$name.ready" 2>"$work/sims/$name.err" &
  pids="$pids $!"
  wait_for 150 grep -q "^READY .*routers=$count" "$work/sims/$name.ready" || fail "$what did not start"
}

# Three simulated routers.
start_sims sites 3 "the simulated routers" \
  --fleet 3 \
  --router 127.0.1.1 --login-password Lg1pAss --admin-password Ad1mIn \
  --router 127.0.1.2 --login-password Lg2pAss --admin-password Lg2pAss \
  --router 127.0.1.3 --login-password Lg3pAss --admin-password Lg3pAss

# site-a finds zb-firmcast-cli in PATH: this wrapper, which notes the command
# line it was given and any password file it was named (with the modes of the
# file and its directory) before it runs the real program, its standard input
# untouched. site-b names the real program itself.
cat >"$work/bin/zb-firmcast-cli" <<EOF
#!/bin/sh
printf '%s\n' "\$*" >>"$work/cli-argv"
prev=
for a in "\$@"; do
  if [ "\$prev" = --password-file ]; then
    stat -c '%a %u %n' "\$(dirname "\$a")" "\$a" >>"$work/cli-modes"
    printf '%s\n' "\$a" >>"$work/cli-password-files"
  fi
  if [ "\$prev" = --routers ]; then
    printf '%s %s\n' "\$a" "\$(stat -L -c '%F %a' "\$a")" >>"$work/cli-routers"
  fi
  prev=\$a
done
exec "$cli" "\$@"
EOF
chmod 0755 "$work/bin/zb-firmcast-cli"
export PATH="$work/bin:$PATH"

# A failure names a password by its place in its list, never as it is: a
# test's output, kept in some log, must not hold one either.
# password_name <password> <list...>
password_name() {
  pw_wanted=$1
  shift
  pw_n=0
  for pw_each in "$@"; do
    pw_n=$((pw_n + 1))
    [ "$pw_each" = "$pw_wanted" ] && { echo "password number $pw_n of its list"; return; }
  done
  echo "a password"
}
# A marker for files_holding: the time it was made, and the files the
# machine's temporary directories held then.
#   mark <marker>
mark() {
  touch "$1"
  find /tmp /var/tmp /dev/shm -xdev -type f >"$1.before" 2>/dev/null || true
}
# The files written since <marker> that hold <password>, anywhere a task
# could have left one: this run's scratch directory, and the files that
# have come into the machine's temporary directories since, but for other
# runs of this test (a machine may run several at once); never the
# transcripts of simulated routers, which hold what the routers were typed.
#   files_holding <password> <marker> [find tests...]
files_holding() {
  pw_held=$1 marker=$2
  shift 2
  {
    find "$work" -xdev -newer "$marker" -type f ! -name '*.typed' "$@" -exec grep -lF -- "$pw_held" {} +
    find /tmp /var/tmp /dev/shm -xdev -newer "$marker" -type f -user "$(id -u)" ! -path '/tmp/firmcast-ansible-*' \
      ! -name '*.typed' "$@" -exec grep -lF -- "$pw_held" {} + | grep -vxF -f "$marker.before"
  } 2>/dev/null || true
}
no_password_in() {
  for pw in $PASSWORDS; do
    if grep -rlF -- "$pw" "$@" >/dev/null 2>&1; then
      fail "$(password_name "$pw" $PASSWORDS) appears in: $(grep -rlF -- "$pw" "$@" | tr '\n' ' ')"
    fi
  done
}
# playbook <output file> <playbook> [ansible-playbook options]
playbook() {
  out=$1
  book=$2
  shift 2
  (cd "$work" && ansible-playbook -vvv -i "$here/sites.yml" -e firmcast_cli_path="$cli" "$@" "$here/$book") \
    >"$work/$out" 2>&1
}

# 2. Wrong use: nothing runs, nothing reaches a router.
playbook wrong-use.out wrong_use.yml || fail "the wrong-use playbook failed"
[ ! -e "$work/cli-argv" ] || fail "zb-firmcast-cli ran for a wrong use"
! grep -q 'console accepted' "$work/sims/127.0.1.1.log" || fail "a wrong use reached 127.0.1.1"

# 3. Check mode: each router's console is contacted, nothing is sent over TFTP.
playbook check.out site_upgrade.yml --check || fail "ansible-playbook --check failed"
grep -A3 '^PLAY RECAP' "$work/check.out"
for r in 127.0.1.1 127.0.1.2 127.0.1.3; do
  grep -q 'console accepted' "$work/sims/$r.log" || fail "--check did not contact $r"
  ! grep -q 'tftp recv' "$work/sims/$r.log" || fail "--check sent TFTP to $r"
  [ ! -e "$work/sims/$r/exec" ] || fail "--check stored an image at $r"
done
[ ! -s "$work/cli-password-files" ] || fail "--check gave zb-firmcast-cli a password file"
grep -q '^check .* -- 127.0.1.3$' "$work/cli-argv" || fail "--check did not run 'check' for 127.0.1.3"
! grep -q '^upgrade' "$work/cli-argv" || fail "--check ran an upgrade"
# The check logs in as the upgrade would: its passwords too come on standard input.
! grep '^check ' "$work/cli-argv" | grep -v -e '--password-stdin' || fail "a check without --password-stdin"
grep -q 'site-a *: ok=[0-9]* *changed=1 .*failed=0 ' "$work/check.out" || fail "check-mode recap of site-a"
grep -q 'site-b *: ok=[0-9]* *changed=1 .*failed=0 ' "$work/check.out" || fail "check-mode recap of site-b"

# 4. The upgrades.
for r in 127.0.1.1 127.0.1.2 127.0.1.3; do : >"$work/sims/$r.log"; done
playbook upgrade.out site_upgrade.yml || fail "ansible-playbook failed"
echo "--- one line per router"
sed -n 's/^ *"msg": "\(127\.0\.1\.[0-9]*: .*\)"$/\1/p' "$work/upgrade.out"
echo "--- the play's recap"
sed -n '/^PLAY RECAP/,$p' "$work/upgrade.out"
for r in 127.0.1.1 127.0.1.2; do
  [ -f "$work/sims/$r/exec" ] || fail "no image stored at $r"
  sum=$(sha256sum "$work/sims/$r/exec" | cut -d' ' -f1)
  [ "$sum" = "$image_sum" ] || fail "the image at $r differs from the built-in one ($sum)"
done
[ ! -e "$work/sims/127.0.1.3/exec" ] || fail "127.0.1.3 got an image with a wrong password"
! grep -q 'tftp recv' "$work/sims/127.0.1.3.log" || fail "TFTP reached 127.0.1.3 with a wrong password"
grep -q '^failed: \[site-a\] (item=127.0.1.3) => ' "$work/upgrade.out" || fail "no failed task for 127.0.1.3"
grep -q '"code": 33074' "$work/upgrade.out" || fail "33074 not in the task result"
grep -q 'changed: \[site-a\] => (item=127.0.1.1)' "$work/upgrade.out" || fail "127.0.1.1 not changed after 127.0.1.3 failed"
grep -q 'changed: \[site-b\] => (item=127.0.1.2)' "$work/upgrade.out" || fail "127.0.1.2 not changed"
grep -q 'site-a *: ok=[0-9]* *changed=1 .*failed=0 .*ignored=1' "$work/upgrade.out" || fail "recap of site-a"
grep -q 'site-b *: ok=[0-9]* *changed=1 .*failed=0 .*ignored=0' "$work/upgrade.out" || fail "recap of site-b"

# 5. The passwords: never a file, always standard input; "--" before every
# address; and nowhere else.
[ ! -e "$work/cli-password-files" ] || fail "zb-firmcast-cli was given a password file: $(cat "$work/cli-password-files")"
[ "$(grep -c '^upgrade ' "$work/cli-argv")" -eq 2 ] || fail "site-a should have run two upgrades: $(cat "$work/cli-argv")"
grep '^upgrade ' "$work/cli-argv" | while read -r line; do
  case " $line " in
    *" --password-stdin "*) ;;
    *) fail "an upgrade without --password-stdin: $line" ;;
  esac
done
# (--version, which the module asks for the built-in revision, names no
# router; nor does report, which makes the inventory of the task's report.)
grep -v -e '^--version$' -e '^report --inventory [^ ]*/inventory\.json -- [^ ]*/report\.jsonl$' "$work/cli-argv" |
  grep -v -- ' -- 127\.0\.1\.[0-9]*$' && fail "a command line does not end its options before the address"
no_password_in "$work/wrong-use.out" "$work/check.out" "$work/upgrade.out" "$work/ansible.log" "$work/cli-argv" \
  "$work/home" "$work/tmp" "$work/sims"/*.log "$work/sims"/*.err "$work/sims/127.0.1.3"

# 7. A site's list in one task. Five routers in a second simulated fleet; each
# comes back from its flash write after 300 ms running the new revision, so
# that the second upgrade finds it up to date.
FLEET_PASSWORDS="Fl1pAss Fl1aDm Dflt2pw Fl3pAss Wr0ng3x Dflt4pw Dflt4ad Fl5pAss"
start_sims fleet 5 "the simulated fleet" \
  --restart-after-flash 300 \
  --router 127.0.2.1 --login-password Fl1pAss --admin-password Fl1aDm \
  --router 127.0.2.2 --login-password Dflt2pw --admin-password Dflt2pw \
  --router 127.0.2.3 --login-password Fl3pAss --admin-password Fl3pAss \
  --router 127.0.2.4 --login-password Dflt4pw --admin-password Dflt4ad \
  --router 127.0.2.5 --login-password Fl5pAss --admin-password Fl5pAss
: >"$work/cli-argv"
mark "$work/fleet-start"
# The rollout's options (--max-failures, --retry, --per-site, site=NAME) go
# along; a program without them fails the rounds.
rollout=true
"$cli" --help 2>&1 | grep -q -e '--max-failures' || fail "zb-firmcast-cli has no --max-failures"
echo "--- the fleet rounds with the rollout's options: $rollout"
fleet_round() {
  round=$1
  shift
  for r in 1 2 3 4 5; do : >"$work/sims/127.0.2.$r.log"; done
  playbook "fleet-$round.out" site_fleet.yml -e fleet_round="$round" -e "{\"rollout_options\": $rollout}" "$@" ||
    fail "the fleet round '$round' failed"
  echo "--- fleet round $round"
  sed -n 's/^ *"msg": "\(127\.0\.2\.[0-9]*: .*\)"$/\1/p' "$work/fleet-$round.out"
  sed -n '/^PLAY RECAP/,$p' "$work/fleet-$round.out"
}
# recap <round> <host> <changed> <ignored>
recap() {
  grep -q "$2 *: ok=[0-9]* *changed=$3 .*failed=0 .*ignored=$4" "$work/fleet-$1.out" || fail "recap of $2 in round $1"
}
fleet_round plan --check
recap plan site-c 1 1
recap plan site-d 1 0
for r in 1 2 3 4 5; do
  grep -q 'console accepted' "$work/sims/127.0.2.$r.log" || fail "the check did not contact 127.0.2.$r"
  ! grep -q 'tftp recv' "$work/sims/127.0.2.$r.log" || fail "the check sent TFTP to 127.0.2.$r"
done
[ "$(grep -c '^check ' "$work/cli-argv")" -eq 2 ] || fail "--check should have run one check per site: $(cat "$work/cli-argv")"
fleet_round upgrade
recap upgrade site-c 1 1
recap upgrade site-d 1 0
for r in 1 2 4 5; do
  sum=$(sha256sum "$work/sims/127.0.2.$r/exec" | cut -d' ' -f1)
  [ "$sum" = "$image_sum" ] || fail "the image at 127.0.2.$r differs from the built-in one ($sum)"
done
[ ! -e "$work/sims/127.0.2.3/exec" ] || fail "127.0.2.3 got an image with a wrong password"
fleet_round again
recap again site-c 0 1
recap again site-d 0 0
for r in 1 2 3 4 5; do
  ! grep -q 'tftp recv' "$work/sims/127.0.2.$r.log" || fail "the second upgrade sent TFTP to 127.0.2.$r"
done
fleet_round replan --check
recap replan site-c 0 1
recap replan site-d 0 0
# One program run per site and round, each with its list on a pipe, the
# site's passwords on standard input where a router has none of its own.
[ "$(grep -c -v -e '^--version$' -e '^report ' "$work/cli-argv")" -eq 8 ] ||
  fail "each site should have run once a round: $(cat "$work/cli-argv")"
# Each with its inventory, made by report from the run's own report.
[ "$(grep -c '^report --inventory ' "$work/cli-argv")" -eq 8 ] || fail "not every run's inventory was made: $(cat "$work/cli-argv")"
[ "$(grep -c -e '--password-stdin' "$work/cli-argv")" -eq 8 ] || fail "not every run read standard input"
[ "$(grep -c -e '--separate-admin' "$work/cli-argv")" -eq 4 ] || fail "only site-d has an administrator password"
[ "$(wc -l <"$work/cli-routers")" -eq 8 ] || fail "not every run was given --routers"
! grep -v '^/dev/fd/[0-9]* fifo 600$' "$work/cli-routers" || fail "a list of routers was no pipe"
[ ! -e "$work/cli-password-files" ] || fail "zb-firmcast-cli was given a password file"
no_password_in "$work"/fleet-*.out
for pw in $FLEET_PASSWORDS; do
  for f in "$work"/fleet-*.out "$work/ansible.log" "$work/cli-argv" "$work/cli-routers"; do
    ! grep -qF -- "$pw" "$f" || fail "$(password_name "$pw" $FLEET_PASSWORDS) of the fleet appears in $f"
  done
  # Every file written since, anywhere a task could have left one.
  found=$(files_holding "$pw" "$work/fleet-start")
  [ -z "$found" ] || fail "$(password_name "$pw" $FLEET_PASSWORDS) of the fleet left in: $found"
done

# 6. Stopped mid-task. A router whose console never answers keeps the task
# waiting; the passwords are with zb-firmcast-cli once it has connected.
STOP_PASSWORDS="St0pLg9 St0pAd9"
"$sim" --bind 127.0.1.4 --console-silent --store-dir "$work/sims/stop" --transcript "$work/sims/stop.typed" \
  --log "$work/sims/stop.log" >"$work/sims/stop.ready" 2>"$work/sims/stop.err" &
pids="$pids $!"
wait_for 150 grep -q '^READY' "$work/sims/stop.ready" || fail "the silent router did not start"
: >"$work/cli-argv"
mark "$work/stop-start"
(cd "$work" && ANSIBLE_PIPELINING=True exec setsid ansible-playbook -vvv -i "$here/sites.yml" "$here/stopped_task.yml") \
  >"$work/stopped.out" 2>&1 &
stopper=$!
wait_for 600 grep -q 'console accepted' "$work/sims/stop.log" || fail "the stopped task never reached the silent router"
grep -q -- '--password-stdin' "$work/cli-argv" || fail "the stopped task's zb-firmcast-cli did not read standard input"
group=$(ps -o pgid= "$stopper" | tr -d ' ')
[ "$group" = "$stopper" ] || fail "ansible-playbook is not the leader of its process group ($group)"
kill -KILL "-$group"
wait "$stopper" 2>/dev/null || true
wait_for 50 sh -c "! pgrep -g $group >/dev/null" || fail "processes of the stopped task remain: $(pgrep -g "$group" -a)"
echo "--- stopped mid-task; files the host kept:"
find "$work/tmp" "$work/home" -newer "$work/stop-start" -type f | sed "s|$work/||"
no_password_in "$work/tmp" "$work/home" "$work/cli-argv" "$work/ansible.log"
for pw in $STOP_PASSWORDS; do
  found=$(files_holding "$pw" "$work/stop-start" ! -path "$work/stopped.out")
  [ -z "$found" ] || fail "the stopped task left $(password_name "$pw" $STOP_PASSWORDS) in: $found"
done
echo "PASS"
