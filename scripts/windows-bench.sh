#!/usr/bin/env bash
# The Windows edition's figures: the release zip's and the program's bytes (the zip's target is
# 2 MiB at most), ending with the line "windows zip: N bytes, exe M bytes". Builds first.
# Usage: windows-bench.sh [--cold]
#   --cold  also times a build of the Windows libraries from nothing, in a scratch cache (minutes)
set -euo pipefail
cd "$(dirname "$0")/.."

if [[ "${1:-}" == "--cold" ]]; then
    scratch=$(mktemp -d)
    trap 'rm -rf "$scratch"' EXIT
    start=$SECONDS
    XDG_CACHE_HOME=$scratch bash scripts/windows-deps.sh >/dev/null
    echo "windows libraries, cold build: $((SECONDS - start)) s on $(nproc) cores"
fi

zip=$(bash scripts/windows.sh 2>/dev/null)
exe=$(mktemp -d)
trap 'rm -rf "$exe" "${scratch:-}"' EXIT
unzip -q "$zip" 'Marsh Waltz/marsh-waltz.exe' -d "$exe"
echo "windows zip: $(stat -c %s "$zip") bytes, exe $(stat -c %s "$exe/Marsh Waltz/marsh-waltz.exe") bytes"
