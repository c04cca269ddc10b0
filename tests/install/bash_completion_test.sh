#!/usr/bin/env bash
# bash_completion_test.sh COMPLETION TESSAMIR SIM DEMO_DESCRIPTION: drives the bash completion
# function as bash does (COMP_WORDS, COMP_CWORD, then COMPREPLY) on a demo world of its own.
set -uo pipefail
completion=$1 tessamir=$2 sim=$3 demo=$4
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
world=$scratch/world
"$sim" build "$demo" "$world" >/dev/null || { echo "FAIL: cannot build the demo world" >&2; exit 1; }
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
completes "$(lines list report explain prefer use default ignore unregister undo history settings help)" ""
completes "$(lines report)" rep
completes "$(lines --system-root --help --version)" --
completes "$(lines --json --generators --help --system-root)" list --
completes "$(lines --yes)" --system-root "$world" prefer --y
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

[ "$failures" -eq 0 ] || exit 1
echo "bash completion: all cases pass"
