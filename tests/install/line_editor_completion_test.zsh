#!/usr/bin/env zsh
# line_editor_completion_test.zsh BASH_COMPLETION ZSH_COMPLETION_DIR TESSAMIR SIM HOSTILE_DESCRIPTION:
# types command lines into interactive bash and zsh on a pseudo-terminal, presses Tab, and
# reads back the line the completion left: on a world of hostile names it must be quoted,
# hold the names it should and, read by the shell, run nothing.
emulate -L zsh
zmodload zsh/zpty || { print -u2 "FAIL: no zsh/zpty"; exit 1 }
bash_completion=$1 zsh_dir=$2 tessamir=$3 sim=$4 hostile_description=$5
scratch=$(mktemp -d)
trap 'zpty -d 2>/dev/null; rm -rf $scratch' EXIT
hostile=$scratch/'$(touch PWNED) root'/world
$sim build $hostile_description $hostile >/dev/null || { print -u2 "FAIL: cannot build the hostile world"; exit 1 }
mkdir $scratch/bin $scratch/cwd && ln -s $tessamir $scratch/bin/tessamir || exit 1
cd $scratch/cwd || exit 1
hdocs=$hostile/Users/demo/Documents
export PATH=$scratch/bin:$PATH HOME=$scratch/cwd TERM=dumb
unset TESSAMIR_SYSTEM_ROOT

# Ctrl-X writes the line, how many words the shell reads in it, and its last word to $out.
out=$scratch/line
bash_setup=(
  "PS1='> '; source ${(q)bash_completion}"
  "show() { eval \"set -- \$READLINE_LINE\"; printf '%s\n' \"\$READLINE_LINE\" \"\$#\" \"\${@: -1}\" >| ${(q)out}; READLINE_LINE=; }"
  "bind -x '\"\\C-x\": show'"
)
zsh_setup=(
  "PS1='> '; fpath=(${(q)zsh_dir} \$fpath); autoload -Uz compinit; compinit -u -D"
  "show() { eval \"set -- \$BUFFER\"; print -rl -- \"\$BUFFER\" \$# \"\${@[-1]}\" >| ${(q)out}; BUFFER= }"
  "zle -N show; bindkey '^X' show"
)

failures=0
# open_editor SHELL: the shell, interactive on a pseudo-terminal, with the completion loaded.
open_editor() {
  local i
  if [[ $1 == bash ]]; then
    zpty -b editor "bash --norc --noprofile -i"
    for i in $bash_setup; do zpty -w editor "$i"; done
  else
    zpty -b editor "zsh -f -i"
    for i in $zsh_setup; do zpty -w editor "$i"; done
  fi
}

# completes SHELL LINE EXPECTED_LAST_WORD: Tab at the end of LINE, then the line is read.
completes() {
  local shell=$1 line=$2 expected=$3 i
  rm -f $out
  open_editor $shell
  zpty -w -n editor "$line"$'\t\x18'
  for ((i = 0; i < 600; i++)); do [[ -s $out ]] && break; sleep 0.1; done
  zpty -d editor
  local -a got=("${(@f)$(<$out 2>/dev/null)}")
  if [[ ${got[3]} != $expected || ${got[1]} != ${line% *}* ]]; then
    print -u2 "FAIL ($shell): $line"
    print -ru2 -- "  expected the last word: $expected"
    print -ru2 -- "  got the line:           ${got[1]}"
    print -ru2 -- "  read as the last word:  ${got[3]}"
    (( failures++ ))
  fi
}

for shell in bash zsh; do
  completes $shell "tessamir --system-root ${(q)hostile} unregister /U" \
    '/Users/demo/$(touch PWNED) Apps/Odd.app/Contents/PlugIns/Odd.appex'
  # The identifier holding a command is not offered, so evil. has one completion.
  completes $shell "tessamir --system-root ${(q)hostile} use evil." evil.good
  completes $shell "tessamir report ${(q)hdocs}/\\\$\\(to" "$hdocs/\$(touch PWNED).md"
  # Both shells leave an assignment before the program out of the words: it is ignored.
  completes $shell "TESSAMIR_SYSTEM_ROOT=${(q)hostile} tessamir use evil." evil.
done
# lists SHELL LINE LAST EXPECTED...: the list the shell shows for Tab at the end of LINE (bash
# on a second Tab), read from the terminal until LAST shows, holds each EXPECTED line (a
# pattern; bash's list holds no " -- "). zsh's shows each word beside its summary.
lists() {
  local shell=$1 line=$2 last=$3 screen= chunk i expected
  setopt localoptions extendedglob
  shift 3
  open_editor $shell
  zpty -w -n editor "$line"$'\t'
  [[ $shell == bash ]] && zpty -w -n editor $'\t'
  for ((i = 0; i < 600; i++)); do
    while zpty -rt editor chunk 2>/dev/null; do screen+=$chunk; done
    [[ $screen == *$last* ]] && break
    sleep 0.1
  done
  zpty -d editor
  local -a shown=("${(@f)${screen//$'\r'/}}")
  shown=("${(@)shown%%[[:space:]]#}")
  for expected in "$@"; do
    if (( ! ${shown[(I)$~expected]} )); then
      print -u2 "FAIL ($shell): the list for $line has no line $expected"
      print -ru2 -- "${(F)shown}"
      (( failures++ ))
    fi
  done
  if [[ $shell == bash && $screen == *' -- '* ]]; then
    print -u2 "FAIL (bash): the list for $line is not plain: ${(V)screen}"
    (( failures++ ))
  fi
}
lists zsh "tessamir " unregister \
  'report      -- diagnose which extension previews FILE, and why' \
  "default     -- remove the extension's election" 'use         -- elect the extension'
lists zsh "tessamir policy " profile \
  'check    -- print how this Mac differs from the policy; exit 3 when it does' \
  'agent    -- print a LaunchAgent that applies the managed policy'
lists zsh "tessamir explain --" no-probe '--no-probe*-- diagnose without opening a preview of FILE' \
  '--color*-- colour the state marks and stale paths: *'
lists bash "tessamir " unregister '*report*' '*settings*'

[[ -z $(find $scratch -name PWNED) ]] ||
  { print -u2 "FAIL: a completion ran a command: $(find $scratch -name PWNED)"; (( failures++ )) }

(( failures == 0 )) || exit 1
print "line editor completion: all cases pass"
