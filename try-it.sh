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
"$root/scripts/install-deps.sh"

build="$root/build-try"
echo "Building (this takes a few minutes the first time)..."
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DFIRMCAST_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target zb-firmcast router-sim -j"$(nproc)" >/dev/null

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
