#!/usr/bin/env bash
# Try ZB-Firmcast in one command: installs what is missing, builds, starts a
# simulated ZBN30e inside a private network namespace (only loopback exists
# there; the simulator owns ports 23 and 69), and upgrades it with the real
# program. With a display the window opens and you press Execute yourself
# (the router's password is "demo"); without one, the upgrade runs under a
# virtual display, typed by keyboard as a user would, with screenshots.
# It ends by checking that the router received the image byte for byte.
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
echo "[1/3] Checking the Debian packages the build needs (installing what is missing)..."
"$root/scripts/install-deps.sh"

build="$root/build-try"
echo "[2/3] Configuring the build in $build..."
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DFIRMCAST_BUILD_TESTS=OFF >/dev/null
echo "[3/3] Compiling the program and the simulated router (a few minutes the first time)..."
if [ -t 1 ]; then
  # On a terminal the build tool keeps one progress line up to date.
  cmake --build "$build" --target zb-firmcast router-sim -j"$(nproc)"
else
  # Elsewhere every tenth of its progress lines, so that a log shows it working.
  cmake --build "$build" --target zb-firmcast router-sim -j"$(nproc)" |
    awk '/^\[[0-9]+\/[0-9]+\]/ { s = $1; gsub(/[][]/, "", s); split(s, n, "/")
           if (n[1] == n[2] || n[1] % 10 == 1) { print "  " $1 " " $NF; fflush() }
           next }
         { print; fflush() }'
fi
echo "Built."

run="$root/try-it-runs/$(date +%Y%m%d-%H%M%S)-$$"
mkdir -p "$run/work" "$run/router" "$run/screenshots"
# The settings file: history entry 0 and the last used address are the
# simulated router, so the start-up check and the address field point at it.
{
  printf '\x09127.0.0.1'
  printf '\x00%.0s' 1 2 3 4 5 6 7 8 9
  printf '\x09127.0.0.1'
} > "$run/work/ZB-FirmcastV080.dat"

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec "$root/tests/netns-run" "$root/scripts/try-it-inside.sh" "$build" "$run" display
fi
exec "$root/tests/netns-run" "$root/tests/support/with-xvfb" "$root/scripts/try-it-inside.sh" "$build" "$run" xvfb
