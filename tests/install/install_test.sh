#!/usr/bin/env bash
# install_test.sh BUILD_DIR gui|nogui PLIST_LEAVES: installs the build into a fresh prefix and
# checks it.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$1" --prefix "$prefix/usr" >/dev/null
"$here/check_install.sh" "$prefix/usr" "$2" "$3"
