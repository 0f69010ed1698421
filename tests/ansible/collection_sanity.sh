#!/bin/sh
# ansible-test sanity of the collection zbfirmcast.router, offline, with
# Debian 12's ansible-core (2.14) and Debian's packages of the tools the
# tests use.
#   collection_sanity.sh <integrations/ansible>
# The collection is built with ansible-galaxy and installed from its tarball
# (collection_tree.sh), where ansible-test runs every sanity test it lists,
# each in the environment it asks for made from the system's Python with its
# site packages (Debian's jinja2, PyYAML, packaging, voluptuous,
# pycodestyle, pylint and yamllint). Tests with nothing to look at (no
# PowerShell or shell files in the collection) are skipped by ansible-test
# itself ("No tests applicable") and listed as such; the tests that look at
# the module must have run. The changelog test needs antsibull-changelog,
# which Debian 12 does not have: tests/changelog/render_changelog.py lints
# the fragments instead (ansible-test units runs it).
set -eu
. "$(cd "$(dirname "$0")" && pwd)/collection_tree.sh"
collection_tree firmcast-sanity "$1"

ansible-test sanity --list-tests >"$work/list.out" 2>&1 || fail "ansible-test sanity --list-tests failed"
tests=$(grep -v -e '^WARNING' -e '^ ' "$work/list.out")
ran=
skipped=
for t in $tests; do
  if [ "$t" = changelog ]; then
    skipped="$skipped $t"
    continue
  fi
  ansible_test_offline "$work/$t.out" ansible-test sanity -v --python "$python_version" --test "$t" ||
    fail "ansible-test sanity --test $t failed: $(grep -e ERROR -e FATAL "$work/$t.out" | head -20)"
  if grep -q -e "^WARNING: Skipping sanity test \"$t\"" -e '^No tests applicable\.$' "$work/$t.out" ||
     ! grep -q "^Running sanity test \"$t\"" "$work/$t.out"; then
    skipped="$skipped $t"
  else
    ran="$ran $t"
  fi
done
echo "ansible-test sanity (ansible-core $(ansible --version | sed -n '1s/.*core \([0-9.]*\).*/\1/p'), Python $python_version)"
echo "passed:$ran"
echo "skipped (nothing to test, or changelog: no antsibull-changelog in Debian 12):$skipped"
echo "with $("$python" -m pylint --version 2>/dev/null | head -1), pycodestyle $("$python" -m pycodestyle --version), $(yamllint --version), voluptuous $("$python" -c 'import voluptuous; print(voluptuous.__version__)')"
for t in validate-modules ansible-doc import pylint pep8 yamllint compile action-plugin-docs; do
  case " $ran " in *" $t "*) ;; *) fail "the sanity test $t did not run";; esac
done
echo "PASS"
