#!/usr/bin/env bash
# Installs in one apt-get what several of the install scripts would each install: each script,
# run with MARSH_WALTZ_PACKAGE_LIST set, adds its packages to that list and stops there (the arm64
# one adds the architecture first). The scripts themselves still install whatever is missing when
# they run later, and do the rest of their work then.
# Usage: install-together.sh "SCRIPT [OPTION]"...   e.g. install-together.sh "web-deps.sh --test"
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/common.sh

list=$(mktemp)
removeAtExit "$list"
for script in "$@"; do
    # shellcheck disable=SC2086  # the script and its option, split on purpose
    MARSH_WALTZ_PACKAGE_LIST=$list bash scripts/$script
done
mapfile -t packages < <(LC_ALL=C sort -u "$list")
installPackages "${packages[@]}"
