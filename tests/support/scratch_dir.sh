# Scratch directory of a shell test or benchmark. Source it, then call
#   scratch_dir <name>
# which makes a fresh directory $work under /tmp and, when the script exits,
# stops the background processes whose ids it added to $pids and removes it.
scratch_dir() {
  work=$(mktemp -d "/tmp/$1-XXXXXX")
  pids=
  trap scratch_dir_cleanup EXIT
}
scratch_dir_cleanup() {
  for p in $pids; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
