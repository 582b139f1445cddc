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
source "$root/bench/common.sh"
build=$(bench_build_dir "${1:-}")
runs=${2:-3}
bench="$build/bench/bench_window"
require_built "$bench" bench_window

start_bench_session window-cpu

start_private_jack "velorane-bench-$$" "$work/jackd.log" || { cat "$work/jackd.log"; exit 1; }

for run in $(seq "$runs"); do
  echo "##### run $run of $runs"
  HOME="$work/home" "$bench"
done
