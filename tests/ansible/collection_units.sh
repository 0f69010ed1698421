#!/bin/sh
# ansible-test units of the collection zbfirmcast.router, offline, with
# Debian 12's ansible-core and Debian's pytest, pytest-xdist, pytest-forked
# and pytest-mock, on the collection installed from its tarball
# (collection_tree.sh): the option table, plain addresses, reading the
# report, each router's verdict and revisions, the diff, and the changelog
# (CHANGELOG.rst is what changelogs/ renders).
#   collection_units.sh <integrations/ansible>
set -eu
. "$(cd "$(dirname "$0")" && pwd)/collection_tree.sh"
collection_tree firmcast-units "$1"
ansible_test_offline "$work/units.out" ansible-test units -v --python "$python_version" --num-workers 2 ||
  fail "ansible-test units failed"
# pytest's own summary of each context (the modules' and the controller's),
# and the proof that the tests ran.
grep -e '^Unit test ' -e '^=* [0-9]* passed' "$work/units.out"
[ "$(grep -c '^=* [0-9]* passed in ' "$work/units.out")" -eq 2 ] || fail "ansible-test units did not run both contexts"
echo "PASS"
