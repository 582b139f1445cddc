#!/usr/bin/env bash
# Starts the program with an empty home folder, waits for its window, takes a screenshot, asks the window to
# close as its title bar's close button does and checks that the program exits 0 and has written its settings file, in the user's
# application-data folder (~/.config without XDG_CONFIG_HOME), with the documents folder that the user-dirs file
# names (not an environment variable of the same name) as the default library folder.
set -euo pipefail
app=$1
[ -n "${DISPLAY:-}" ] || { echo "no DISPLAY: skipped"; exit 0; }

home=$(mktemp -d)
trap 'rm -rf "$home"; [ -n "${pid:-}" ] && kill "$pid" 2>/dev/null || true' EXIT
artefacts=${VL_TEST_ARTEFACTS:-$(dirname "$app")}
mkdir -p "$artefacts"

mkdir -p "$home/.config" "$home/Papers"
echo 'XDG_DOCUMENTS_DIR="$HOME/Papers"' >"$home/.config/user-dirs.dirs"

env -u XDG_CONFIG_HOME HOME="$home" XDG_DOCUMENTS_DIR="$home/NotTheDocuments" "$app" &
pid=$!

win=
for _ in $(seq 100); do
  win=$(xdotool search --onlyvisible --name '^Trevant Velorane$' 2>/dev/null | head -n1 || true)
  [ -n "$win" ] && break
  sleep 0.1
done
[ -n "$win" ] || { echo "window did not appear"; exit 1; }
sleep 1
import -window root "$artefacts/app-smoke.png"

# The window has the system's title bar; its close button sends the window manager's close request.
"$(dirname "$0")/close_window.py" "$win"

status=
for _ in $(seq 100); do
  if ! kill -0 "$pid" 2>/dev/null; then
    wait "$pid" && status=0 || status=$?
    break
  fi
  sleep 0.1
done
[ -n "$status" ] || { echo "program did not quit after its close button was clicked"; exit 1; }
[ "$status" -eq 0 ] || { echo "program exited with $status"; exit 1; }
pid=

settings="$home/.config/Trevant Velorane/Trevant Velorane.settings"
[ -f "$settings" ] || { echo "settings file was not written"; find "$home"; exit 1; }
[ ! -e "$home/.Trevant Velorane" ] || { echo "settings folder made in the home folder"; exit 1; }
grep -q 'name="libraryPath" val="'"$home"'/Papers/Trevant Velorane/"' "$settings" || { echo "libraryPath default missing"; cat "$settings"; exit 1; }
grep -q 'name="language"' "$settings" || { echo "language missing"; exit 1; }
echo "app smoke: ok"
