#!/usr/bin/env bash
# Times `velorane export` / `velorane convert` against peer tools on one generated recording, and checks
# that rendering's peak memory does not grow with the file's length.
#
#   bench/export-vs-peers.sh [BUILD_DIR]       (default build; MINUTES=10 sets the recording's length)
#
# The recording: 48 kHz, 24-bit, four-channel FuMa with the recorder's metadata. Compared in one run:
#   velorane export --mode binaural   vs  ffmpeg applying the same binaural filters (afir, impulse
#                                         responses measured through velorane itself)
#   velorane export --mode binaural / stereo / surround, velorane convert --to ambix
#                                     vs  sox in.wav out.wav (a plain copy: the I/O floor)
#   velorane export --mode binaural --hrtf SOFA  vs  ffmpeg afir with that set's eight filters (measured through
#                                         velorane the same way)
# Targets: binaural >= 3x faster than ffmpeg and <= 2x the sox copy; with a SOFA set >= 3x faster than ffmpeg
# and <= 2.5x the sox copy; stereo, 5.1, conversion <= 1.3x. SOFA=FILE picks the set (default: the MIT KEMAR
# set that libmysofa installs).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
velorane="$build/bin/velorane"
minutes=${MINUTES:-10}
gen="$root/tests/fixtures/make_render_wav.py"
work=$(mktemp -d "${TMPDIR:-/tmp}/velorane-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
[ -x "$velorane" ] || { echo "build $velorane first" >&2; exit 2; }
for tool in ffmpeg sox python3; do command -v $tool >/dev/null || { echo "needs $tool" >&2; exit 2; }; done

meta='"bext": {"history": "A=PCM,F=48000,W=24,M=multi,T=Q8-XT;Rec Mode=FuMa;        Mic Position=Upright;", "originator": "TREVANT Q8-XT", "description": "zTRK1=W\r\nzTRK2=X\r\nzTRK3=Y\r\nzTRK4=Z\r\nzNOTE=bench"}'
make_take() { python3 "$gen" "$1" "{\"frames\": $(( $2 * 60 * 48000 )), $meta}"; }

echo "generating a $minutes-minute 48 kHz 24-bit FuMa recording..."
make_take "$work/take.wav" "$minutes"

# The binaural filters as impulse responses: a half-scale impulse on each of W, X, Y, Z decoded by velorane.
for c in 0 1 2 3; do
  python3 "$gen" "$work/imp$c.wav" "{\"frames\": 2048, \"signal\": \"impulse\", \"impulse_channel\": $c, $meta}"
  "$velorane" export --quiet --mode binaural -o "$work/ir$c.wav" "$work/imp$c.wav"
done
# Channels: L_W R_W L_X R_X L_Y R_Y L_Z R_Z
sox -M "$work/ir0.wav" "$work/ir1.wav" "$work/ir2.wav" "$work/ir3.wav" "$work/ir8.wav"
# The same for the measured set: eight filters of their own, no left-right symmetry.
sofa=${SOFA:-/usr/share/libmysofa/MIT_KEMAR_normal_pinna.sofa}
[ -f "$sofa" ] || { echo "needs $sofa (or SOFA=FILE)" >&2; exit 2; }
for c in 0 1 2 3; do
  "$velorane" export --quiet --mode binaural --hrtf "$sofa" -o "$work/hir$c.wav" "$work/imp$c.wav"
done
sox -M "$work/hir0.wav" "$work/hir1.wav" "$work/hir2.wav" "$work/hir3.wav" "$work/hir8.wav"

# Wall time and peak resident memory of one command (the page cache is warm for every tool alike).
measure() {
  python3 - "$@" <<'PY'
import os, sys, time
start = time.perf_counter()
pid = os.fork()
if pid == 0:
    os.execvp(sys.argv[1], sys.argv[1:])
_, status, usage = os.wait4(pid, 0)
elapsed = time.perf_counter() - start
if status != 0:
    sys.exit("failed: " + " ".join(sys.argv[1:]))
print(f"{elapsed:.3f} {usage.ru_utime + usage.ru_stime:.3f} {usage.ru_maxrss}")
PY
}

cat "$work/take.wav" > /dev/null
run() { # name command...: best wall time of three runs, and the CPU time (user + system) of that run
  local name=$1; shift
  local best="" cpu="" mem=""
  for _ in 1 2 3; do
    rm -f "$work"/out*
    read -r t c m < <(measure "$@")
    if [ -z "$best" ] || awk "BEGIN{exit !($t < $best)}"; then best=$t; cpu=$c; mem=$m; fi
  done
  printf '%-20s wall %7.3f s  cpu %7.3f s  %7d KB peak\n' "$name" "$best" "$cpu" "$mem"
  eval "t_$name=$best; c_$name=$cpu"
}

echo
echo "best of three runs, $minutes minutes of audio:"
run sox_copy          sox "$work/take.wav" "$work/out_copy.wav"
run velorane_binaural "$velorane" export --quiet --jobs 1 --mode binaural -o "$work/out_b.wav" "$work/take.wav"
# W, X, Y, Z each through its left- and right-ear filter (the IR file's eight channels), summed per ear.
afir_graph="[0:a]pan=8c|c0=c0|c1=c0|c2=c1|c3=c1|c4=c2|c5=c2|c6=c3|c7=c3[x];[x][1:a]afir=gtype=none[y];[y]pan=stereo|c0=c0+c2+c4+c6|c1=c1+c3+c5+c7"
run ffmpeg_binaural   ffmpeg -nostdin -v error -y -i "$work/take.wav" -i "$work/ir8.wav" -filter_complex "$afir_graph" \
  -c:a pcm_s24le "$work/out_ff.wav"
run velorane_sofa     "$velorane" export --quiet --jobs 1 --mode binaural --hrtf "$sofa" -o "$work/out_h.wav" "$work/take.wav"
run ffmpeg_sofa       ffmpeg -nostdin -v error -y -i "$work/take.wav" -i "$work/hir8.wav" -filter_complex "$afir_graph" \
  -c:a pcm_s24le "$work/out_ffh.wav"
run velorane_stereo   "$velorane" export --quiet --jobs 1 --mode stereo -o "$work/out_s.wav" "$work/take.wav"
run velorane_surround "$velorane" export --quiet --jobs 1 --mode surround -o "$work/out_51.wav" "$work/take.wav"
run velorane_ambix    "$velorane" convert --quiet --jobs 1 --to ambix -o "$work/out_x.wav" "$work/take.wav"

ratios() { # a b: wall and CPU ratio of a to b
  awk "BEGIN{printf \"wall %5.2f  cpu %5.2f\", $(eval echo \$t_$1) / $(eval echo \$t_$2), $(eval echo \$c_$1) / $(eval echo \$c_$2)}"
}
echo
echo "ratios (target in brackets):"
echo "  ffmpeg binaural / velorane binaural  $(ratios ffmpeg_binaural velorane_binaural)  [>= 3]"
echo "  velorane binaural / sox copy         $(ratios velorane_binaural sox_copy)  [<= 2]"
echo "  ffmpeg SOFA / velorane SOFA          $(ratios ffmpeg_sofa velorane_sofa)  [>= 3]"
echo "  velorane SOFA / sox copy             $(ratios velorane_sofa sox_copy)  [<= 2.5]"
echo "  velorane stereo / sox copy           $(ratios velorane_stereo sox_copy)  [<= 1.3]"
echo "  velorane 5.1 / sox copy              $(ratios velorane_surround sox_copy)  [<= 1.3]"
echo "  velorane convert / sox copy          $(ratios velorane_ambix sox_copy)  [<= 1.3]"

echo
echo "peak memory, binaural export, 3-minute vs 30-minute recording:"
rm -f "$work"/out* "$work/take.wav"
for m in 3 30; do
  make_take "$work/m$m.wav" "$m"
  read -r t c kb < <(measure "$velorane" export --quiet --jobs 1 --mode binaural -o "$work/out_m.wav" "$work/m$m.wav")
  printf '  %2d minutes: %8.3f s  %7d KB peak\n' "$m" "$t" "$kb"
  eval "kb_$m=$kb"
  rm -f "$work/m$m.wav" "$work/out_m.wav"
done
echo "  growth: $(( (kb_30 - kb_3) / 1024 )) MB  [a few MB at most]"
