#!/usr/bin/env bash
# Starts the program where no X display can be had: with DISPLAY unset, and with DISPLAY naming a display
# that does not exist. Each time it must print one line that says what to do and exit 1, without touching
# the user's files.
set -uo pipefail
app=$1

home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT

# A display number with no server behind it: neither its socket nor its lock file exists.
n=4711
while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done

failures=0
check() {
  local label=$1
  shift
  local out="$home/out" err="$home/err" status=0
  env "$@" HOME="$home" XDG_CONFIG_HOME="$home/config" timeout 30 "$app" >"$out" 2>"$err" || status=$?
  local lines
  lines=$(wc -l <"$err")
  if [ "$status" -ne 1 ]; then
    echo "$label: exit status $status, expected 1"; failures=$((failures + 1))
  elif [ "$lines" -ne 1 ] || [ -s "$out" ]; then
    echo "$label: expected one line on stderr and nothing on stdout, got:"; cat "$out" "$err"; failures=$((failures + 1))
  elif ! grep -q 'DISPLAY' "$err" || ! grep -q 'Xvfb' "$err"; then
    echo "$label: the message names neither DISPLAY nor Xvfb:"; cat "$err"; failures=$((failures + 1))
  else
    echo "$label: ok: $(cat "$err")"
  fi
}

check "DISPLAY unset" -u DISPLAY
check "DISPLAY=:$n (no such display)" DISPLAY=":$n"

if [ -n "$(find "$home" -mindepth 1 -not -name out -not -name err -print -quit)" ]; then
  echo "the program wrote files although it could not start:"; find "$home"; failures=$((failures + 1))
fi
[ "$failures" -eq 0 ]
