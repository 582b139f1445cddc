#!/usr/bin/env bash
# Installs the build into a staging folder (DESTDIR) under a prefix of its own, as `make install` and package
# builds do, and checks the result the way a user's system meets it: the exact file list; both programs
# answering from bin/ when started by name through PATH; the desktop entry valid and pointing at a program
# and an icon that exist; icon images of their folders' sizes; the manual pages, the bash completion and the
# AppStream metainfo where man, bash-completion and appstreamcli find them; and, with a display, the installed player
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
share/bash-completion/completions/velorane
share/icons/hicolor/256x256/apps/trevant-velorane.png
share/icons/hicolor/48x48/apps/trevant-velorane.png
share/man/man1/trevant-velorane.1
share/man/man1/velorane.1
share/metainfo/example.trevant_audio.velorane.metainfo.xml"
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

# 5. The manual pages: found by man through the prefix's MANPATH, rendered without a warning, and each documents
# its program's options as the program's --help gives them today (velorane's page: every command's).
for page in velorane trevant-velorane; do
  file=$(MANPATH=$root/share/man man -w "$page" 2>&1) || { fail "man -w $page: $file"; continue; }
  [ "$file" = "$root/share/man/man1/$page.1" ] || fail "man $page finds $file"
  warnings=$(MANWIDTH=80 man --warnings -l "$file" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "man $page warns: $warnings"
  text=$(MANWIDTH=200 man -l "$file" 2>/dev/null | col -b)
  grep -q "^NAME" <<<"$text" && grep -q "^SYNOPSIS" <<<"$text" || fail "man $page lacks NAME or SYNOPSIS"
  helps=("$page --help")
  [ "$page" = velorane ] && for c in $(run velorane --help | sed -n '/^Commands:/,/^$/s/^  \([a-z][a-z-]*\) .*/\1/p'); do
    helps+=("velorane $c --help")
  done
  for help in "${helps[@]}"; do
    for option in $(run $help | sed -nE 's/^ +(-.*)$/\1/p' | sed -E 's/  .*//' | grep -oE -- '--[a-z][a-z-]*' | sort -u); do
      grep -qF -- "$option" <<<"$text" || fail "man $page does not document $option of '$help'"
    done
  done
done

# 6. The bash completion: bash-completion's own loader finds it through the prefix's data folder.
registered=$(XDG_DATA_DIRS=$root/share bash --norc --noprofile -c \
  'source /usr/share/bash-completion/bash_completion && __load_completion velorane && complete -p velorane' 2>&1)
[[ $registered == *" velorane" && $registered == complete\ * ]] || fail "bash-completion does not load the installed completion: $registered"

# 7. The AppStream metainfo: valid together with the installed desktop entry (validate-tree reads usr/ of a root),
# naming that entry, with this version, a content rating and the screenshot kept in docs/screenshots at its size.
mkdir -p "$work/tree" && ln -s "$root" "$work/tree/usr"
report=$(appstreamcli validate-tree --no-net "$work/tree" 2>&1) || fail "appstreamcli validate-tree: $report"
python3 - "$root" "$version" "$here/../../docs/screenshots/main-window.png" <<'PY' || fail "the metainfo's facts"
import os, struct, sys, xml.etree.ElementTree as ET
root, version, shot = sys.argv[1:]
c = ET.parse(os.path.join(root, "share/metainfo/example.trevant_audio.velorane.metainfo.xml")).getroot()
problems = []
desktop = c.findtext("launchable[@type='desktop-id']")
if not desktop or not os.path.isfile(os.path.join(root, "share/applications", desktop)):
    problems.append("launchable %r is not an installed desktop entry" % desktop)
if [r.get("version") for r in c.iter("release")][:1] != [version]:
    problems.append("release %r, not %s" % ([r.get("version") for r in c.iter("release")], version))
if c.find("content_rating") is None or not (c.findtext("summary") or "").strip():
    problems.append("no content rating or summary")
image = c.find("screenshots/screenshot[@type='default']/image")
size = struct.unpack(">II", open(shot, "rb").read(24)[16:24])
if image is None or (int(image.get("width")), int(image.get("height"))) != size:
    problems.append("screenshot %r does not match %s %r" % (image is not None and image.attrib, shot, size))
for p in problems:
    print("FAIL", p)
sys.exit(1 if problems else 0)
PY

# 8. The installed player finds its translation. The window's first page shows no translated text, so the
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
