#!/usr/bin/env bash
# The intro in a web browser: installs what is missing, builds the web edition into build-web/ with
# the page's files in build-web/site/ and the whole edition in the one file
# build-web/marsh-waltz.html, and serves the site at http://127.0.0.1:8000/.
# Usage: web.sh [--build-only]
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/common.sh

prefix=$(bash scripts/web-deps.sh)
# Debian's terser minifies the page's scripts (web/make-site.mjs).
installPackages node-terser
# Debian's emcc finds its acorn only there.
export NODE_PATH=/usr/share/nodejs
# Configure's chatter is shown only when it fails.
# Warnings are errors when the tests build it (MARSH_WALTZ_WERROR=ON from tests/web/run.sh).
if ! output=$(emcmake cmake -S . -B build-web -DCMAKE_BUILD_TYPE=MinSizeRel \
    -DMARSH_WALTZ_TESTS=OFF "-DMARSH_WALTZ_WEB_DEPS=$prefix" \
    "-DMARSH_WALTZ_WERROR=${MARSH_WALTZ_WERROR:-OFF}" 2>&1); then
    echo "$output" >&2
    exit 1
fi
cmake --build build-web -j"$(nproc)"

[[ "${1:-}" == "--build-only" ]] && exit 0
echo "Marsh Waltz: open http://127.0.0.1:8000/ in a browser (Ctrl+C stops the server)"
exec python3 -m http.server --bind 127.0.0.1 8000 --directory build-web/site
