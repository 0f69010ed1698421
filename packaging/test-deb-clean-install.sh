#!/usr/bin/env bash
# Proves that the Debian packages install and start on a clean Debian 12.
#   packaging/test-deb-clean-install.sh build-deb/zb-firmcast_0.8.0.1_amd64.deb \
#       [build-deb/zb-firmcast-cli_0.8.0.1_amd64.deb] [build-deb/zb-firmcast-ansible_0.8.0.1_all.deb]
#
# Runs as root. Builds a minimal bookworm with debootstrap (from the Debian
# mirror this machine's apt uses), installs the package there with apt-get
# (its dependencies come from the same mirror), then starts zb-firmcast in
# that system inside a private network namespace where only loopback exists:
# the program's start-up probe of 192.168.0.1 fails at once there and the
# router check waits for OK. The program must keep running, must write the
# default settings file into its fresh working directory, and is then ended.
# The command line program's package (zb-firmcast-cli, no Qt) must answer
# --version and check a simulated router: router-sim ($ZB_ROUTER_SIM, else
# the test build's build/tools/router-sim/router-sim) runs in that system
# inside a private network namespace on 127.0.0.1. With bash-completion
# installed beside it, the user's interactive bash must complete the
# program's options: bash-completion's loader (what a first TAB runs) gives
# `complete -p zb-firmcast-cli`, and a TAB typed in a pseudo-terminal
# completes "--vers" to "--version", which then runs. The Ansible
# collection's package (zb-firmcast-ansible) must give the module's
# documentation to ansible-doc.
#
# The debootstrap result is cached as a tarball under $ZB_DEBOOTSTRAP_CACHE
# (default /var/cache/zb-firmcast-debootstrap), one per suite and day; the
# packages apt downloads are kept there too. A missing cache is rebuilt.
# Every run unpacks the tarball into a fresh folder, so each install starts
# from a clean system.
#
# Environment: ZB_DEBIAN_MIRROR (default: the machine's Debian mirror),
# ZB_DEBOOTSTRAP_CACHE, ZB_KEEP_ROOT=1 keeps the unpacked system for a look.
set -euo pipefail

suite=bookworm
[ $# -ge 1 ] || { echo "usage: $0 path/to/zb-firmcast_VERSION_ARCH.deb [path/to/zb-firmcast-cli_VERSION_ARCH.deb] [path/to/zb-firmcast-ansible_VERSION_all.deb]" >&2; exit 2; }
debs=()
gui_deb='' cli_deb='' ansible_deb=''
for deb in "$@"; do
  deb=$(realpath "$deb")
  [ -f "$deb" ] || { echo "no such package: $deb" >&2; exit 2; }
  debs+=("$deb")
  case "$(dpkg-deb -f "$deb" Package)" in
    zb-firmcast) gui_deb=$deb ;;
    zb-firmcast-cli) cli_deb=$deb ;;
    zb-firmcast-ansible) ansible_deb=$deb ;;
    *) echo "not a package of this project: $deb" >&2; exit 2 ;;
  esac
done
[ -n "$gui_deb" ] || { echo "the zb-firmcast package is needed" >&2; exit 2; }
sim=
if [ -n "$cli_deb" ]; then
  sim=${ZB_ROUTER_SIM:-$(cd "$(dirname "$0")/.." && pwd)/build/tools/router-sim/router-sim}
  [ -x "$sim" ] || { echo "no router-sim at $sim (build the tests, or set ZB_ROUTER_SIM)" >&2; exit 2; }
fi
[ "$(id -u)" -eq 0 ] || { echo "$0: must run as root (debootstrap, chroot, mounts)" >&2; exit 2; }

started=$(date +%s)
log() { echo "[clean-install +$(( $(date +%s) - started ))s] $*"; }

