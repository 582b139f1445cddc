#!/usr/bin/env bash
# Installs the build into a staging folder (DESTDIR) under a prefix of its own, as `make install` and package
# builds do, and checks the result the way a user's system meets it: the exact file list; both programs
# answering from bin/ when started by name through PATH; the desktop entry valid and pointing at a program
# and an icon that exist; icon images of their folders' sizes; and, with a display, the installed player
# reading its translation when started in a Japanese locale (and not otherwise).
set -uo pipefail
build=$(realpath "$1")
version=$2
here=$(cd "$(dirname "$0")" && pwd)

work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

failures=0
fail() { echo "FAIL $*"; failures=$((failures + 1)); }

stage=$work/stage
prefix=/opt/trevant
DESTDIR=$stage cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 \
  || { cat "$work/install.log"; echo "FAIL cmake --install"; exit 1; }
root=$stage$prefix

# 1. Exactly these files and links, nothing outside the prefix.
expected="bin/trevant-velorane -> ../lib/trevant-velorane/trevant-velorane
bin/velorane
lib/trevant-velorane/Localize/strings.trans
lib/trevant-velorane/trevant-velorane
share/applications/trevant-velorane.desktop
share/icons/hicolor/256x256/apps/trevant-velorane.png
share/icons/hicolor/48x48/apps/trevant-velorane.png"
actual=$(cd "$root" && find . \( -type f -o -type l \) -printf '%P%l\n' | sed 's/\(trevant-velorane\)\(\.\.\/\)/\1 -> \2/' | LC_ALL=C sort)
[ "$actual" = "$(LC_ALL=C sort <<<"$expected")" ] || { fail "installed files:"; diff <(LC_ALL=C sort <<<"$expected") <(echo "$actual"); }
outside=$(cd "$stage" && find . -mindepth 1 \( -type f -o -type l \) -not -path ".$prefix/*" -printf '%P\n')
[ -z "$outside" ] || fail "files outside the prefix: $outside"
for program in bin/velorane lib/trevant-velorane/trevant-velorane; do
  [ -x "$root/$program" ] || fail "$program is not executable"
done
[ "$(readlink -f "$root/bin/trevant-velorane")" = "$root/lib/trevant-velorane/trevant-velorane" ] \
  || fail "bin/trevant-velorane does not lead to the installed program"

# 2. Both programs by name through PATH, from an unrelated folder, without a display.
run() { (cd / && env -u DISPLAY PATH="$root/bin:/usr/bin:/bin" HOME="$work/home" "$@"); }
mkdir -p "$work/home"
out=$(run velorane --help 2>&1) || fail "installed velorane --help exits $?"
grep -q '^usage: velorane' <<<"$out" || fail "installed velorane --help printed: $out"
out=$(run trevant-velorane --version 2>&1) || fail "installed trevant-velorane --version exits $?"
[ "$out" = "trevant-velorane $version" ] || fail "installed trevant-velorane --version printed: $out"

# 3. The desktop entry: valid, and its program and icon are the installed ones.
desktop=$root/share/applications/trevant-velorane.desktop
if command -v desktop-file-validate >/dev/null; then
  report=$(desktop-file-validate "$desktop" 2>&1) || fail "desktop-file-validate: $report"
  [ -z "$report" ] || fail "desktop-file-validate warns: $report"
else
  fail "desktop-file-validate is not installed (scripts/install-deps installs it)"
fi
key() { sed -n "s/^$1=//p" "$desktop"; }
exec_line=$(key Exec)
[ "$exec_line" = "trevant-velorane %F" ] || fail "Exec=$exec_line: the program must take the files as a list"
[ -x "$root/bin/${exec_line%% *}" ] || fail "Exec names ${exec_line%% *}, which is not in bin/"
for required in "Categories:Audio" "Categories:AudioVideo" "Categories:Player" \
    "MimeType:audio/x-wav" "MimeType:audio/vnd.wave" "Type:Application" "Terminal:false"; do
  grep -qx "${required%%:*}=\(.*;\)\?${required#*:};\?\(.*\)\?" "$desktop" || fail "the desktop entry lacks ${required/:/ }"
done
[ -n "$(key Name)" ] && [ -n "$(key Comment)" ] || fail "the desktop entry lacks Name or Comment"
icon=$(key Icon)

# 4. The icon, in both sizes, as PNG images of the size their folder names (read from the PNG header).
for size in 48 256; do
  png=$root/share/icons/hicolor/${size}x${size}/apps/$icon.png
  dims=$(python3 - "$png" <<'PY'
import struct, sys
data = open(sys.argv[1], "rb").read(24)
assert data[:8] == b"\x89PNG\r\n\x1a\n" and data[12:16] == b"IHDR", "not a PNG file"
print("%dx%d" % struct.unpack(">II", data[16:24]))
PY
  ) || fail "$png is not a readable PNG image"
  [ "$dims" = "${size}x${size}" ] || fail "$png is $dims"
done

# 5. The installed player finds its translation. The window's first page shows no translated text, so the
# read itself is watched (inotify on the installed Localize folder). Started by name through the link in bin/,
# from an unrelated folder: the lookup must not depend on either.
if [ -z "${DISPLAY:-}" ]; then
  echo "no DISPLAY: translation check skipped"
else
  startPlayer() { # locale, label; waits for the window (or the read) and quits the player again
    local locale=$1 label=$2 home="$work/home-$2" reads="$work/reads-$2"
    mkdir -p "$home"
    "$here/watch_reads.py" "$root/lib/trevant-velorane/Localize" >"$reads" &
    local watcher=$!
    pids+=("$watcher")
    for _ in $(seq 100); do grep -q '^watching$' "$reads" && break; sleep 0.1; done
    grep -q '^watching$' "$reads" || { fail "$label: the inotify watch did not start"; return; }
    (cd / && exec env -u LC_ALL -u LC_MESSAGES LANG="$locale" HOME="$home" PATH="$root/bin:/usr/bin:/bin" \
      trevant-velorane) &
    local player=$!
    pids+=("$player")
    local win=
    for _ in $(seq 300); do
      win=$(xdotool search --pid "$player" --name '^Trevant Velorane$' 2>/dev/null | head -n1 || true)
      [ -n "$win" ] && break
      kill -0 "$player" 2>/dev/null || break
      sleep 0.1
    done
    [ -n "$win" ] || fail "$label: the installed player showed no window"
    kill -TERM "$player" 2>/dev/null
    local status=0
    wait "$player" || status=$?
    [ "$status" -eq 0 ] || fail "$label: the installed player exited with $status"
    kill "$watcher" 2>/dev/null
    wait "$watcher" 2>/dev/null
    grep -v '^watching$' "$reads" | sort -u >"$reads.names"
  }
  startPlayer ja_JP.UTF-8 japanese
  [ "$(cat "$work/reads-japanese.names")" = "strings.trans" ] \
    || fail "in a Japanese locale the installed player did not read Localize/strings.trans"
  startPlayer C english
  [ ! -s "$work/reads-english.names" ] || fail "in the C locale the player read: $(cat "$work/reads-english.names")"
fi

[ "$failures" -eq 0 ] && echo "installed into DESTDIR=$stage, prefix $prefix: all checks passed"
[ "$failures" -eq 0 ]
