#!/usr/bin/env bash
# Builds the Debian packages with dpkg-buildpackage from a clean copy of the
# sources.
#   packaging/build-deb.sh [out-dir]      (default: build-deb)
# The copy (the files git knows, as they are in the working tree, or every
# file but the build folders where there is no git) goes to
# out-dir/zb-firmcast-VERSION, where the source package and the binary
# packages are built; out-dir then holds zb-firmcast_VERSION.dsc and .tar.xz,
# zb-firmcast_VERSION_ARCH.deb (the window program),
# zb-firmcast-cli_VERSION_ARCH.deb (the command line program, no Qt),
# zb-firmcast-ansible_VERSION_all.deb (the Ansible collection), the debug
# symbols (*-dbgsym_*.deb), .buildinfo and .changes. Prints the .deb paths
# on stdout, one a line; everything else goes to stderr
# (debs=$(packaging/build-deb.sh)).
# The package build builds no tests (CI runs them on the tree). Parallel jobs:
# DEB_BUILD_OPTIONS=parallel=N, else as many as this machine has cores.
set -euo pipefail
exec 3>&1 1>&2
# Files the build writes get the modes a Debian build daemon gives them.
umask 0022
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"

out=${1:-build-deb}
mkdir -p "$out"
out=$(cd "$out" && pwd)
[ "$out" != "$root" ] || { echo "$0: the output folder must not be the source tree" >&2; exit 2; }
version=$(cd "$root" && dpkg-parsechangelog -SVersion)
src="$out/zb-firmcast-$version"
# What an earlier build left here.
rm -rf "${out:?}"/zb-firmcast-[0-9]* "$out"/zb-firmcast_* "$out"/zb-firmcast-*_*
mkdir "$src"

# The clean tree: the files git tracks and those it would (not ignored), as
# the working tree has them, less the output folder when it lies inside.
inside=${out#"$root"/}
[ "$inside" != "$out" ] || inside=
if git -C "$root" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  (cd "$root" && git ls-files -z --cached --others --exclude-standard |
     while IFS= read -r -d '' f; do
       [ -n "$inside" ] && case "$f" in "$inside"/*) continue ;; esac
       if [ -e "$f" ] || [ -L "$f" ]; then printf '%s\0' "$f"; fi
     done |
     tar --null -T - -cf -) | tar -xf - -C "$src"
else
  (cd "$root" && tar --exclude-vcs --exclude='./build*' --exclude='./obj-*' -cf - .) | tar -xf - -C "$src"
fi

# The modes git records (0644, and 0755 for programs), whatever umask the
# working tree was checked out under: the source package's tarball holds them.
chmod -R u+rwX,go=rX "$src"

opts=" ${DEB_BUILD_OPTIONS:-} "
[[ $opts == *" nocheck "* ]] || opts="$opts nocheck "
[[ $opts == *" parallel="* ]] || opts="$opts parallel=$(nproc) "
read -ra opts <<<"$opts"
export DEB_BUILD_OPTIONS="${opts[*]}"
(cd "$src" && dpkg-buildpackage -us -uc)

debs=("$out"/zb-firmcast_"$version"_*.deb "$out"/zb-firmcast-cli_"$version"_*.deb
      "$out"/zb-firmcast-ansible_"$version"_all.deb)
for deb in "${debs[@]}"; do
  [ -f "$deb" ] || { echo "$0: dpkg-buildpackage made no $deb" >&2; exit 1; }
  dpkg-deb -I "$deb" control
done
# The command line program's package must not pull in Qt.
for deb in "$out"/zb-firmcast-cli_*.deb; do
  if dpkg-deb -f "$deb" Depends | grep -qi qt; then
    echo "$deb depends on Qt: $(dpkg-deb -f "$deb" Depends)" >&2
    exit 1
  fi
done
printf '%s\n' "${debs[@]}" >&3
