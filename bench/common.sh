# Sourced by the window benchmarks once `root` (the source tree) is set: the build folder, a scratch folder
# and a private Xvfb display, all removed or stopped when the script exits.
source "$root/scripts/headless.sh"

# Prints the build folder $1 (default: build/ in the tree) as an absolute path.
bench_build_dir() { (cd "${1:-$root/build}" && pwd); }

# Ends the script with a hint when the binary $1, made by the target $2, has not been built.
require_built() { [ -x "$1" ] || { echo "no $1: build the $2 target first"; exit 1; }; }

# Sets `work` to a fresh scratch folder named after $1 and `pids` to the processes to kill on exit, then starts
# the private display (exported as DISPLAY).
start_bench_session() {
  work=$(mktemp -d "${TMPDIR:-/tmp}/velorane-$1.XXXXXX")
  pids=()
  trap stop_bench_session EXIT
  start_private_display
}

stop_bench_session() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
