#!/usr/bin/env zsh
# zsh_completion_test.zsh COMPLETION_DIR TESSAMIR SIM DEMO_DESCRIPTION: runs the zsh
# completion function outside the line editor, with words, CURRENT and PREFIX set as the
# editor sets them and compadd, _files and _directories standing in to show what it offers.
emulate -L zsh
completion_dir=$1 tessamir=$2 sim=$3 demo=$4
scratch=$(mktemp -d)
trap 'rm -rf $scratch' EXIT
world=$scratch/world
$sim build $demo $world >/dev/null || { print -u2 "FAIL: cannot build the demo world"; exit 1 }
unset TESSAMIR_SYSTEM_ROOT
fpath=($completion_dir $fpath)
autoload -Uz _tessamir

compadd() {
  local -a offered
  while (( $# )); do
    case $1 in
      -a) shift; offered+=(${(P)1}) ;;
      --) shift; offered+=("$@"); break ;;
      -*) ;;
      *) offered+=("$1") ;;
    esac
    shift
  done
  print -rl -- ${(M)offered:#${PREFIX}*}
}
compset() { return 1 }
_files() { print -r -- FILES }
_directories() { print -r -- FOLDERS }

failures=0
# completes EXPECTED WORD...: what the completion offers for the last word.
completes() {
  local expected=$1; shift
  local -a words=($tessamir "$@")
  local CURRENT=$#words PREFIX=${words[-1]}
  local got=$(_tessamir 2>&1)
  if [[ $got != $expected ]]; then
    print -u2 "FAIL: tessamir $*"
    print -u2 "  expected: ${(f)expected}"
    print -u2 "  got:      ${(f)got}"
    (( failures++ ))
  fi
}

completes $'list\nreport\nexplain\nprefer\nuse\ndefault\nignore\nunregister\nundo\nhistory\nsettings\nhelp' ''
completes $'--json\n--generators\n--help\n--system-root' list --
completes 'app.inkwell.Inkwell.QuickLook' --system-root $world use app
completes 'com.quoteunquoteapps.highland2.qlplugin' prefer --system-root $world com.quote
completes FILES --system-root $world prefer com.tarnwell.Peek.Preview ''
completes FILES report ''
completes FILES explain ''
completes FOLDERS --system-root ''
completes $'prefer' help pr
TESSAMIR_SYSTEM_ROOT=$world completes 'dev.fountainkit.FountainKit.Preview' default dev.

# Stale registrations: outside /Applications, or in a DerivedData folder.
_tessamir >/dev/null  # defines its helpers in this shell too
stale=$(_tessamir_listing stale $tessamir $world)
[[ $stale == *$'\n'/Users/demo/Library/Developer/Xcode/DerivedData/*FountainKitPreview.appex* &&
   $stale == */Users/demo/Applications/Inkwell.app/* && $stale != (|*$'\n')/Applications/* ]] ||
  { print -u2 "FAIL: stale registrations: $stale"; (( failures++ )) }

(( failures == 0 )) || exit 1
print "zsh completion: all cases pass"
