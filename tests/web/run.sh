#!/usr/bin/env bash
# The web edition's checks: installs what is missing (emscripten, Chromium, the pinned npm
# packages), builds the site, runs the browser tests in headless Chromium, then a short benchmark.
set -euo pipefail
cd "$(dirname "$0")/../.."

# Node.js and npm come with the test packages, Chromium with the web libraries.
bash scripts/install-deps.sh --test >/dev/null
bash scripts/web-deps.sh --test >/dev/null
MARSH_WALTZ_WERROR=ON bash scripts/web.sh --build-only
# puppeteer-core drives Debian's Chromium and never downloads a browser; this makes sure of it.
export PUPPETEER_SKIP_DOWNLOAD=1
(cd tests/web && npm ci --no-audit --no-fund --loglevel=error)
node --test --test-concurrency=1 --test-reporter=spec tests/web/intro.test.mjs
bash scripts/web-bench.sh --quick
