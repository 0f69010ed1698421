#!/usr/bin/env bash
# Checks built Debian packages the way Debian's tools and the desktop see
# them:
#   packaging/check-packages.sh build-deb/zb-firmcast_0.8.0.1_amd64.changes
#   packaging/check-packages.sh build-deb/zb-firmcast_0.8.0.1.dsc build-deb/zb-firmcast_0.8.0.1_amd64.deb ...
# Each argument is a source package (.dsc), a binary package (.deb) or an
# upload (.changes, standing for the source and binary packages it lists).
# lintian --pedantic (also its experimental checks) must report nothing at
# all, not even an info tag (but an unused override of a spelling in the
# binary, see lint below): an override is allowed only with its reason
# beside it (debian/*.lintian-overrides, debian/source/lintian-overrides).
# Each binary package of this project must hold the files it is for, its
# AppStream data must pass appstreamcli validate and its menu entries
# desktop-file-validate, without a warning.
# Prints every tool's output; exits non-zero on the first check that fails.
set -euo pipefail
[ $# -gt 0 ] || { echo "usage: $0 package.{changes,dsc,deb}..." >&2; exit 2; }
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"

# The files each package must hold (below /).
expected_files() {
  local collection=usr/share/ansible/collections/ansible_collections/zbfirmcast/router
  case "$1" in
    zb-firmcast)
      echo usr/bin/zb-firmcast usr/share/applications/zb-firmcast.desktop \
           usr/share/icons/hicolor/{16x16,32x32,48x48,64x64,128x128,256x256}/apps/zb-firmcast.png \
           usr/share/icons/hicolor/scalable/apps/zb-firmcast.svg \
           usr/share/doc/zb-firmcast/{VERSION,copyright,changelog.gz,screenshots/main-window{,-ja}.png} \
           usr/share/man/man1/zb-firmcast.1.gz usr/share/metainfo/invalid.zb_firmcast.zb_firmcast.metainfo.xml ;;
    zb-firmcast-cli)
      echo usr/bin/zb-firmcast-cli usr/share/doc/zb-firmcast-cli/{VERSION,copyright,changelog.gz} \
           usr/share/man/man1/zb-firmcast-cli.1.gz usr/share/man/ja/man1/zb-firmcast-cli.1.gz \
           usr/share/bash-completion/completions/zb-firmcast-cli \
           usr/share/zsh/vendor-completions/_zb-firmcast-cli ;;
    zb-firmcast-ansible)
      echo "$collection"/{MANIFEST.json,FILES.json,meta/runtime.yml,plugins/modules/zb_firmcast.py} \
           usr/share/doc/zb-firmcast-ansible/{copyright,changelog.gz} ;;
  esac
}

tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
# One tag may stay unused: an override of spelling-error-in-binary. The
# compiler stores some long texts as 8-byte pieces of code, and which piece
# ends in "lon" or "standar" changes with the code around it, so such an
# override is needed in one build and not in the next.
lint() {
  echo "== lintian --pedantic $(basename "$1")"
  local out status=0 left
  out=$(lintian --pedantic --display-experimental --display-info "$1" 2>&1) || status=$?
  printf '%s\n' "$out"
  left=$(printf '%s\n' "$out" | grep -E '^[EWIPX]: ' |
         grep -vE '^I: [a-z0-9.+-]+: unused-override spelling-error-in-binary ' || true)
  if [ "$status" -ne 0 ] || [ -n "$left" ]; then
    echo "lintian: $(basename "$1") has tags left (status $status)" >&2
    exit 1
  fi
  echo "lintian: nothing to report"
}

check_deb() {
  local deb=$1 package f out
  package=$(dpkg-deb -f "$deb" Package)
  rm -rf "${tree:?}"/*
  dpkg-deb -x "$deb" "$tree"
  for f in $(expected_files "$package"); do
    [ -f "$tree/$f" ] || { echo "$(basename "$deb") does not hold /$f" >&2; exit 1; }
  done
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
}

for file in "$@"; do
  [ -f "$file" ] || { echo "no such file: $file" >&2; exit 2; }
  lint "$file"
  case "$file" in
    *.deb) check_deb "$file" ;;
    *.changes)
      # The binary packages it lists, beside it.
      while read -r deb; do
        check_deb "$(dirname "$file")/$deb"
      done < <(sed -n '/^Files:/,/^[^ ]/s/^ .* \([^ ]*\.deb\)$/\1/p' "$file") ;;
    *.dsc) ;;
    *) echo "not a .changes, .dsc or .deb: $file" >&2; exit 2 ;;
  esac
done
