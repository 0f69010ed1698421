#!/bin/sh
# ansible-test sanity of the collection zbfirmcast.router, offline, with
# Debian 12's ansible-core (2.14) and Debian's packages of the tools the
# tests use.
#   collection_sanity.sh <integrations/ansible>
# The collection is built with ansible-galaxy and installed from its tarball
# into an ansible_collections/zbfirmcast/router tree, where ansible-test runs
# every sanity test it lists. ansible-test runs some of them in a virtual
# environment of its own into which it would install pinned packages from
# the Python package index, which is out of reach here; for those, the
# environment it asks for is made beforehand from the system's Python with
# its site packages (Debian's jinja2, PyYAML, packaging, voluptuous,
# pycodestyle, pylint and yamllint), so that the test runs with Debian's
# versions of its tools. Tests with nothing to look at (no PowerShell or
# shell files in the collection, no changelog) are skipped by ansible-test
# itself ("No tests applicable") and listed as such; the tests that look at
# the module must have run.
set -eu
integration=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../support/scratch_dir.sh"
scratch_dir firmcast-sanity
fail() {
  echo "FAIL: $*" >&2
  for f in "$work"/*.out; do [ -s "$f" ] && { echo "--- $f"; tail -c 6000 "$f"; echo; } >&2; done
  exit 1
}
# Debian's Python and tools first, never another python3 in PATH; Ansible's
# and ansible-test's files stay in the scratch directory.
export PATH="/usr/bin:/bin:$PATH" HOME="$work/home" TMPDIR="$work/tmp"
export ANSIBLE_CONFIG="$work/ansible.cfg" ANSIBLE_NOCOLOR=True ANSIBLE_GALAXY_SERVER=http://127.0.0.1:9
mkdir -p "$work/home" "$work/tmp"
printf '[defaults]\n' >"$work/ansible.cfg"
command -v ansible-test >/dev/null || fail "ansible-test is missing (Debian package ansible-core)"
python=$(sed -n '1s/^#! *\([^ ]*\).*/\1/p' "$(command -v ansible-test)")
version=$("$python" -c 'import sys; print("%d.%d" % sys.version_info[:2])')

ansible-galaxy collection build "$integration" --output-path "$work/dist" >"$work/build.out" 2>&1 ||
  fail "ansible-galaxy collection build failed"
ansible-galaxy collection install --offline -p "$work" "$work"/dist/zbfirmcast-router-*.tar.gz >"$work/install.out" 2>&1 ||
  fail "ansible-galaxy collection install failed"
cd "$work/ansible_collections/zbfirmcast/router"

ansible-test sanity --list-tests >"$work/list.out" 2>&1 || fail "ansible-test sanity --list-tests failed"
tests=$(grep -v -e '^WARNING' -e '^ ' "$work/list.out")
ran=
skipped=
for t in $tests; do
  ansible-test sanity -v --python "$version" --test "$t" >"$work/$t.out" 2>&1 && status=0 || status=$?
  # A test that needs packages from the index: make the environment it asks
  # for from the system's Python, then run it again.
  venv=$(sed -n 's/^FATAL: Python [0-9.]* at "\(.*\)\/bin\/python" does not have pip available\.$/\1/p' "$work/$t.out")
  if [ "$status" -ne 0 ] && [ -n "$venv" ]; then
    case $venv in "$HOME"/.ansible/test/venv/*) ;; *) fail "$t: unexpected environment $venv";; esac
    rm -rf "$venv"
    "$python" -m venv --system-site-packages --without-pip "$venv" || fail "$t: cannot make $venv"
    echo '[]' >"$venv/meta.install.json"
    "$python" -c 'import yaml; print("true" if yaml.__with_libyaml__ else "false")' >"$venv/meta.yaml.json"
    touch "$venv/marker.txt"
    ansible-test sanity -v --python "$version" --test "$t" >"$work/$t.out" 2>&1 && status=0 || status=$?
  fi
  [ "$status" -eq 0 ] || fail "ansible-test sanity --test $t failed: $(grep -e ERROR -e FATAL "$work/$t.out" | head -20)"
  if grep -q -e "^WARNING: Skipping sanity test \"$t\"" -e '^No tests applicable\.$' "$work/$t.out" ||
     ! grep -q "^Running sanity test \"$t\"" "$work/$t.out"; then
    skipped="$skipped $t"
  else
    ran="$ran $t"
  fi
done
echo "ansible-test sanity (ansible-core $(ansible --version | sed -n '1s/.*core \([0-9.]*\).*/\1/p'), Python $version)"
echo "passed:$ran"
echo "skipped by ansible-test (nothing to test):$skipped"
echo "with $("$python" -m pylint --version 2>/dev/null | head -1), pycodestyle $("$python" -m pycodestyle --version), $(yamllint --version), voluptuous $("$python" -c 'import voluptuous; print(voluptuous.__version__)')"
for t in validate-modules ansible-doc import pylint pep8 yamllint compile; do
  case " $ran " in *" $t "*) ;; *) fail "the sanity test $t did not run";; esac
done
echo "PASS"
