#!/usr/bin/env bash
# Takes docs/web-screenshot.png, the README's picture of the web edition: the page playing in
# headless Chromium, grabbed once the greeting is well in, at half size. Builds first.
set -euo pipefail
cd "$(dirname "$0")/.."

# Node.js and npm come with the test packages, Chromium with the web libraries.
bash scripts/install-deps.sh --test >/dev/null
bash scripts/web-deps.sh --test >/dev/null
bash scripts/web.sh --build-only >/dev/null
export PUPPETEER_SKIP_DOWNLOAD=1
# pictures/web.mjs drives the site with the browser tests' helpers and their npm packages.
[[ -d tests/web/node_modules ]] || (cd tests/web && npm ci --no-audit --no-fund --loglevel=error)
node pictures/web.mjs
