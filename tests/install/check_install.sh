#!/usr/bin/env bash
# check_install.sh PREFIX gui|nogui [PLIST_LEAVES]: what an install into PREFIX holds, and
# that it works: exactly the files README lists, the command line runs, the manual page
# renders without a warning and documents every command and option of --help, both
# completions load, and the desktop entry and the macOS bundle's Info.plist declare the file
# types Tessamir opens. PLIST_LEAVES (tests/install/plist_leaves.cpp, the product's own
# property-list reader) reads the Info.plist; without it that check is left out and said so.
set -euo pipefail
prefix=$1 with_app=$2 plist_leaves=${3:-}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
readme=$here/../../README.md
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

expected=(bin/tessamir share/man/man1/tessamir.1
          share/bash-completion/completions/tessamir share/zsh/site-functions/_tessamir)
if [ "$with_app" = gui ]; then
  expected+=(bin/Tessamir lib/tessamir/libtessamir_network.so share/applications/com.halverin.Tessamir.desktop
             share/icons/hicolor/scalable/apps/com.halverin.Tessamir.svg)
fi

# Nothing else is written, and README's uninstall list names every file.
actual=$(cd "$prefix" && find . -mindepth 1 \( -type f -o -type l \) | sed 's|^\./||' | LC_ALL=C sort)
wanted=$(printf '%s\n' "${expected[@]}" | LC_ALL=C sort)
[ "$actual" = "$wanted" ] || fail "installed files differ from the list:"$'\n'"$(diff <(echo "$wanted") <(echo "$actual") || true)"
for path in "${expected[@]}"; do
  grep -qF "PREFIX/$path" "$readme" || fail "README does not list PREFIX/$path"
done

tessamir=$prefix/bin/tessamir
version=$("$tessamir" --version) || fail "tessamir --version failed"
[[ $version =~ ^tessamir\ [0-9]+\.[0-9]+\.[0-9]+$ ]] || fail "unexpected version line: $version"

# The page renders without a warning, as man would render it.
page=$prefix/share/man/man1/tessamir.1
groff -man -ww -Tutf8 -z "$page" 2>"$scratch/groff.err" || fail "groff failed on the page"
[ ! -s "$scratch/groff.err" ] || fail "groff warns about the page: $(cat "$scratch/groff.err")"
if command -v man >/dev/null; then
  MANWIDTH=80 man -l "$page" >"$scratch/page.txt" 2>"$scratch/man.err" || fail "man -l failed"
  [ ! -s "$scratch/man.err" ] || fail "man -l warns: $(cat "$scratch/man.err")"
  grep -q '^EXIT STATUS' "$scratch/page.txt" || fail "the rendered page has no EXIT STATUS"
fi

# Every command and option that the help names has its entry in the page.
help=$("$tessamir" --help)
commands=$(sed -n '/^Commands:/,/^$/p' <<<"$help" | awk 'NR > 1 && /^  [^ ]/ { print $1 }')
[ -n "$commands" ] || fail "no commands found in --help"
options=$(grep -oE -- '--[a-z][a-z-]*' <<<"$help" || true)
for command in $commands; do
  grep -q "^\\\\fB$command\\\\fR" "$page" || fail "the page has no entry for the command $command"
  "$tessamir" help "$command" >"$scratch/command-help" || fail "tessamir help $command failed"
  options+=$'\n'$(grep -oE -- '--[a-z][a-z-]*' "$scratch/command-help" || true)
done
for option in $(LC_ALL=C sort -u <<<"$options"); do
  grep -qF -- "${option//-/\\-}" "$page" || fail "the page does not document $option"
done

# The completions load and name the program.
bash_completion=$prefix/share/bash-completion/completions/tessamir
registered=$(bash --norc -c 'source "$1" && complete -p tessamir' _ "$bash_completion") ||
  fail "bash cannot load the completion"
[ "$registered" = "complete -F _tessamir tessamir" ] || fail "bash completion registers: $registered"
zsh_completion=$prefix/share/zsh/site-functions/_tessamir
zsh -n "$zsh_completion" || fail "zsh cannot read the completion"
registered=$(zsh -f -c 'fpath=("$1" $fpath); autoload -Uz compinit; compinit -u -d "$2"; print -r -- $_comps[tessamir]' \
  _ "$(dirname "$zsh_completion")" "$scratch/zcompdump") || fail "zsh compinit failed"
[ "$registered" = _tessamir ] || fail "zsh does not complete tessamir with _tessamir: $registered"

if [ "$with_app" = gui ]; then
  grep -qx 'Icon=com.halverin.Tessamir' "$prefix/share/applications/com.halverin.Tessamir.desktop" ||
    fail "the desktop entry names another icon"
  # The entry starts the installed program, never whichever Tessamir PATH finds first.
  grep -qxF "Exec=$prefix/bin/Tessamir %f" "$prefix/share/applications/com.halverin.Tessamir.desktop" ||
    fail "the desktop entry's Exec= is not $prefix/bin/Tessamir %f"
  grep -qxF "TryExec=$prefix/bin/Tessamir" "$prefix/share/applications/com.halverin.Tessamir.desktop" ||
    fail "the desktop entry's TryExec= is not $prefix/bin/Tessamir"
  # Open With offers it for each family of common files; every entry is a MIME type of a
  # registered media type, and the list ends with ';' as the desktop entry format wants.
  mime=$(sed -n 's/^MimeType=//p' "$prefix/share/applications/com.halverin.Tessamir.desktop")
  [ -n "$mime" ] || fail "the desktop entry has no MimeType="
  [ "${mime: -1}" = ";" ] || fail "the desktop entry's MimeType= does not end with ';'"
  IFS=';' read -r -a mime_types <<<"$mime"
  for type in "${mime_types[@]}"; do
    [[ $type =~ ^(text|image|video|application)/[A-Za-z0-9][A-Za-z0-9.+-]*$ ]] ||
      fail "the desktop entry's MimeType= holds '$type'"
  done
  for family in text/plain image/png video/mp4 application/zip; do
    [[ ";$mime" == *";$family;"* ]] || fail "the desktop entry's MimeType= leaves out $family"
  done
fi

# The macOS bundle's Info.plist offers Tessamir under Open With for every file, as a viewer
# that never becomes the default app.
info_plist=$here/../../share/macos/Info.plist.in
if [ -n "$plist_leaves" ]; then
  leaves=$("$plist_leaves" "$info_plist") || fail "the Info.plist cannot be read as a property list"
  for leaf in $'CFBundleDocumentTypes.0.LSItemContentTypes.0\tpublic.item' \
              $'CFBundleDocumentTypes.0.LSHandlerRank\tNone' $'CFBundleDocumentTypes.0.CFBundleTypeRole\tViewer'; do
    grep -qxF "$leaf" <<<"$leaves" || fail "the Info.plist does not declare ${leaf//$'\t'/ = }"
  done
  ! grep -q '^CFBundleDocumentTypes\.1\.' <<<"$leaves" || fail "the Info.plist declares more than one document type"
  ! grep -q '^CFBundleDocumentTypes\.0\.LSItemContentTypes\.1' <<<"$leaves" ||
    fail "the Info.plist's document type names more than public.item"
else
  echo "note: no property-list reader given; the Info.plist's document types are not checked" >&2
fi

[ "$failures" -eq 0 ] || exit 1
echo "The install in $prefix is complete."
