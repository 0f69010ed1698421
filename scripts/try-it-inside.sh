#!/usr/bin/env bash
# The part of try-it.sh that runs inside the private network namespace.
#   try-it-inside.sh <build dir> <run dir> display|xvfb
set -euo pipefail
build=$1 run=$2 mode=$3
sim="$build/tools/router-sim/router-sim"
program="$build/app/zb-firmcast"
password=demo
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; wait 2>/dev/null || true; }
trap cleanup EXIT
# The program reports its status line and percentage on standard error, and
# gets a runtime directory of its own (Qt warns without one).
export ZB_FIRMCAST_PROGRESS=1
if [ -z "${XDG_RUNTIME_DIR:-}" ] || [ ! -w "${XDG_RUNTIME_DIR}" ]; then
  mkdir -p -m 700 "$run/runtime"
  export XDG_RUNTIME_DIR="$run/runtime"
fi

# show_settings: the settings file's strings as text, then its bytes in hex.
show_settings() {
  local file="$run/work/ZB-FirmcastV080.dat" bytes i=0 n k text entries=()
  read -r -a bytes < <(od -An -v -tu1 "$file" | tr -s ' \n' ' '; echo) || true
  while [ "$i" -lt "${#bytes[@]}" ] && [ "${#entries[@]}" -lt 11 ]; do
    n=${bytes[$i]}; i=$((i + 1))
    [ "$n" -lt 255 ] || { entries+=("(a long string)"); break; }
    text=""
    for ((k = 0; k < n; k++)); do text+=$(printf "\\$(printf %o "${bytes[$((i + k))]}")"); done
    i=$((i + n))
    entries+=("$text")
  done
  echo "Settings file $file ($(stat -c %s "$file") bytes):"
  local shown=0
  for ((k = 0; k < 10 && k < ${#entries[@]}; k++)); do
    [ -n "${entries[$k]}" ] || continue
    echo "  history entry $k: ${entries[$k]}"
    shown=$((shown + 1))
  done
  [ "$shown" -gt 0 ] || echo "  history: empty"
  echo "  last used address: ${entries[10]:-(none)}"
  echo "  bytes:"
  od -An -v -tx1 "$file" | sed 's/^/   /'
}

start_sim() {  # start_sim <log name> <args...>; waits for its READY line
  local name=$1; shift
  coproc SIM { exec "$sim" --bind 127.0.0.1 --store-dir "$run/router" --transcript "$run/router/console.txt" \
                    --log "$run/router/$name.log" "$@"; }
  pids+=("$SIM_PID")
  local line
  read -r line <&"${SIM[0]}" || { echo "the simulated router did not start" >&2; exit 1; }
  sim_pid=$SIM_PID
}

expected=$(sed -n 's/.*FIRMWARE_IMAGE_SHA256\[\] = "\([0-9a-f]*\)".*/\1/p' "$build/device/image/firmware_image_sha256.cpp")

check_result() {
  echo
  if [ ! -f "$run/router/exec" ]; then
    echo "RESULT: the simulated router received no image."
    return 1
  fi
  local got
  got=$(sha256sum "$run/router/exec" | cut -d' ' -f1)
  echo "image built in:      $expected"
  echo "image the router got: $got ($(stat -c %s "$run/router/exec") bytes)"
  if [ "$got" = "$expected" ]; then
    echo "RESULT: the router received the image byte for byte."
  else
    echo "RESULT: the image the router received differs."
    return 1
  fi
}

if [ "$mode" = display ]; then
  start_sim router --login-password "$password" --admin-password "$password"
  echo "The simulated router is up. In the window: type the password \"$password\" and press Execute (実行),"
  echo "then Exit (終了) when the transfer has ended."
  (cd "$run/work" && "$program")
  check_result
  exit $?
fi

# --- no display: a virtual one (try-it.sh starts this on one through
# tests/support/with-xvfb), and the keyboard driven by xdotool -------------
shot() {  # the program's topmost window
  local id
  id=$(xdotool search --name "ZB-Firmcast" | tail -n1)
  import -window "${id:-root}" "$run/screenshots/$1.png"
  echo "  screenshot: $run/screenshots/$1.png"
}

# The start-up check meets a slow console first (a few seconds), so that its
# window can be seen and shot.
start_sim probe --no-tftp --trickle --write-gap-ms 15 --max-sessions 1
probe_pid=$sim_pid
(cd "$run/work" && exec "$program" 2> "$run/program.log") &
program_pid=$!
pids+=("$program_pid")
xdotool search --sync --name "ZB-Firmcast" >/dev/null
sleep 0.3
echo "Router check: the program looks for the router at the address it used last (127.0.0.1)"
echo "  and logs in once; this simulated router answers slowly, so it takes a few seconds."
shot 1-router-check
wait "$probe_pid" || true
echo "  The router answered; the check window closed itself."

start_sim router --login-password "$password" --admin-password "$password" --tftp-delay-final-ack 2500
window=$(xdotool search --sync --name "ZB-Firmcast <" | tail -n1)
sleep 0.5
xdotool windowfocus --sync "$window" 2>/dev/null || true
echo "Main window: typing the password and pressing Execute (Enter)."
xdotool key --delay 80 Tab
xdotool type --delay 80 "$password"
xdotool key Return

# Follow the program's report of its status line and percentage.
seen=0 status="" percent=0 printed="" running_shot=no
while kill -0 "$program_pid" 2>/dev/null; do
  mapfile -t lines < <(grep -a -E '^(status|percent): ' "$run/program.log" | tail -n +$((seen + 1)))
  for line in "${lines[@]}"; do
    seen=$((seen + 1))
    case "$line" in
      status:*) status=${line#status: } ;;
      percent:*) percent=${line#percent: } ;;
    esac
    # Before the transfer starts the status line is still empty: nothing to show.
    [ -n "$status" ] || continue
    now="$status  ${percent}%"
    if [ "$now" != "$printed" ] && { [ "${line%%:*}" = status ] || [ $((percent % 10)) -eq 0 ]; }; then
      echo "  $now"
      printed=$now
    fi
  done
  # The router holds back its last acknowledgement for a moment (as a real
  # one does while it writes its flash), which is when the window is shot.
  if [ $running_shot = no ] && [ "$percent" = 100 ] && [[ "$status" != *終了* && "$status" != *失敗* ]]; then
    shot 2-running
    running_shot=yes
  fi
  case "$status" in
    *転送は正常に終了しました*|*転送は失敗しました*) break ;;
  esac
  sleep 0.05
done
sleep 1
shot 3-finished
echo "Pressing Alt+E (Exit)."
xdotool key alt+e
for _ in $(seq 100); do kill -0 "$program_pid" 2>/dev/null || break; sleep 0.1; done
echo "Console lines the router received: $(tr '\r' '\n' < "$run/router/console.txt" | grep -c . || true)"
show_settings
check_result