# Tools of this machine the test needs.
need=()
command -v debootstrap >/dev/null || need+=(debootstrap)
command -v unshare >/dev/null || need+=(util-linux)
command -v ip >/dev/null || need+=(iproute2)
if [ ${#need[@]} -gt 0 ]; then
  log "installing ${need[*]}"
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${need[@]}" >/dev/null
fi

# The Debian mirror (and its security mirror) named in this machine's apt
# sources: one-line "deb URI suite ..." entries and deb822 "URIs:" fields.
apt_uris() {
  local f
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    sed -n -e 's/^[[:space:]]*deb[[:space:]]\+\(\[[^]]*\][[:space:]]\+\)\?\([^[:space:]]\+\).*/\2/p' \
           -e 's/^[[:space:]]*URIs:[[:space:]]*//p' "$f" | tr ' ' '\n'
  done
}
mirror=${ZB_DEBIAN_MIRROR:-$(apt_uris | grep -E '/debian/?$' | head -n1 || true)}
mirror=${mirror:-http://deb.debian.org/debian}
mirror=${mirror%/}
security=$(apt_uris | grep -E '/debian-security/?$' | head -n1 || true)
security=${security%/}
log "mirror $mirror${security:+, security $security}"

cache=${ZB_DEBOOTSTRAP_CACHE:-/var/cache/zb-firmcast-debootstrap}
mkdir -p "$cache/apt-archives/partial"
tarball="$cache/$suite-minbase-$(date -u +%Y%m%d).tar"

work=$(mktemp -d /var/tmp/zb-firmcast-clean-install.XXXXXX)
root="$work/root"
cleanup() {
  local rc=$?
  # Everything mounted below lives in the private mount namespace of the
  # chroot phase and is gone with it; these are for a phase cut short.
  for m in "$root/var/cache/apt/archives" "$root/dev/pts" "$root/dev" "$root/proc"; do
    mountpoint -q "$m" 2>/dev/null && umount -l "$m" || true
  done
  if [ "${ZB_KEEP_ROOT:-0}" = 1 ]; then
    echo "kept $work"
  elif ! findmnt -rn -o TARGET | grep -qF "$work/"; then
    rm -rf --one-file-system "$work"
  else
    echo "still mounted below $work; not removed" >&2
  fi
  exit "$rc"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# 1. A minimal bookworm: from the cache, or debootstrapped and cached.
if [ ! -f "$tarball" ]; then
  log "debootstrap $suite (minbase) from $mirror"
  fresh="$work/debootstrap"
  debootstrap --variant=minbase "$suite" "$fresh" "$mirror" >"$work/debootstrap.log" 2>&1 ||
    { tail -n 30 "$work/debootstrap.log" >&2; [ -f "$fresh/debootstrap/debootstrap.log" ] &&
      tail -n 30 "$fresh/debootstrap/debootstrap.log" >&2; exit 1; }
  rm -f "$fresh"/var/cache/apt/archives/*.deb
  tar -C "$fresh" --numeric-owner -cf "$tarball.part" .
  mv "$tarball.part" "$tarball"
  rm -rf --one-file-system "$fresh"
  # Older days' systems are of no further use.
  find "$cache" -maxdepth 1 -name "$suite-minbase-*.tar" ! -path "$tarball" -delete
  log "cached $(du -h "$tarball" | cut -f1) in $tarball"
else
  log "using cached $tarball"
fi
mkdir "$root"
tar -C "$root" --numeric-owner -xpf "$tarball"

# apt sources as on a freshly installed Debian 12; name resolution from here.
{
  echo "deb $mirror $suite main"
  echo "deb $mirror $suite-updates main"
  [ -n "$security" ] && echo "deb $security $suite-security main"
} >"$root/etc/apt/sources.list"
cp -L /etc/resolv.conf "$root/etc/resolv.conf"
debnames=
for deb in "${debs[@]}"; do
  cp "$deb" "$root/tmp/"
  debnames="$debnames ./$(basename "$deb")"
done
# Besides the packages: what completes the command line program's words in
# an interactive bash.
extras=
[ -z "$cli_deb" ] || extras=" bash-completion"
[ -z "$sim" ] || cp "$sim" "$root/tmp/router-sim"

# A user with a home folder, the way a desktop user would start the program.
chroot "$root" useradd --create-home --shell /bin/sh zbuser

# 2. and 3. run in a private mount namespace, so no mount outlives the test.
export root debnames extras started ZB_CACHE="$cache" gui_deb cli_deb ansible_deb
unshare --mount --propagation private -- bash -euo pipefail -c '
  log() { echo "[clean-install +$(( $(date +%s) - started ))s] $*"; }
  mount -t proc proc "$root/proc"
  mount --bind /dev "$root/dev"
  # Pseudo-terminals, for the interactive shell of step 5.
  mount --bind /dev/pts "$root/dev/pts"
  mount --bind "$ZB_CACHE/apt-archives" "$root/var/cache/apt/archives"

  # 2. Install the package; its dependencies come from the mirror. Only the
  # dependencies: they alone must be enough for the program to start.
  log "apt-get update"
  chroot "$root" apt-get update -qq
  log "apt-get install$debnames$extras"
  if ! chroot "$root" env DEBIAN_FRONTEND=noninteractive sh -c \
      "cd /tmp && apt-get install -y --no-install-recommends$debnames$extras" >"$root/tmp/install.log" 2>&1; then
    tail -n 40 "$root/tmp/install.log" >&2
    exit 1
  fi
  grep -E "^(Setting up|Unpacking) zb-firmcast" "$root/tmp/install.log" || true
  # Keep the download cache from growing with superseded package versions.
  chroot "$root" apt-get autoclean -qq
  chroot "$root" dpkg-query -W -f="installed: \${Package} \${Version} \${Status}\n" zb-firmcast
  for f in /usr/bin/zb-firmcast /usr/share/applications/zb-firmcast.desktop \
           /usr/share/icons/hicolor/16x16/apps/zb-firmcast.png \
           /usr/share/icons/hicolor/32x32/apps/zb-firmcast.png /usr/share/doc/zb-firmcast/VERSION \
           /usr/share/doc/zb-firmcast/copyright /usr/share/doc/zb-firmcast/changelog.gz \
           /usr/share/man/man1/zb-firmcast.1.gz /usr/share/metainfo/invalid.zb_firmcast.zb_firmcast.metainfo.xml; do
    [ -f "$root$f" ] || { echo "missing after install: $f" >&2; exit 1; }
  done

  # 3. Start it in a fresh working folder, in a network namespace with only
  # loopback: 192.168.0.1 is unreachable there, so the probe fails at once.
  rundir=/home/zbuser/run
  chroot "$root" install -d -o zbuser -g zbuser "$rundir"
  # A runtime directory of its own, as a desktop session gives it (Qt warns
  # without one).
  runtime=/home/zbuser/runtime
  chroot "$root" install -d -m 0700 -o zbuser -g zbuser "$runtime"
  log "starting zb-firmcast (offscreen, network namespace with only lo)"
  unshare --net -- sh -c "ip link set lo up && exec chroot --userspec=zbuser:zbuser \"$root\" \
      env -i HOME=/home/zbuser PATH=/usr/bin:/bin LANG=C.UTF-8 QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=$runtime \
      sh -c \"cd $rundir && exec zb-firmcast\"" \
      >"$root/tmp/program.log" 2>&1 &
  pid=$!
  fail() { echo "FAIL: $*" >&2; echo "--- program output:" >&2; cat "$root/tmp/program.log" >&2;
           kill -KILL "$pid" 2>/dev/null || true; exit 1; }

  settings="$root$rundir/ZB-FirmcastV080.dat"
  # The defaults: address 192.168.0.1, nine zero bytes, a history of one.
  printf "\x0b%s\0\0\0\0\0\0\0\0\0\x0b%s" 192.168.0.1 192.168.0.1 >"$root/tmp/expected.dat"
  for _ in $(seq 1 150); do                      # up to 15 s for Qt to come up
    [ -s "$settings" ] && break
    kill -0 "$pid" 2>/dev/null || fail "the program ended at start-up"
    sleep 0.1
  done
  [ -s "$settings" ] || fail "no settings file after 15 s"
  sleep 3                                        # it waits for OK in the router check
  kill -0 "$pid" 2>/dev/null || fail "the program did not keep running"
  exe=$(readlink "/proc/$pid/exe" || true)
  case "$exe" in */usr/bin/zb-firmcast) ;; *) fail "pid $pid runs $exe, not zb-firmcast";; esac
  cmp "$root/tmp/expected.dat" "$settings" || {
    od -c "$settings" >&2; fail "the settings file does not hold the 33 default bytes"; }
  log "running for 3 s after the settings file appeared; settings file: $(stat -c %s "$settings") bytes, as expected"

  kill -TERM "$pid"
  for _ in $(seq 1 30); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$pid" 2>/dev/null; then
    log "no exit 3 s after SIGTERM; SIGKILL"
    kill -KILL "$pid"
  else
    log "ended by SIGTERM"
  fi
  wait "$pid" 2>/dev/null || true
  log "program output:"; sed "s/^/  | /" "$root/tmp/program.log"
  if grep -q "XDG_RUNTIME_DIR" "$root/tmp/program.log"; then
    echo "FAIL: the program warned about its runtime directory" >&2
    exit 1
  fi

  # 4. The command line program: no Qt anywhere in what it needs, its
  # version, and a check of a simulated router on 127.0.0.1 in a network
  # namespace with only loopback.
  if [ -n "$cli_deb" ]; then
    chroot "$root" dpkg-query -W -f="installed: \${Package} \${Version} \${Status}\n" zb-firmcast-cli
    if chroot "$root" ldd /usr/bin/zb-firmcast-cli | grep -i qt; then
      echo "FAIL: zb-firmcast-cli links Qt" >&2; exit 1
    fi
    cli() { chroot --userspec=zbuser:zbuser "$root" env -i HOME=/home/zbuser PATH=/usr/bin:/bin LANG=C.UTF-8 \
              zb-firmcast-cli "$@"; }
    export -f cli
    version=$(cli --version) || { echo "FAIL: zb-firmcast-cli --version: $version" >&2; exit 1; }
    log "zb-firmcast-cli --version:"; echo "$version" | sed "s/^/  | /"
    log "zb-firmcast-cli check 127.0.0.1 against router-sim (network namespace with only lo)"
    unshare --net -- bash -euo pipefail -c "
      ip link set lo up
      chroot \"\$root\" /tmp/router-sim --no-tftp >\"\$root/tmp/sim.out\" 2>&1 &
      sim=\$!
      trap \"kill \$sim 2>/dev/null || true\" EXIT
      for _ in \$(seq 1 50); do grep -q READY \"\$root/tmp/sim.out\" && break; sleep 0.1; done
      grep -q READY \"\$root/tmp/sim.out\" || { echo FAIL: router-sim did not start >&2; cat \"\$root/tmp/sim.out\" >&2; exit 1; }
      cli check 127.0.0.1
    " >"$root/tmp/check.log" 2>&1 || { echo "FAIL: zb-firmcast-cli check" >&2; cat "$root/tmp/check.log" >&2; exit 1; }
    sed "s/^/  | /" "$root/tmp/check.log"

    # 5. Its completion in an interactive bash of the user (bash-completion
    # from the ~/.bashrc that useradd copied from /etc/skel). bash-completion
    # loads the completion of a command from /usr/share/bash-completion/completions
    # when the command is first completed, so `complete -p` finds it once
    # that loader has run.
    ibash() { chroot --userspec=zbuser:zbuser "$root" env -i HOME=/home/zbuser PATH=/usr/bin:/bin LANG=C.UTF-8 TERM=dumb \
                sh -c "cd /home/zbuser && exec \"\$@\"" ibash "$@"; }
    completion=$(ibash bash -ic "_completion_loader zb-firmcast-cli; complete -p zb-firmcast-cli" 2>/dev/null) || true
    [ "$completion" = "complete -F _zb_firmcast_cli zb-firmcast-cli" ] ||
      { echo "FAIL: bash -ic: complete -p zb-firmcast-cli gives: $completion" >&2; exit 1; }
    log "bash -ic (after the loader of bash-completion): $completion"
    # A TAB typed in a pseudo-terminal: "--vers" becomes "--version", which runs.
    version=$(chroot "$root" dpkg-query -W -f="\${Version}" zb-firmcast-cli)
    printf "zb-firmcast-cli --vers\t\nexit\n" | ibash timeout 30 script -qec "bash -i" /dev/null >"$root/tmp/tab.log" 2>&1 || true
    tr -d "\r" <"$root/tmp/tab.log" | grep -q "zb-firmcast-cli --version \?\$" &&
      tr -d "\r" <"$root/tmp/tab.log" | grep -qF "$version" ||
      { echo "FAIL: TAB did not complete --vers to --version in an interactive bash" >&2; cat -A "$root/tmp/tab.log" >&2; exit 1; }
    log "TAB in an interactive bash: \"zb-firmcast-cli --vers\" became \"zb-firmcast-cli --version\" and ran"
  fi

  # 6. The Ansible collection where ansible-core looks by default: the
  # documentation of the module through ansible-doc, as the user.
  if [ -n "$ansible_deb" ]; then
    chroot "$root" dpkg-query -W -f="installed: \${Package} \${Version} \${Status}\n" zb-firmcast-ansible
    doc=$(chroot --userspec=zbuser:zbuser "$root" env -i HOME=/home/zbuser PATH=/usr/bin:/bin LANG=C.UTF-8 \
            sh -c "cd /home/zbuser && ansible-doc zbfirmcast.router.zb_firmcast" 2>&1) ||
      { echo "FAIL: ansible-doc zbfirmcast.router.zb_firmcast: $doc" >&2; exit 1; }
    grep -q "zb_firmcast" <<<"$doc" && grep -q "/usr/share/ansible/collections/ansible_collections/zbfirmcast/router" <<<"$doc" ||
      { echo "FAIL: ansible-doc does not show the module from /usr/share/ansible/collections: $doc" >&2; exit 1; }
    log "ansible-doc zbfirmcast.router.zb_firmcast:"; head -n 3 <<<"$doc" | sed "s/^/  | /"
  fi
'
log "PASS:$debnames install and start on a clean Debian 12 ($suite)"
