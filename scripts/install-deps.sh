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
  lintian appstream                                # the package checks (lintian, appstreamcli)
  dpkg-dev debhelper                               # the Debian packages (dpkg-buildpackage, dh)
  diffoscope-minimal                               # shows how two package builds differ, when they do
  zsh                                              # the zsh completion's parse check
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
