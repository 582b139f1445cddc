#!/usr/bin/env bash
# velorane's bash completion as the shell uses it: a bash subprocess loads bash-completion and the generated file,
# asks `complete -p velorane` for the completion function and calls it as readline would, on a table of command
# lines (commands, options, option values, file names filtered by kind; folders are offered to descend into,
# readline adds their slash). Then, independently of the table the
# completion was made from, every option that a command's --help documents must be offered for "velorane CMD -",
# and nothing else.
set -uo pipefail
velorane=$(realpath "$1")
completion=$(realpath "$2")
bash_completion=/usr/share/bash-completion/bash_completion
[ -r "$bash_completion" ] || { echo "FAIL bash-completion is not installed"; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
mkdir sub heads
touch a.wav B.WAV head.sofa notes.txt heads/x.sofa sub/c.wav
failures=0

# Prints the candidates, sorted, one per line, for the words given (the last is the word being completed;
# "=" is a word of its own, as readline splits it).
candidates() {
  bash --norc --noprofile -c '
    source "$1" && source "$2" || exit 3
    shift 2
    registered=$(complete -p velorane) || exit 4
    [[ $registered =~ -F\ ([^ ]+) ]] || exit 5
    COMP_WORDBREAKS=$'"'"' \t\n"\x27><=;|&(:'"'"' # as readline sets it in an interactive shell
    COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); COMP_LINE="$*"; COMP_LINE=${COMP_LINE// = /=}; COMP_POINT=${#COMP_LINE}
    COMPREPLY=()
    "${BASH_REMATCH[1]}" velorane "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    printf "%s\n" "${COMPREPLY[@]}"' completion "$bash_completion" "$completion" "$@" | LC_ALL=C sort
}

# Each case: the command line (words separated by "|", the last being completed) and the exact candidates.
cases=(
  "velorane||convert export info map play --help --version"
  "velorane|ex|export"
  "velorane|export|--mo|--mode"
  "velorane|export|--mode||binaural customlr stereo surround"
  "velorane|export|--mode|=|b|binaural"
  "velorane|play|--mode|s|stereo surround"
  "velorane|convert|--to||ambix fuma"
  "velorane|convert|--mic-position|end|endfire endfire-invert"
  "velorane|export|--binaural||parametric standard"
  "velorane|play|--binaural||parametric standard"
  "velorane|export|--correction||off on"
  "velorane|convert|--report||json"
  "velorane|export|--mode|stereo||B.WAV a.wav heads sub"
  "velorane|convert|--to|ambix|sub/|sub/c.wav"
  "velorane|export|--hrtf||head.sofa heads sub"
  "velorane|play|--hrtf|heads/|heads/x.sofa"
  "velorane|export|--out-dir||heads sub"
  "velorane|export|--files-from|n|notes.txt"
  "velorane|info|--json||B.WAV a.wav heads sub"
  "velorane|export|--|-|"
  "velorane|nonsense||"
)
for case in "${cases[@]}"; do
  IFS='|' read -r -a parts <<<"$case"
  words=("${parts[@]:0:${#parts[@]}-1}")
  [ "${case: -1}" = "|" ] && words=("${parts[@]}") # an empty word being completed
  expected=${case##*|}
  [ "${case: -1}" = "|" ] && expected=""
  actual=$(candidates "${words[@]}" | tr '\n' ' ' | sed 's/ $//')
  want=$(tr ' ' '\n' <<<"$expected" | LC_ALL=C sort | tr '\n' ' ' | sed 's/^ //; s/ $//')
  [ "$actual" = "$want" ] || { echo "FAIL '${words[*]}': offered [$actual], expected [$want]"; failures=$((failures + 1)); }
done

# Every option a command's help documents, and no other, is offered for "velorane COMMAND -".
commands=$("$velorane" --help | sed -n '/^Commands:/,/^$/s/^  \([a-z][a-z-]*\) .*/\1/p')
[ "$(wc -w <<<"$commands")" -ge 4 ] || { echo "FAIL velorane --help lists the commands [$commands]"; failures=$((failures + 1)); }
for command in $commands; do
  # The option column of the help: lines starting with an option, up to the gap before the description.
  documented=$("$velorane" "$command" --help | sed -nE 's/^ +(-.*)$/\1/p' | sed -E 's/  .*//' \
    | grep -oE -- '(^|[ ,])--?[a-zA-Z][a-z-]*' | grep -oE -- '-.*' | LC_ALL=C sort -u | tr '\n' ' ')
  offered=$(candidates velorane "$command" - | tr '\n' ' ')
  [ "$documented" = "$offered" ] || { echo "FAIL $command: --help documents [$documented], completion offers [$offered]"; failures=$((failures + 1)); }
done

[ "$failures" -eq 0 ] && echo "bash completion: ${#cases[@]} command lines and the options of $(wc -w <<<"$commands") commands, all as expected"
[ "$failures" -eq 0 ]
