#!/bin/sh
# ansible-playbook with the module zb_firmcast on localhost (local connection)
# against three simulated routers on 127.0.1.1-3, inside a private network
# namespace (tests/netns-run). Two site hosts (sites.yml), the playbook
# site_upgrade.yml, which checks each router's result itself.
#   ansible_module_test.sh <zb-firmcast-cli> <router-sim> <integrations/ansible> <image sha256 source>
# 1. ansible-doc renders the module's documentation, and its options are the
#    module's argument_spec.
# 2. Wrong use (no login password, a line break in a password, no program, a
#    router address that is no dotted-decimal IPv4 address, such as --help)
#    fails the task before zb-firmcast-cli runs.
# 3. --check -vvv: every router is contacted on its console, none gets a TFTP
#    request, nothing is stored.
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
export ANSIBLE_LIBRARY="$integration/library"
export ANSIBLE_LOCAL_TEMP="$work/tmp/local" ANSIBLE_REMOTE_TMP="$work/tmp/remote"
export ANSIBLE_LOG_PATH="$work/ansible.log"
export ANSIBLE_GATHERING=explicit ANSIBLE_RETRY_FILES_ENABLED=False ANSIBLE_NO_TARGET_SYSLOG=True
export ANSIBLE_COLLECTIONS_PATH="$work/home/collections" ANSIBLE_ROLES_PATH="$work/home/roles"
export ANSIBLE_GALAXY_SERVER=http://127.0.0.1:9 ANSIBLE_GALAXY_DISABLE_GPG_VERIFY=True
export ANSIBLE_NOCOLOR=True ANSIBLE_FORCE_COLOR=False ANSIBLE_STDOUT_CALLBACK=default
export ANSIBLE_LOCALHOST_WARNING=False ANSIBLE_HOST_KEY_CHECKING=False
unset ANSIBLE_INVENTORY ANSIBLE_VAULT_PASSWORD_FILE 2>/dev/null || true

# 1. The documentation renders, and its options are the argument_spec.
ansible-doc -t module zb_firmcast >"$work/doc.out" 2>"$work/doc-err.out" || fail "ansible-doc failed"
for want in '> ZB_FIRMCAST' '= router' '- login_password' '- admin_password' '- check_only' '- cli' \
            'EXAMPLES:' 'RETURN VALUES:' '- code' '- message' '- report'; do
  grep -qF -- "$want" "$work/doc.out" || fail "ansible-doc output lacks '$want'"
done
! grep -q -e WARNING -e ERROR "$work/doc-err.out" || fail "ansible-doc warns"
ansible-doc -t module -j zb_firmcast >"$work/doc.json" 2>"$work/doc-json.out" || fail "ansible-doc -j failed"
"$python" - "$work/doc.json" "$integration/library/zb_firmcast.py" <<'EOF' || fail "documentation and argument_spec differ"
import ast, json, sys, yaml
doc = json.load(open(sys.argv[1]))['zb_firmcast']
tree = ast.parse(open(sys.argv[2]).read())
argspec = next(kw.value for node in ast.walk(tree) if isinstance(node, ast.Call)
            for kw in node.keywords if kw.arg == 'argument_spec')
argspec = {kw.arg: {k.arg: ast.literal_eval(k.value) for k in kw.value.keywords} for kw in argspec.keywords}
options = doc['doc']['options']
problems = []
if set(argspec) != set(options):
    problems.append('options %s, argument_spec %s' % (sorted(options), sorted(argspec)))
for name in set(argspec) & set(options):
    s, o = argspec[name], options[name]
    if s.get('type', 'str') != o.get('type', 'str'):
        problems.append('%s: type %s in the argument_spec, %s in the documentation' % (name, s.get('type'), o.get('type')))
    if bool(s.get('required')) != bool(o.get('required')):
        problems.append('%s: required differs' % name)
    if s.get('default') != o.get('default'):
        problems.append('%s: default differs' % name)
for name in ('login_password', 'admin_password'):
    if not argspec.get(name, {}).get('no_log'):
        problems.append('%s is not no_log' % name)
if not {'code', 'message', 'report'} <= set(doc['return'] or {}):
    problems.append('return values lack code, message or report')
examples = yaml.safe_load(doc['examples'])
if not examples or not all('zb_firmcast' in task for task in examples):
    problems.append('examples do not parse as tasks of zb_firmcast')
for p in problems:
    print(p, file=sys.stderr)
sys.exit(1 if problems else 0)
EOF

# Three simulated routers in one process, each in a folder of its own.
"$sim" --store-dir "$work/sims/{addr}" --transcript "$work/sims/{addr}.typed" --log "$work/sims/{addr}.log" \
  --fleet 3 \
  --router 127.0.1.1 --login-password Lg1pAss --admin-password Ad1mIn \
  --router 127.0.1.2 --login-password Lg2pAss --admin-password Lg2pAss \
  --router 127.0.1.3 --login-password Lg3pAss --admin-password Lg3pAss \
  >"$work/sims/ready" 2>"$work/sims/sim.err" &
pids="$pids $!"
wait_for 150 grep -q '^READY .*routers=3' "$work/sims/ready" || fail "the simulated routers did not start"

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
  prev=\$a
done
exec "$cli" "\$@"
EOF
chmod 0755 "$work/bin/zb-firmcast-cli"
export PATH="$work/bin:$PATH"

no_password_in() {
  for pw in $PASSWORDS; do
    if grep -rlF -- "$pw" "$@" >/dev/null 2>&1; then
      fail "password $pw appears in: $(grep -rlF -- "$pw" "$@" | tr '\n' ' ')"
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
grep -v -- ' -- 127\.0\.1\.[0-9]*$' "$work/cli-argv" && fail "a command line does not end its options before the address"
no_password_in "$work/wrong-use.out" "$work/check.out" "$work/upgrade.out" "$work/ansible.log" "$work/cli-argv" \
  "$work/home" "$work/tmp" "$work/sims"/*.log "$work/sims"/*.err "$work/sims/127.0.1.3"

# 6. Stopped mid-task. A router whose console never answers keeps the task
# waiting; the passwords are with zb-firmcast-cli once it has connected.
STOP_PASSWORDS="St0pLg9 St0pAd9"
"$sim" --bind 127.0.1.4 --console-silent --store-dir "$work/sims/stop" --transcript "$work/sims/stop.typed" \
  --log "$work/sims/stop.log" >"$work/sims/stop.ready" 2>"$work/sims/stop.err" &
pids="$pids $!"
wait_for 150 grep -q '^READY' "$work/sims/stop.ready" || fail "the silent router did not start"
: >"$work/cli-argv"
touch "$work/stop-start"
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
  found=$(find "$work" /tmp /var/tmp /dev/shm -xdev -newer "$work/stop-start" -type f -user "$(id -u)" \
            ! -path "$work/stopped.out" -exec grep -lF -- "$pw" {} + 2>/dev/null || true)
  [ -z "$found" ] || fail "the stopped task left password $pw in: $found"
done
echo "PASS"
