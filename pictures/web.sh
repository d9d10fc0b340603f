#!/usr/bin/env bash
# Takes docs/web-screenshot.png, the README's picture of the web edition: the page playing in
# headless Chromium, grabbed once the greeting is well in, at half size. Builds first.
set -euo pipefail
cd "$(dirname "$0")/.."

# Chromium, Node.js and npm come with the web libraries' test packages.
bash scripts/install-deps.sh --test >/dev/null
bash scripts/web-deps.sh --test >/dev/null
bash scripts/web.sh --build-only >/dev/null
export PUPPETEER_SKIP_DOWNLOAD=1
# pictures/web.mjs drives the site with browser/, the helpers and npm packages it shares with
# the browser tests.
[[ -d browser/node_modules ]] || (cd browser && npm ci --no-audit --no-fund --loglevel=error)
node pictures/web.mjs
