#!/bin/sh
# ansible-lint (Debian 12's) on the collection zbfirmcast.router as
# installed from its tarball (collection_tree.sh): its metadata, changelog,
# example playbooks (examples/) and integration target, offline. Passes only
# with no failure and no warning. The README shows each example playbook
# whole; each must be the file ansible-lint checks.
#   collection_lint.sh <integrations/ansible>
set -eu
. "$(cd "$(dirname "$0")" && pwd)/collection_tree.sh"
collection_tree firmcast-lint "$1"
export NO_COLOR=1
command -v ansible-lint >/dev/null || fail "ansible-lint is missing (Debian package ansible-lint)"
for example in examples/*.yml; do
  "$python" - README.md "$example" <<'PY' || fail "README.md does not show $example as it is"
import sys
readme, example = (open(path, encoding='utf-8').read() for path in sys.argv[1:])
sys.exit(0 if '```yaml\n' + example + '```\n' in readme else 1)
PY
done
# ansible-lint 6.13 (through ansible-compat) finds collections in the folder
# above the one ANSIBLE_COLLECTIONS_PATH names: name the tree's
# ansible_collections, so that the module is found and its options checked.
ANSIBLE_COLLECTIONS_PATH="$work/ansible_collections" ansible-lint --offline --nocolor >"$work/lint.out" 2>&1 ||
  fail "ansible-lint found something"
grep -q '^WARNING' "$work/lint.out" && fail "ansible-lint warned"
tail -1 "$work/lint.out"
grep -q ' 0 failure(s), 0 warning(s) on [0-9]* files' "$work/lint.out" || fail "ansible-lint did not pass cleanly"
echo "with $(ansible-lint --version | head -1)"
echo "PASS"
