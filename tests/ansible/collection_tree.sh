# The collection zbfirmcast.router as ansible-test and ansible-lint see it:
# built with ansible-galaxy and installed from its tarball into
# $work/ansible_collections/zbfirmcast/router, with Debian's ansible-core
# and Python, offline. Source it, then call
#   collection_tree <name> <integrations/ansible>
# which makes the scratch directory $work (tests/support/scratch_dir.sh),
# keeps Ansible's files and ansible-test's inside it, sets $python (the
# Python that runs Ansible) and $python_version, and changes into the
# installed collection. fail <text> prints the outputs kept in $work/*.out.
#   ansible_test_offline <output file> ansible-test ARGS...
# runs ansible-test; where it asks for a virtual environment of its own, into
# which it would install pinned packages from the Python package index (out
# of reach here), that environment is made beforehand from the system's
# Python with its site packages, so that the test runs with Debian's tools.
collection_tree_here=$(cd "$(dirname "$0")" && pwd)
. "$collection_tree_here/../support/scratch_dir.sh"

fail() {
  echo "FAIL: $*" >&2
  for f in "$work"/*.out; do [ -s "$f" ] && { echo "--- $f"; tail -c 6000 "$f"; echo; } >&2; done
  exit 1
}

collection_tree() {
  integration=$(cd "$2" && pwd)
  scratch_dir "$1"
  # Debian's Python and tools first, never another python3 in PATH; no
  # galaxy server can be reached, and no configuration file but this one is
  # read.
  export PATH="/usr/bin:/bin:$PATH" HOME="$work/home" TMPDIR="$work/tmp"
  export ANSIBLE_CONFIG="$work/ansible.cfg" ANSIBLE_NOCOLOR=True ANSIBLE_GALAXY_SERVER=http://127.0.0.1:9
  mkdir -p "$work/home" "$work/tmp"
  printf '[defaults]\n' >"$work/ansible.cfg"
  command -v ansible-test >/dev/null || fail "ansible-test is missing (Debian package ansible-core)"
  python=$(sed -n '1s/^#! *\([^ ]*\).*/\1/p' "$(command -v ansible-test)")
  python_version=$("$python" -c 'import sys; print("%d.%d" % sys.version_info[:2])')
  ansible-galaxy collection build "$integration" --output-path "$work/dist" >"$work/build.out" 2>&1 ||
    fail "ansible-galaxy collection build failed"
  ansible-galaxy collection install --offline -p "$work" "$work"/dist/zbfirmcast-router-*.tar.gz >"$work/install.out" 2>&1 ||
    fail "ansible-galaxy collection install failed"
  cd "$work/ansible_collections/zbfirmcast/router"
}

ansible_test_offline() {
  out=$1
  shift
  tries=0
  while :; do
    "$@" >"$out" 2>&1 && return 0 || status=$?
    venv=$(sed -n 's/^FATAL: Python [0-9.]* at "\(.*\)\/bin\/python" does not have pip available\.$/\1/p' "$out")
    [ -n "$venv" ] && [ "$tries" -lt 5 ] || return "$status"
    case $venv in "$HOME"/.ansible/test/venv/*) ;; *) fail "$*: unexpected environment $venv";; esac
    rm -rf "$venv"
    "$python" -m venv --system-site-packages --without-pip "$venv" || fail "$*: cannot make $venv"
    echo '[]' >"$venv/meta.install.json"
    "$python" -c 'import yaml; print("true" if yaml.__with_libyaml__ else "false")' >"$venv/meta.yaml.json"
    touch "$venv/marker.txt"
    tries=$((tries + 1))
  done
}
