#!/usr/bin/env bash
# Builds the Debian package from a Release build.
#   packaging/build-deb.sh [build-dir]      (default: build-deb)
# Leaves build-dir/zb-firmcast_<version>_<arch>.deb and prints its path on
# stdout; everything else goes to stderr (deb=$(packaging/build-deb.sh)).
set -euo pipefail
exec 3>&1 1>&2
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
"$root/scripts/install-deps.sh"

build=${1:-build-deb}
# No -Werror here: the tests' builds hold the warnings at zero; a release
# build must not fail on a warning of the optimiser alone.
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DFIRMCAST_BUILD_TESTS=OFF -DFIRMCAST_BUILD_GUI=ON
cmake --build "$build" --target zb-firmcast -j"$(nproc)"

# What cmake --install places, checked before it goes into the package.
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
cmake --install "$build" --prefix "$stage/usr" --strip >/dev/null
for f in bin/zb-firmcast share/applications/zb-firmcast.desktop \
         share/icons/hicolor/16x16/apps/zb-firmcast.png share/icons/hicolor/32x32/apps/zb-firmcast.png \
         share/doc/zb-firmcast/VERSION; do
  [ -f "$stage/usr/$f" ] || { echo "cmake --install did not place $f" >&2; exit 1; }
done
desktop-file-validate "$stage/usr/share/applications/zb-firmcast.desktop"

rm -f "$build"/zb-firmcast_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls "$build"/zb-firmcast_*.deb)
dpkg-deb -I "$deb" control
echo "$deb" >&3
