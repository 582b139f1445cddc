#!/usr/bin/env bash
# Start-up time of the program: from process start to the first painted main window, with an empty library.
#
#   bench/startup.sh [BUILD_DIR]          (default build; RUNS=15 sets the number of starts)
#
# Each run starts the program on a private Xvfb display with an empty home folder, and polls the screen until
# the nav bar's colour shows where the main window paints it (the window is mapped before it is painted).
# Reports the median and the range of the times to the mapped window and to the painted window.
# The program opens the JACK server named by JACK_DEFAULT_SERVER when one runs, else ALSA's default output.
# Target: median to the painted window <= 1 s.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/bench/common.sh"
build=$(bench_build_dir "${1:-}")
app="$build/bin/trevant-velorane"
runs=${RUNS:-15}
require_built "$app" trevant-velorane

start_bench_session startup

now_ms() { echo $(( $(date +%s%N) / 1000000 )); }

# The 1024 x 640 window is centred on the 1600 x 1000 screen; the nav bar's colour 313840 shows 16 pixels in
# from its left edge, 60 pixels below its top (below the menu bar).
probe_x=$(( (1600 - 1024) / 2 + 12 )) probe_y=$(( (1000 - 640) / 2 + 60 ))
painted() {
  import -window root -crop "1x1+$probe_x+$probe_y" -depth 8 txt:- 2>/dev/null | grep -qi '#313840'
}

mapped_times=() painted_times=()
for run in $(seq "$runs"); do
  home="$work/home$run"
  mkdir -p "$home"
  start=$(now_ms)
  HOME="$home" "$app" >/dev/null 2>&1 &
  pid=$!
  pids+=($pid)
  xdotool search --sync --onlyvisible --name '^Trevant Velorane$' >/dev/null
  mapped=$(now_ms)
  until painted; do
    kill -0 "$pid" 2>/dev/null || { echo "the program ended during start-up"; exit 1; }
  done
  done_at=$(now_ms)
  mapped_times+=($((mapped - start)))
  painted_times+=($((done_at - start)))
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  echo "run $run: mapped after $((mapped - start)) ms, painted after $((done_at - start)) ms"
done

report() {
  local label=$1; shift
  sorted=($(printf '%s\n' "$@" | sort -n))
  n=${#sorted[@]}
  echo "$label: median ${sorted[$((n / 2))]} ms (min ${sorted[0]}, max ${sorted[$((n - 1))]}, $n runs)"
}
report "window mapped" "${mapped_times[@]}"
report "window painted" "${painted_times[@]}"
