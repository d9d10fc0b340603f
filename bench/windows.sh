#!/usr/bin/env bash
# The Windows edition's figures: the release zip's and the program's bytes (the zip's target is
# 2 MiB at most), ending with the line "windows zip: N bytes, exe M bytes". Builds first.
# Usage: bench/windows.sh [--cold]
#   --cold  also times a build of the Windows libraries from nothing, in a scratch cache (minutes)
set -euo pipefail
cd "$(dirname "$0")/.."

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

if [[ "${1:-}" == "--cold" ]]; then
    start=$SECONDS
    XDG_CACHE_HOME=$work/cache bash scripts/windows-deps.sh >/dev/null
    echo "windows libraries, cold build: $((SECONDS - start)) s on $(nproc) cores"
fi

# The build's progress is shown only when it fails.
if ! zip=$(bash scripts/windows.sh 2>"$work/build.log"); then
    cat "$work/build.log" >&2
    exit 1
fi
unzip -q "$zip" 'Marsh Waltz/marsh-waltz.exe' -d "$work"
exe=$(stat -c %s "$work/Marsh Waltz/marsh-waltz.exe")
echo "windows zip: $(stat -c %s "$zip") bytes, exe $exe bytes"
