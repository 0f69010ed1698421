#!/usr/bin/env bash
# Builds the Debian packages from a Release build.
#   packaging/build-deb.sh [build-dir]      (default: build-deb)
# Leaves build-dir/zb-firmcast_<version>_<arch>.deb (the window program) and
# build-dir/zb-firmcast-cli_<version>_<arch>.deb (the command line program,
# no Qt) and prints their paths on stdout, one a line; everything else goes
# to stderr (debs=$(packaging/build-deb.sh)). It also builds router-sim, which
# the clean-install test runs beside the installed command line program.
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
# AppStream data with the screenshot the build renders; the command line
# program and its documents when this tree has it; router-sim for the
# clean-install test.
targets=(zb-firmcast zb-firmcast-docs zb-firmcast-metainfo router-sim)
if [ -f "$root/cli/CMakeLists.txt" ]; then
  targets+=(zb-firmcast-cli zb-firmcast-cli-docs)
fi
cmake --build "$build" --target "${targets[@]}" -j"$(nproc)"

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
if [[ " ${targets[*]} " == *" zb-firmcast-cli "* ]]; then
  for f in bin/zb-firmcast-cli share/doc/zb-firmcast-cli/{VERSION,copyright,changelog.gz} \
           share/man/man1/zb-firmcast-cli.1.gz share/man/ja/man1/zb-firmcast-cli.1.gz; do
    [ -f "$stage/usr/$f" ] || { echo "cmake --install did not place $f" >&2; exit 1; }
  done
fi

rm -f "$build"/zb-firmcast_*.deb "$build"/zb-firmcast-cli_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
for deb in "$build"/zb-firmcast_*.deb "$build"/zb-firmcast-cli_*.deb; do
  [ -f "$deb" ] || continue
  dpkg-deb -I "$deb" control
  echo "$deb" >&3
done
# The command line program's package must not pull in Qt.
for deb in "$build"/zb-firmcast-cli_*.deb; do
  [ -f "$deb" ] || continue
  if dpkg-deb -f "$deb" Depends | grep -qi qt; then
    echo "$deb depends on Qt: $(dpkg-deb -f "$deb" Depends)" >&2
    exit 1
  fi
done
