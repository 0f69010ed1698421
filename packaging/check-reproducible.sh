#!/usr/bin/env bash
# Checks that the Debian packages build reproducibly: two builds from the
# same sources in two different folders give byte-identical packages.
#   packaging/check-reproducible.sh [first-out-dir]
# Without an argument it builds twice (packaging/build-deb.sh); given the
# output folder of a build already made (as CI's build-deb/), it builds once
# more and compares with that. The second build differs from the first where
# a careless build would show it: another folder at another depth, later,
# another time zone, another umask and locale. Every .deb (the debug symbols
# too), the .dsc and the source tarball are compared by SHA-256; where two
# differ, diffoscope (when installed) shows how. Exits 0 when all are
# identical, 1 when any differs or is missing.
# ZB_KEEP_REPRO=1 keeps the builds' folders for a look.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
[ $# -le 1 ] || { echo "usage: $0 [first-out-dir]" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/var/tmp}/zb-firmcast-repro.XXXXXX")
cleanup() {
  if [ "${ZB_KEEP_REPRO:-0}" = 1 ]; then echo "kept $work" >&2; else rm -rf "$work"; fi
}
trap cleanup EXIT

timed_build() {  # timed_build OUT-DIR [env...]: one package build, its time on stderr
  local out=$1 started
  shift
  started=$(date +%s)
  env "$@" "$root/packaging/build-deb.sh" "$out" >/dev/null 2>"$work/$(basename "$out").log" ||
    { tail -n 40 "$work/$(basename "$out").log" >&2; echo "the package build in $out failed" >&2; exit 1; }
  echo "built in $out in $(( $(date +%s) - started )) s" >&2
}

if [ $# -eq 1 ]; then
  first=$(cd "$1" && pwd)
else
  first=$work/a
  timed_build "$first" TZ=UTC LC_ALL=C.UTF-8
fi
second=$work/b/one/level/deeper
mkdir -p "$second"
( umask 0002; timed_build "$second" TZ=Asia/Tokyo LC_ALL=C LANG=ja_JP.UTF-8 )

# What both builds made: the packages, the source package's description
# and its tarball (not the .buildinfo and .changes, which record the build's
# own folder, time and environment).
outputs() {
  find "$1" -maxdepth 1 -type f \( -name 'zb-firmcast*.deb' -o -name 'zb-firmcast_*.dsc' -o -name 'zb-firmcast_*.tar.*' \) \
       -printf '%f\n' | LC_ALL=C sort
}
names=$(outputs "$first")
[ -n "$names" ] || { echo "no packages in $first" >&2; exit 1; }
if [ "$names" != "$(outputs "$second")" ]; then
  echo "the two builds made different files:" >&2
  diff <(echo "$names") <(outputs "$second") >&2 || true
  exit 1
fi

differ=()
echo "SHA-256 of the first build ($first) and the second ($second):"
for name in $names; do
  a=$(sha256sum "$first/$name" | cut -d' ' -f1)
  b=$(sha256sum "$second/$name" | cut -d' ' -f1)
  if [ "$a" = "$b" ]; then
    echo "  $a  $name  identical"
  else
    echo "  $a  $name"
    echo "  $b  $name  DIFFERS"
    differ+=("$name")
  fi
done
[ ${#differ[@]} -eq 0 ] && { echo "reproducible: ${names//$'\n'/, } are byte-identical"; exit 0; }

for name in "${differ[@]}"; do
  if command -v diffoscope >/dev/null; then
    echo "== diffoscope $name"
    diffoscope --no-progress "$first/$name" "$second/$name" || true
  else
    echo "== $name differs (install diffoscope to see how)"
  fi
done
echo "NOT reproducible: ${differ[*]}" >&2
exit 1
