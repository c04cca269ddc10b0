#!/usr/bin/env zsh
# zsh_completion_test.zsh COMPLETION_DIR TESSAMIR SIM DEMO_DESCRIPTION HOSTILE_DESCRIPTION:
# runs the zsh completion function outside the line editor, with words, CURRENT and PREFIX
# set as the editor sets them and compadd, _files and _directories standing in to show what
# it offers; on a demo world and on a world of hostile names.
emulate -L zsh
completion_dir=$1 tessamir=$2 sim=$3 demo=$4 hostile_description=$5
scratch=$(mktemp -d)
trap 'rm -rf $scratch' EXIT
world=$scratch/world
$sim build $demo $world >/dev/null || { print -u2 "FAIL: cannot build the demo world"; exit 1 }
# The hostile world lies in a folder whose name is itself a command substitution.
hostile=$scratch/'$(touch PWNED) root'/world
$sim build $hostile_description $hostile >/dev/null || { print -u2 "FAIL: cannot build the hostile world"; exit 1 }
# A command the completion ran would leave PWNED here.
mkdir $scratch/cwd && cd $scratch/cwd || exit 1
unset TESSAMIR_SYSTEM_ROOT
fpath=($completion_dir $fpath)
autoload -Uz _tessamir

# compadd quotes what it adds unless told not to (-Q, -U): the completion never tells it.
compadd() {
  local -a offered
  while (( $# )); do
    case $1 in
      -Q|-U) print -r -- "compadd $1: adds words unquoted" ;;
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
# _describe shows each word beside its summary: here the words (each WORD:SUMMARY before its
# first colon) that start with PREFIX, or with summaries=1 the whole WORD:SUMMARY.
_describe() {
  local name entry
  while [[ $1 == -* ]]; do
    [[ $1 == -t ]] && shift
    shift
  done
  shift  # what the words are
  for name in "$@"; do
    for entry in "${(@P)name}"; do
      [[ ${entry%%:*} == ${PREFIX}* ]] || continue
      if (( ${summaries:-0} )); then print -r -- $entry; else print -r -- ${entry%%:*}; fi
    done
  done
}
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

completes $'list\nreport\nexplain\nprefer\nuse\ndefault\nignore\nunregister\nundo\nhistory\npolicy\nsettings\nhelp' ''
completes $'--json\n--generators\n--system-root\n--color\n--help' list --
completes $'--system-root\n--color\n--help\n--version' --
completes $'auto\nalways\nnever' --color ''
completes '--json' --color always list --j
completes $'check\napply\nexport\nprofile\nagent' policy ''
# Each command, option and action beside its summary from the command table.
summaries=1 completes 'report:diagnose which extension previews FILE, and why' rep
summaries=1 completes '--no-probe:diagnose without opening a preview of FILE' explain --no
summaries=1 completes '--color:colour the state marks and stale paths: always, never, or auto (the default): on a terminal, unless NO_COLOR is set or TERM=dumb' --col
summaries=1 completes 'check:print how this Mac differs from the policy; exit 3 when it does' policy ch
summaries=1 completes $'default:remove the extension\'s election' help def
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

# Hostile names: an identifier a bundle identifier cannot be is left out; so are paths with
# invisible characters and paths that belong to macOS.
completes 'evil.good' --system-root $hostile use evil
completes $'evil.good\nodd.x\nzero.x\nline.x\ncom.apple.internal.filters\ncom.apple.helper.preview' \
  --system-root $hostile use ''
completes '/Users/demo/$(touch PWNED) Apps/Odd.app/Contents/PlugIns/Odd.appex' --system-root $hostile unregister ''
# A root typed quoted or escaped is read without its quotes, and nothing in it is run.
completes 'evil.good' --system-root ${(q)hostile} use evil
completes 'evil.good' --system-root ${(qq)hostile} use evil
completes 'evil.good' --system-root=${(qqq)hostile} use evil
# An assignment before the program, where the words keep it, names the root.
got=$(words=(TESSAMIR_SYSTEM_ROOT=${(q)hostile} $tessamir use evil) CURRENT=4 PREFIX=evil _tessamir 2>&1)
[[ $got == evil.good ]] || { print -u2 "FAIL: the root of an assignment before the program: $got"; (( failures++ )) }
completes '' --system-root $scratch/'$(touch PWNED)' use ''
completes '' --system-root $scratch/'$(touch PWNED' use ''
[[ -z $(find $scratch -name PWNED) ]] ||
  { print -u2 "FAIL: a completion ran a command: $(find $scratch -name PWNED)"; (( failures++ )) }

(( failures == 0 )) || exit 1
print "zsh completion: all cases pass"
