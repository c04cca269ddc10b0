#!/usr/bin/env bash
# bash_completion_test.sh COMPLETION TESSAMIR SIM DEMO_DESCRIPTION HOSTILE_DESCRIPTION: drives
# the bash completion function as bash does (COMP_WORDS, COMP_CWORD, then COMPREPLY) on a demo
# world of its own, and on a world of hostile names whose replies must run nothing.
set -uo pipefail
completion=$1 tessamir=$2 sim=$3 demo=$4 hostile_description=$5
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
world=$scratch/world
"$sim" build "$demo" "$world" >/dev/null || { echo "FAIL: cannot build the demo world" >&2; exit 1; }
# The hostile world lies in a folder whose name is itself a command substitution.
hostile_parent='$(touch PWNED) root'
hostile=$scratch/$hostile_parent/world
"$sim" build "$hostile_description" "$hostile" >/dev/null || { echo "FAIL: cannot build the hostile world" >&2; exit 1; }
# A command the completion ran would leave PWNED here.
mkdir "$scratch/cwd" && cd "$scratch/cwd" || exit 1
docs=$world/Users/demo/Documents
unset TESSAMIR_SYSTEM_ROOT
# shellcheck source=/dev/null
source "$completion"
failures=0

# completes EXPECTED WORD...: the completion of the last word of the command line.
completes() {
  local expected=$1; shift
  COMP_WORDS=("$tessamir" "$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  _tessamir 2>"$scratch/err"
  local got
  got=$(printf '%s\n' "${COMPREPLY[@]}")
  if [ "$got" != "$expected" ] || [ -s "$scratch/err" ]; then
    echo "FAIL: tessamir $*" >&2
    diff <(echo "$expected") <(echo "$got") >&2
    cat "$scratch/err" >&2
    failures=$((failures + 1))
  fi
}

lines() { printf '%s\n' "$@"; }

# Commands and options.
completes "$(lines list report explain prefer use default ignore unregister undo history policy settings help)" ""
completes "$(lines report)" rep
completes "$(lines --system-root --color --help --version)" --
completes "$(lines --json --generators --system-root --color --help)" list --
completes "$(lines auto always never)" --color ""
completes "$(lines always)" list --color al
completes "$(lines never)" --color = n
# The value of --color is not the command.
completes "$(lines --json)" --color always list --j
completes "$(lines check)" policy ch
completes "$(lines --dry-run)" policy apply --d
completes "$(lines --yes)" --system-root "$world" prefer --y
completes "$(lines --force-without-undo)" --system-root "$world" use --f
completes "$(lines prefer)" help pr
completes "$(lines use unregister undo)" help u
# After a lone "--" a word is the command's own, no option.
completes "" use -- --

# Bundle identifiers from the world's listing, each once (Inkwell is registered twice).
completes "$(lines app.inkwell.Inkwell.QuickLook)" --system-root "$world" use app
completes "$(lines com.quoteunquoteapps.highland2.qlplugin)" prefer --system-root "$world" com.quote
completes "$(lines io.pixelry.Pixelry.PreviewExtension)" --system-root = "$world" ignore io.
TESSAMIR_SYSTEM_ROOT=$world completes "$(lines dev.fountainkit.FountainKit.Preview)" default dev.
# A root whose listing cannot be read offers nothing, and says nothing.
completes "" --system-root "$scratch/nowhere" use ""

# Files for the arguments that are files, folders for the system root.
completes "$(lines "$docs/notes.md")" report "$docs/notes"
completes "$(lines "$docs/notes.md")" explain --no-probe "$docs/notes"
completes "$(lines "$docs/notes.md")" --system-root "$world" prefer com.tarnwell.Peek.Preview "$docs/notes"
completes "$(lines "$world/Users")" --system-root "$world/Us"
HOME=$world/Users/demo completes "$(lines "~/Documents/notes.md")" report "~/Documents/no"
completes "" --system-root "$world" undo ""

# Stale registrations: outside /Applications, or in a DerivedData folder.
stale=$(_tessamir_listing stale "$tessamir" "$world")
grep -q '^/Users/demo/Library/Developer/Xcode/DerivedData/.*FountainKitPreview.appex$' <<<"$stale" ||
  { echo "FAIL: the DerivedData registration is not stale: $stale" >&2; failures=$((failures + 1)); }
grep -q '^/Users/demo/Applications/Inkwell.app/' <<<"$stale" ||
  { echo "FAIL: the registration outside /Applications is not stale: $stale" >&2; failures=$((failures + 1)); }
if grep -q '^/Applications/' <<<"$stale"; then
  echo "FAIL: a registration in /Applications counts as stale: $stale" >&2; failures=$((failures + 1))
fi

# Hostile names. An identifier a bundle identifier cannot be is left out; so are paths with
# invisible characters and paths that belong to macOS. What is offered is quoted.
hdocs=$hostile/Users/demo/Documents
odd='/Users/demo/\$\(touch\ PWNED\)\ Apps/Odd.app/Contents/PlugIns/Odd.appex'
q_hostile=$(printf %q "$hostile")
completes "$(lines evil.good)" --system-root "$hostile" use evil
completes "$(lines evil.good odd.x zero.x line.x com.apple.internal.filters com.apple.helper.preview)" \
  --system-root "$hostile" use ""
completes "$odd" --system-root "$hostile" unregister ""
completes "$(lines "$(printf %q "$hdocs/\$(touch PWNED).md")")" report "$hdocs/\$(to"
# A word typed quoted or escaped is read without its quotes.
completes "$(lines "$(printf %q "$hdocs/\$(touch PWNED).md")")" report "$(printf %q "$hdocs/\$(to")"
completes "$(lines evil.good)" --system-root "$q_hostile" use evil
completes "$(lines evil.good)" --system-root "'$hostile'" use evil
completes "$(lines evil.good)" "--system-root" = "'$hostile'" use evil
completes "$(lines app.inkwell.Inkwell.QuickLook)" --system-root "\"$world\"" use app
completes "$odd" --system-root "$q_hostile" unregister /U
# An assignment before the program, where the words keep it, names the root.
COMP_WORDS_PREFIX="TESSAMIR_SYSTEM_ROOT=$q_hostile"
completes_prefixed() {
  COMP_WORDS=("$COMP_WORDS_PREFIX" "$tessamir" "$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  _tessamir 2>"$scratch/err"
  printf '%s\n' "${COMPREPLY[@]}"
  cat "$scratch/err"
}
got=$(completes_prefixed use evil)
[ "$got" = evil.good ] || { echo "FAIL: the root of an assignment before the program: $got" >&2; failures=$((failures + 1)); }
# A root or a word holding $(...) as it is typed: no error, nothing run.
completes "" --system-root "$scratch/\$(touch PWNED)" use ""
completes "" --system-root "$scratch/\$(touch PWNED" use ""
completes "" report "\$(touch PWNED"
completes "" report "\"\$(touch PWNED)"

# Every reply, entered as the completion leaves it, is one word, and running it runs nothing.
# enters WORD...: each reply for the last word, read back by the shell as a command line is.
enters() {
  local reply
  COMP_WORDS=("$tessamir" "$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  _tessamir 2>/dev/null
  for reply in "${COMPREPLY[@]}"; do
    (eval "set -- $reply" && [ "$#" -eq 1 ]) 2>/dev/null ||
      { echo "FAIL: the reply $reply is not one word" >&2; failures=$((failures + 1)); }
  done
}
enters --system-root "$hostile" use ""
enters --system-root "$hostile" unregister ""
enters report "$hdocs/"
if [ -n "$(find "$scratch" -name PWNED)" ]; then
  echo "FAIL: a completion ran a command: $(find "$scratch" -name PWNED)" >&2; failures=$((failures + 1))
fi

[ "$failures" -eq 0 ] || exit 1
echo "bash completion: all cases pass"
