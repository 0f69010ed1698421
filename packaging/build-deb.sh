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
# Debian's hardening flags (stack protector, fortified functions, full RELRO
# with immediate binding, position-independent executable), as a Debian
# package build sets them.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cflags="$(dpkg-buildflags --get CFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
cxxflags="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
ldflags=$(dpkg-buildflags --get LDFLAGS)
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DFIRMCAST_BUILD_TESTS=OFF -DFIRMCAST_BUILD_GUI=ON \
  "-DCMAKE_C_FLAGS=$cflags" "-DCMAKE_CXX_FLAGS=$cxxflags" "-DCMAKE_EXE_LINKER_FLAGS=$ldflags" \
  "-DCMAKE_STRIP=$root/packaging/strip-as-dh_strip.sh"
# The program, its manual page, copyright file and changelog, and its
# AppStream data with the screenshot the build renders.
cmake --build "$build" --target zb-firmcast zb-firmcast-docs zb-firmcast-metainfo -j"$(nproc)"

# What cmake --install places, checked before it goes into the package.
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
cmake --install "$build" --prefix "$stage/usr" --strip >/dev/null
for f in bin/zb-firmcast share/applications/zb-firmcast.desktop \
         share/icons/hicolor/{16x16,32x32,48x48,64x64,128x128,256x256}/apps/zb-firmcast.png \
         share/icons/hicolor/scalable/apps/zb-firmcast.svg \
         share/doc/zb-firmcast/{VERSION,copyright,changelog.gz,screenshots/main-window{,-ja}.png} \
         share/man/man1/zb-firmcast.1.gz share/metainfo/invalid.zb_firmcast.zb_firmcast.metainfo.xml; do
  [ -f "$stage/usr/$f" ] || { echo "cmake --install did not place $f" >&2; exit 1; }
done

rm -f "$build"/zb-firmcast_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls "$build"/zb-firmcast_*.deb)
dpkg-deb -I "$deb" control
echo "$deb" >&3
