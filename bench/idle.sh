#!/usr/bin/env bash
# Idle cost of the program: the CPU time (user + system, all threads, from /proc) it uses over a quiet period
# while nothing plays, as a share of one core.
#
#   bench/idle.sh [BUILD_DIR]          (default build; SECONDS_IDLE=10 sets the measured period)
#   ENERGY_MAP=on bench/idle.sh        (the same with the toolbar's ENERGY toggle on in the settings)
#
# Starts the program on a private Xvfb display with an empty home folder, waits until its window shows and
# the start-up has settled (2 s), then reads /proc/PID/stat before and after the period; also lists the
# program's threads with their CPU time in that period. Target: <= 1 % of a core.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/bench/common.sh"
build=$(bench_build_dir "${1:-}")
app="$build/bin/trevant-velorane"
period=${SECONDS_IDLE:-10}
require_built "$app" trevant-velorane

start_bench_session idle

mkdir -p "$work/home"
if [ "${ENERGY_MAP:-off}" = on ]; then
  settings="$work/home/.config/Trevant Velorane"
  mkdir -p "$settings"
  printf '<?xml version="1.0" encoding="UTF-8"?>\n<PROPERTIES>\n  <VALUE name="energyMapShown" val="1"/>\n</PROPERTIES>\n' \
    >"$settings/Trevant Velorane.settings"
fi
HOME="$work/home" "$app" >/dev/null 2>&1 &
pid=$!
pids+=($pid)
xdotool search --sync --onlyvisible --name '^Trevant Velorane$' >/dev/null
sleep "${SETTLE:-2}"

ticks() { awk '{ print $14 + $15 }' "$1"; }
declare -A before
for t in /proc/$pid/task/*; do before[$t]=$(ticks "$t/stat"); done
total_before=$(ticks /proc/$pid/stat)
sleep "$period"
echo "threads before: ${!before[*]}" | sed "s|/proc/$pid/task/||g"
total_after=$(ticks /proc/$pid/stat)

hz=$(getconf CLK_TCK)
for t in /proc/$pid/task/*; do
  used=$(( $(ticks "$t/stat") - ${before[$t]:-0} ))
  echo "  thread $(cat "$t/comm"): $used ticks"
done
used=$((total_after - total_before))
awk -v used="$used" -v hz="$hz" -v s="$period" \
  'BEGIN { printf "idle: %d ticks of 1/%d s in %d s = %.2f %% of one core\n", used, hz, s, 100 * used / hz / s }'
