#!/usr/bin/env bash
# Checks built Debian packages the way the desktop and Debian's tools see
# them: lintian (no error, no warning; an override only with its reason
# beside it, in usr/share/lintian/overrides), and for what each package
# installs, appstreamcli validate on its AppStream data and
# desktop-file-validate on its menu entries.
#   packaging/check-packages.sh build-deb/zb-firmcast_0.8.0.1_amd64.deb ...
# Prints every tool's output; exits non-zero on the first package that fails.
set -euo pipefail
[ $# -gt 0 ] || { echo "usage: $0 package.deb..." >&2; exit 2; }
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"

tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
for deb in "$@"; do
  name=$(basename "$deb")
  echo "== lintian $name"
  # Info tags are shown too, but only errors and warnings fail the check.
  lintian --fail-on error,warning --info --display-info "$deb"

  rm -rf "${tree:?}"/*
  dpkg-deb -x "$deb" "$tree"
  shopt -s nullglob
  for f in "$tree"/usr/share/metainfo/*.xml; do
    echo "== appstreamcli validate --no-net ${f#"$tree"}"
    # --no-net: CI has no network. The screenshot's URL is therefore not
    # fetched; the picture it names is in the package (see packaging/README.md).
    out=$(appstreamcli validate --no-net "$f") || { echo "$out"; exit 1; }
    echo "$out"
    # appstreamcli passes a file with warnings; this check does not.
    if grep -q '^[EW]:' <<<"$out"; then echo "appstreamcli reported errors or warnings" >&2; exit 1; fi
  done
  for f in "$tree"/usr/share/applications/*.desktop; do
    echo "== desktop-file-validate ${f#"$tree"}"
    out=$(desktop-file-validate "$f" 2>&1) || { echo "$out"; exit 1; }
    # It prints hints and warnings but fails only on errors; a warning fails here.
    if [ -n "$out" ]; then echo "$out"; exit 1; fi
    echo "ok"
  done
  shopt -u nullglob
done
