#!/usr/bin/env bash
# An archive run as docs/archive.md shows it: GNU parallel, two job slots, hands each job three paths of a list on
# its standard input (--pipe -N3, read by velorane's --files-from -), and the jobs' JSON report lines (--report
# json) are gathered on parallel's standard output. The list holds names that a report must escape (a space, a
# quote, a control character, non-ASCII) and one file that is no recording. Checked with outside tools: every
# report line through python3's json module (strict), every output through sox's soxi. The same list given as a
# file to one velorane (--files-from FILE) writes the same files, byte for byte.
set -uo pipefail
velorane=$(realpath "$1")
source_dir=$(realpath "$2")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
failures=0
fail() { echo "FAIL $*"; failures=$((failures + 1)); }

mkdir in
history='A=PCM,F=48000,W=24,M=multi,T=Q8-XT;Rec Mode=FuMa;        Mic Position=Upright;'
names=("plain.wav" "with space.wav" $'bell\a"quoted".wav' "ü-ß-録音.wav" "e.wav" "f.wav" "g.wav")
: >list
for i in "${!names[@]}"; do
  # Different lengths (whole 64-frame chunks, which an export keeps exactly) tell the outputs apart.
  frames=$((4800 + 64 * i))
  python3 "$source_dir/tests/fixtures/make_render_wav.py" "in/${names[$i]}" \
    "{\"frames\": $frames, \"seed\": $((i + 1)), \"bext\": {\"history\": \"$history\", \"originator\": \"TREVANT Q8-XT\"}}" \
    || { echo "FAIL the fixture writer failed"; exit 1; }
  printf 'in/%s\n' "${names[$i]}" >>list
  if [ "$i" -eq 3 ]; then
    printf 'not a recording' >in/broken.wav
    printf 'in/broken.wav\n' >>list
  fi
done

parallel --will-cite -j2 --pipe -N3 -q "$velorane" export --mode stereo --out-dir out --files-from - --report json \
  <list >report.jsonl 2>errors.log
status=$?
# parallel's status is the number of jobs that failed: only the one with the broken file.
[ "$status" -eq 1 ] || fail "parallel exited with $status, not 1; stderr: $(cat errors.log)"
grep -q 'in/broken.wav' errors.log || fail "standard error does not name the broken file: $(cat errors.log)"

python3 - list report.jsonl "$work/out" <<'PY' || failures=$((failures + 1))
import json, os, subprocess, sys

listed = [line[:-1] for line in open(sys.argv[1], encoding="utf-8", newline="\n")]
lines = open(sys.argv[2], "rb").read().split(b"\n")
assert lines[-1] == b"", "the report does not end with a line end"
reports = [json.loads(line.decode("utf-8")) for line in lines[:-1]]  # strict: no control characters, no \a

problems = []
if sorted(r["source"] for r in reports) != sorted(listed):
    problems.append("report sources %r differ from the list %r" % ([r["source"] for r in reports], listed))
for r in reports:
    if list(r) != ["source", "output", "status", "error", "seconds"]:
        problems.append("keys %r" % list(r))
        continue
    if not isinstance(r["seconds"], (int, float)) or not 0 <= r["seconds"] < 60:
        problems.append("%s: seconds %r" % (r["source"], r["seconds"]))
    name = os.path.splitext(os.path.basename(r["source"]))[0]
    expected = os.path.join(sys.argv[3], name + "_Stereo.wav")
    if r["output"] != expected:
        problems.append("%s: output %r, not %r" % (r["source"], r["output"], expected))
    if r["source"] == "in/broken.wav":
        if r["status"] != "failed" or not r["error"] or os.path.exists(r["output"]):
            problems.append("broken file: %r" % r)
        continue
    if r["status"] != "written" or r["error"] is not None:
        problems.append("%s: %r" % (r["source"], r))
        continue
    frames = 4800 + 64 * [n for n in listed if n != "in/broken.wav"].index(r["source"])
    soxi = lambda flag: subprocess.run(["soxi", flag, r["output"]], capture_output=True, text=True).stdout.strip()
    facts = (soxi("-c"), soxi("-r"), soxi("-s"))
    if facts != ("2", "48000", str(frames)):
        problems.append("%s: soxi says channels, rate, frames = %r, not 2, 48000, %d" % (r["output"], facts, frames))
written = sorted(os.listdir(sys.argv[3])) if os.path.isdir(sys.argv[3]) else []
if len(written) != len(listed) - 1:
    problems.append("out/ holds %r" % written)
for p in problems:
    print("FAIL", p)
sys.exit(1 if problems else 0)
PY

# One velorane over the same list as a file: the same outputs, byte for byte.
"$velorane" export --mode stereo --out-dir out2 --files-from list --report json -q >report2.jsonl 2>/dev/null
status=$?
[ "$status" -eq 1 ] || fail "--files-from list exited with $status, not 1"
[ "$(wc -l <report2.jsonl)" -eq "$(wc -l <list)" ] || fail "--files-from list reported $(wc -l <report2.jsonl) lines"
for f in out/*; do
  cmp -s "$f" "out2/${f#out/}" || fail "${f#out/} differs between the parallel run and the single run"
done

[ "$failures" -eq 0 ] && echo "GNU parallel archive run: $(wc -l <report.jsonl) report lines, all checks passed"
[ "$failures" -eq 0 ]
