#!/usr/bin/env bash
# The program's own options, asked where no X display runs (a terminal, a package script): --help and
# --version answer on stdout and exit 0; any other option is refused with the usage text on stderr and exit 2;
# plain words are recordings left for the program, which then stops at the missing display (exit 1).
# Nothing may be written to the home folder.
set -uo pipefail
app=$(realpath "$1")
version=$2 # the project's version, as the build knows it

home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT

failures=0
fail() { echo "FAIL $*"; failures=$((failures + 1)); }

# label | arguments (one string, split on spaces) | exit status | stdout must match (grep -x) | stderr must match
cases=(
  "help|--help|0|Usage: trevant-velorane \[FILE\.\.\.\]|"
  "short help|-h|0|Usage: trevant-velorane \[FILE\.\.\.\]|"
  "version|--version|0|trevant-velorane ${version//./\\.}|"
  "version after a file|take1.wav --version|0|trevant-velorane ${version//./\\.}|"
  "unknown long option|--frobnicate|2||trevant-velorane: unknown option \"--frobnicate\""
  "unknown short option|-x|2||trevant-velorane: unknown option \"-x\""
  "option after a file|take1.wav --verbose take2.wav|2||trevant-velorane: unknown option \"--verbose\""
  "single dash is a file|-|1||.*DISPLAY.*"
  "after -- every word is a file|-- --help|1||.*DISPLAY.*"
  "plain file|take1.wav|1||.*DISPLAY.*"
)

for entry in "${cases[@]}"; do
  before=$failures
  IFS='|' read -r label args status stdoutLine stderrLine <<<"$entry"
  read -r -a argv <<<"$args"
  out="$home/out" err="$home/err" got=0
  (cd "$home" && env -u DISPLAY HOME="$home" XDG_CONFIG_HOME="$home/config" timeout 30 "$app" "${argv[@]}" >"$out" 2>"$err") || got=$?
  [ "$got" -eq "$status" ] || fail "$label: exit status $got, expected $status"
  if [ -n "$stdoutLine" ]; then
    grep -qx -- "$stdoutLine" "$out" || fail "$label: stdout lacks the line '$stdoutLine'"
    [ ! -s "$err" ] || fail "$label: unexpected stderr: $(cat "$err")"
  else
    [ ! -s "$out" ] || fail "$label: unexpected stdout: $(cat "$out")"
  fi
  [ -z "$stderrLine" ] || grep -qx -- "$stderrLine" "$err" || fail "$label: stderr lacks the line '$stderrLine'"
  # Help and refusals carry the whole usage text: every option the program knows, and how FILEs are given.
  if [ "$status" -ne 1 ] && [ "$label" != version ] && [ "$label" != "version after a file" ]; then
    for word in "--help" "--version" "[FILE...]"; do
      grep -qF -- "$word" "$out" "$err" || fail "$label: the usage text does not mention $word"
    done
  fi
  [ "$failures" -eq "$before" ] && echo "ok: $label"
  rm -f "$out" "$err"
done

if [ -n "$(find "$home" -mindepth 1 -print -quit)" ]; then
  fail "the program wrote files:"; find "$home"
fi
[ "$failures" -eq 0 ]
