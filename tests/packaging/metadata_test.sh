#!/bin/sh
# The menu entry, the manual pages and the AppStream data pass the desktop's
# own validators without a warning, and the build dated them as the release.
#   metadata_test.sh SOURCE_DIR BUILD_PACKAGING_DIR HAS_METAINFO(0|1) [SOURCE_DATE_EPOCH]
# SOURCE_DATE_EPOCH: the one the build was configured with (none: empty).
set -u
src=$1
out_dir=$2
has_metainfo=$3
build_epoch=${4:-}
failed=0
fail() { echo "FAIL: $*"; failed=1; }

for f in "$src"/packaging/*.desktop; do
  out=$(desktop-file-validate "$f" 2>&1) || fail "desktop-file-validate $f"
  [ -z "$out" ] || fail "desktop-file-validate $f: $out"
done

# What lintian's manual page check runs: any message of man or groff fails.
for f in "$src"/packaging/man/*.1; do
  out=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$f" 2>&1 >/dev/null)
  [ -z "$out" ] || fail "man --warnings $f: $out"
  # The NAME line as whatis and lintian read it: "name \- summary".
  sed -n '/^\.SH NAME/{n;p;q}' "$f" | grep -q '^[a-z0-9-]* \\- ' || fail "$f: NAME line is not 'name \\- summary'"
done

# The dates the build wrote are the release's: the day of SOURCE_DATE_EPOCH
# when the build had one, else of debian/changelog's newest entry; never the
# day of the build.
if [ -n "$build_epoch" ]; then
  epoch=$build_epoch
else
  epoch=$(date -u -d "$(sed -n 's/^ -- .*>  //p' "$src/debian/changelog" | head -n 1)" +%s)
fi
day=$(date -u -d "@$epoch" +%Y-%m-%d)
for page in "$out_dir"/man/*.1 "$out_dir"/man/*/*.1; do
  [ -f "$page" ] || continue
  grep -q "^\.TH [^ ]* [^ ]* \"$day\" " "$page" || fail "$page: the .TH line is not dated $day: $(grep '^\.TH' "$page")"
done
ls "$out_dir"/man/*.1 >/dev/null 2>&1 || fail "the build made no manual pages in $out_dir/man"

checked="menu entry, manual pages"
if [ "$has_metainfo" = 1 ]; then
  set -- "$out_dir"/*.metainfo.xml
  [ -f "$1" ] || fail "the build made no AppStream data in $out_dir"
  for metainfo in "$@"; do
    [ -f "$metainfo" ] || continue
    out=$(appstreamcli validate --no-net "$metainfo" 2>&1) || fail "appstreamcli validate $metainfo: $out"
    if printf '%s\n' "$out" | grep -q '^[EW]:'; then fail "appstreamcli validate $metainfo: $out"; fi
    grep -q "<release version=\"[^\"]*\" date=\"$day\"" "$metainfo" || fail "$metainfo: the release is not dated $day"
  done
  checked="$checked, AppStream data"
fi

[ "$failed" -eq 0 ] && echo "$checked: no warnings"
exit "$failed"
