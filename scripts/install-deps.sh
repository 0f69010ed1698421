#!/usr/bin/env bash
# Installs, with apt-get, whatever of the build and test dependencies is
# missing on a Debian 12 machine. Does nothing when everything is there.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config     # compiler and build
  libgtest-dev libgmock-dev                        # GoogleTest
  nlohmann-json3-dev                               # JSON of the report lines (header-only)
  qt6-base-dev                                     # the window (Qt 6 Widgets)
  fonts-ipafont-gothic                             # a Japanese font for the dialogs
  xvfb xdotool imagemagick                         # a display for the window tests and the demo, screenshots
  at-spi2-core dbus-daemon python3-gi gir1.2-atspi-2.0  # the screen reader test: accessibility bus, its reader
  orca espeak-ng speech-dispatcher-espeak-ng dbus-bin procps  # the test with a real screen reader (Orca 43)
  iproute2 util-linux                              # private network namespaces (ip, unshare)
  curl tftp-hpa                                    # TFTP clients nobody here wrote, to check the simulator
  inetutils-telnetd busybox                        # a TELNET server nobody here wrote
  clang libclang-rt-14-dev                         # libFuzzer and sanitizer runtimes
  desktop-file-utils                               # desktop-file-validate for the package's menu entry
  ansible-core                                     # ansible-playbook and ansible-doc for the Ansible module's test
  python3-voluptuous python3-pycodestyle pylint yamllint  # ansible-test sanity of the Ansible collection, offline
  ansible-lint python3-pytest python3-pytest-xdist python3-pytest-forked python3-pytest-mock  # ansible-lint, ansible-test units
  lintian appstream                                # the package checks (lintian, appstreamcli)
  dpkg-dev debhelper                               # the Debian packages (dpkg-buildpackage, dh)
  diffoscope-minimal                               # shows how two package builds differ, when they do
  zsh                                              # the zsh completion's parse check
  chromium                                         # the HTML report opened in a real browser (headless)
  python3-junitparser                              # the JUnit report read back by a reader nobody here wrote
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# promtool, which checks the metrics file, comes only with Debian's whole
# prometheus package: its server (which that package would start as a
# service) and web assets are not wanted. The package is fetched and
# checked by apt, and promtool alone is taken from it.
if ! command -v promtool >/dev/null; then
  echo "Installing: promtool (from the prometheus package)"
  deb_dir=$(mktemp -d)
  (cd "$deb_dir" && apt-get download -qq prometheus 2>/dev/null) || { $sudo apt-get update -qq && (cd "$deb_dir" && apt-get download -qq prometheus); }
  dpkg-deb --fsys-tarfile "$deb_dir"/prometheus_*.deb | tar -x -C "$deb_dir" ./usr/bin/promtool
  $sudo install -m 755 "$deb_dir/usr/bin/promtool" /usr/local/bin/promtool
  rm -rf "$deb_dir"
fi
