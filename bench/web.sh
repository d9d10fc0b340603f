#!/usr/bin/env bash
# The web edition's figures, printed and never judged: the page's bytes and the single file's (and
# both gzipped); in headless Chromium and in Firefox, the time from the start gesture to the first
# frame (the median over five first starts, each in a fresh page, and over their replays) and the
# passes per second beside the browser's animation-frame rate over 10 s of playing; then the
# site's Lighthouse scores. Builds first. --quick plays 3 s over three starts.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=10
starts=5
if [[ "${1:-}" == "--quick" ]]; then
    seconds=3
    starts=3
fi
# The browsers, Node.js and npm come with the web libraries' test packages.
bash scripts/install-deps.sh --test >/dev/null
bash scripts/web-deps.sh --test >/dev/null
bash scripts/web.sh --build-only >/dev/null
export PUPPETEER_SKIP_DOWNLOAD=1
# bench/web/ drives the site with browser/, the helpers and npm packages it shares with the
# browser tests.
[[ -d browser/node_modules ]] || (cd browser && npm ci --no-audit --no-fund --loglevel=error)
sizes=()
for engine in chromium firefox; do
    MARSH_WALTZ_BROWSER=$engine node bench/web/bench.mjs "$seconds" "$starts" "${sizes[@]}"
    sizes=(--no-sizes)
done
node bench/web/lighthouse.mjs
