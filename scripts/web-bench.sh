#!/usr/bin/env bash
# The web edition's figures: the page's bytes and the single file's (and both gzipped), passes per
# second beside the browser's animation-frame rate over 10 s of playing in headless Chromium, and
# the time from the start gesture to the first frame. Builds first. --quick measures 3 s (the test
# run uses it).
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=10
[[ "${1:-}" == "--quick" ]] && seconds=3
# Node.js and npm come with the test packages, Chromium with the web libraries.
bash scripts/install-deps.sh --test >/dev/null
bash scripts/web-deps.sh --test >/dev/null
bash scripts/web.sh --build-only >/dev/null
export PUPPETEER_SKIP_DOWNLOAD=1
[[ -d tests/web/node_modules ]] || (cd tests/web && npm ci --no-audit --no-fund --loglevel=error)
node tests/web/bench.mjs "$seconds"
