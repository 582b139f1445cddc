#!/usr/bin/env bash
# Times `velorane map` on a generated 10-minute 48 kHz 24-bit FuMa recording on one core, and a batch of such
# files with --jobs 1 and --jobs N (N = the processor count) to show how it scales; and the live analysis' share of
# a core (bench_energy_map).
#
#   bench/energy-map.sh [BUILD_DIR]      (MINUTES=10 sets the recordings' length, FILES=4 the batch's size)
#
# Targets: one 10-minute file in at most 3 s on one core; the live analysis at most 2 % of a core at 48 kHz.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
velorane="$build/bin/velorane"
minutes=${MINUTES:-10}
files=${FILES:-4}
gen="$root/tests/fixtures/make_render_wav.py"
work=$(mktemp -d "${TMPDIR:-/tmp}/velorane-map-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
[ -x "$velorane" ] || { echo "build $velorane first" >&2; exit 2; }

meta='"bext": {"history": "A=PCM,F=48000,W=24,M=multi,T=Q8-XT;Rec Mode=FuMa;        Mic Position=Upright;", "originator": "TREVANT Q8-XT"}'
echo "generating $files $minutes-minute 48 kHz 24-bit FuMa recordings..."
python3 "$gen" "$work/take1.wav" "{\"frames\": $(( minutes * 60 * 48000 )), $meta}"
for i in $(seq 2 "$files"); do cp "$work/take1.wav" "$work/take$i.wav"; done
cat "$work"/take*.wav > /dev/null # into the page cache, as for every run below

# "wall W s, CPU C s" of one command: the CPU time (user + system) is the figure on a machine that is busy with
# other work; the wall time is it on an idle one.
seconds() {
  local TIMEFORMAT='wall %R s, CPU %U+%S s'
  { time "$@" > /dev/null 2>&1; } 2>&1
}

one=$(seconds taskset -c 0 "$velorane" map --quiet --force "$work/take1.wav")
echo "velorane map, one $minutes-minute file, one core: $one (target <= 3 s)"
one_csv=$(seconds taskset -c 0 "$velorane" map --quiet --force --format csv "$work/take1.wav")
echo "velorane map --format csv, the same file: $one_csv"
timeline=$(seconds taskset -c 0 "$velorane" map --quiet --force --timeline "$work/take1.wav")
echo "velorane map --timeline, the same file: $timeline"
cores=$(nproc)
serial=$(seconds "$velorane" map --quiet --force --jobs 1 "$work"/take*.wav)
parallel=$(seconds "$velorane" map --quiet --force --jobs "$cores" "$work"/take*.wav)
echo "batch of $files files: --jobs 1: $serial; --jobs $cores: $parallel"

if [ -x "$build/bench/bench_energy_map" ]; then
  "$build/bench/bench_energy_map" --benchmark_filter=liveAnalysis
fi
