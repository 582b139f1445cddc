#!/usr/bin/env bash
# The parametric binaural decoder's benchmark table: builds and runs bench_parametric_binaural (interaural level
# and time differences against the head's own responses, two sources at once, diffuse field, steadiness, cost and
# latency, each with its goal), then times a binaural export with each rendering when `velorane export` offers
# --binaural.
#
#   bench/parametric-binaural.sh [BUILD_DIR] [--sofa FILE] [--quick]
#
# BUILD_DIR: the build folder (default build/ in the tree), already configured. --sofa FILE measures that set
# instead of the built-in head (the export is then made with --hrtf FILE). --quick: shorter signals and a
# 1-minute export instead of 10 (MINUTES=N sets it). Export goal: >= 150x real time.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/bench/common.sh"

build_arg="" sofa="" quick=""
while [ $# -gt 0 ]; do
  case "$1" in
    --sofa) sofa=$(cd "$(dirname "$2")" && pwd)/$(basename "$2"); shift 2 ;;
    --quick) quick=--quick; shift ;;
    -*) echo "usage: $0 [BUILD_DIR] [--sofa FILE] [--quick]" >&2; exit 2 ;;
    *) build_arg=$1; shift ;;
  esac
done
build=$(bench_build_dir "$build_arg")
bench="$build/bench/bench_parametric_binaural"
velorane="$build/bin/velorane"
minutes=${MINUTES:-$([ -n "$quick" ] && echo 1 || echo 10)}

# -j 2: the machine is shared; both targets are quick when up to date.
cmake --build "$build" -j 2 --target bench_parametric_binaural velorane >/dev/null
require_built "$bench" bench_parametric_binaural

sofa_args=()
[ -n "$sofa" ] && sofa_args=(--sofa "$sofa")
"$bench" "${sofa_args[@]}" $quick

echo
echo "6. Export: a $minutes-minute 48 kHz 24-bit FuMa recording, velorane export --mode binaural --jobs 1"
if ! "$velorane" export --help 2>&1 | grep -q -- '--binaural'; then
  echo "   velorane export has no --binaural option in this build: not measured"
  exit 0
fi
command -v python3 >/dev/null || { echo "   needs python3 to make the recording: not measured"; exit 0; }
work=$(mktemp -d "${TMPDIR:-/tmp}/velorane-parametric.XXXXXX")
trap 'rm -rf "$work"' EXIT
meta='"bext": {"history": "A=PCM,F=48000,W=24,M=multi,T=Q8-XT;Rec Mode=FuMa;        Mic Position=Upright;", "originator": "TREVANT Q8-XT", "description": "zTRK1=W\r\nzTRK2=X\r\nzTRK3=Y\r\nzTRK4=Z\r\nzNOTE=bench"}'
python3 "$root/tests/fixtures/make_render_wav.py" "$work/take.wav" "{\"frames\": $((minutes * 60 * 48000)), $meta}"
cat "$work/take.wav" >/dev/null # the page cache is warm for both renderings alike

hrtf_args=()
[ -n "$sofa" ] && hrtf_args=(--hrtf "$sofa")
echo "   goal: >= 150x real time (by wall time; the CPU time shows what a busy machine hides)"
TIMEFORMAT='%R %U %S'
for rendering in standard parametric; do
  best="" cpu=""
  for _ in 1 2 3; do
    read -r wall user sys < <({ time "$velorane" export --quiet --jobs 1 --mode binaural --binaural "$rendering" \
      "${hrtf_args[@]}" -o "$work/out.wav" "$work/take.wav" >/dev/null; } 2>&1)
    rm -f "$work/out.wav"
    if [ -z "$best" ] || awk "BEGIN{exit !($wall < $best)}"; then best=$wall; cpu=$(awk "BEGIN{print $user + $sys}"); fi
  done
  awk -v name="$rendering" -v wall="$best" -v cpu="$cpu" -v audio="$((minutes * 60))" 'BEGIN {
    x = audio / wall
    printf "   %-24s wall %7.2f s %7.1f x real time   cpu %7.2f s %7.1f x  %s\n", name " (best of 3)", wall, x, cpu,
      audio / cpu, name == "parametric" ? (x >= 150 ? "PASS" : (audio / cpu >= 150 ? "FAIL (by CPU time: PASS)" : "FAIL")) : ""
  }'
done
