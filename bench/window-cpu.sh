#!/usr/bin/env bash
# The program's CPU share and message-thread latency in its main window (build/bench/bench_window): a FuMa
# recording loaded and stopped, then playing with the sphere showing, then while HORIZONTAL is dragged.
#
#   bench/window-cpu.sh [BUILD_DIR] [RUNS]      (default build, 3 runs; SECONDS_QUIET=10, SECONDS_DRAG=5)
#
# Starts a private Xvfb display (Mesa draws the sphere in software there) and a private JACK server with the
# dummy driver, as scripts/run-tests does. Targets: <= 1 % of a core stopped, <= 10 % playing.
# Most of what remains when nothing moves is not ours: the framework's per-window vertical-blank timer (the
# "JUCE Timer" thread; 100 Hz on Xvfb, which reports no refresh rate) and the JACK client thread, which runs
# its process callback while the device is open, playing or not.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
runs=${2:-3}
bench="$build/bench/bench_window"
[ -x "$bench" ] || { echo "no $bench: build the bench_window target first"; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/velorane-window-cpu.XXXXXX")
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp -noreset 3>"$work/display" 2>/dev/null &
pids+=($!)
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n1 "$work/display")"
for atom in WM_PROTOCOLS WM_TAKE_FOCUS WM_DELETE_WINDOW _NET_WM_PING WM_CHANGE_STATE WM_STATE \
    _NET_WM_WINDOW_TYPE _NET_WM_STATE _NET_WM_STATE_HIDDEN _NET_WM_STATE_FULLSCREEN _NET_FRAME_EXTENTS \
    _NET_WORKAREA _MOTIF_WM_HINTS _NET_WM_ALLOWED_ACTIONS _NET_WM_WINDOW_TYPE_NORMAL _NET_WM_WINDOW_TYPE_COMBO; do
  xprop -root -f VL_WM_ATOM 32a -set VL_WM_ATOM "$atom"
done

export JACK_NO_AUDIO_RESERVATION=1
export JACK_DEFAULT_SERVER="velorane-bench-$$"
jackd --no-realtime -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 512 -P 6 -C 0 >"$work/jackd.log" 2>&1 &
pids+=($!)
jack_wait -w -t 10 >/dev/null || { cat "$work/jackd.log"; exit 1; }

for run in $(seq "$runs"); do
  echo "##### run $run of $runs"
  HOME="$work/home" "$bench"
done
