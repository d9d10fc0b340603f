#!/usr/bin/env bash
# The web edition's checks: installs what is missing (emscripten, Chromium, Firefox ESR with
# PulseAudio and Xvfb, the pinned npm packages), builds the site, runs clang-tidy over web/ from
# that build, runs every browser test file in headless Chromium and again in Firefox, then a short
# benchmark.
set -euo pipefail
cd "$(dirname "$0")/../.."

# Node.js, npm, Firefox and its sound sink come with the test packages, Chromium with the web
# libraries.
bash scripts/install-deps.sh --test >/dev/null
bash scripts/web-deps.sh --test >/dev/null
MARSH_WALTZ_WERROR=ON bash scripts/web.sh --build-only
# The edition's own code, as emscripten compiles it.
bash scripts/clang-tidy.sh build-web web
# puppeteer-core drives Debian's browsers and never downloads one; this makes sure of it.
export PUPPETEER_SKIP_DOWNLOAD=1
(cd tests/web && npm ci --no-audit --no-fund --loglevel=error)
for engine in chromium firefox; do
    echo "Browser tests in $engine"
    MARSH_WALTZ_BROWSER=$engine node --test --test-concurrency=1 --test-reporter=spec \
        tests/web/*.test.mjs
done
bash scripts/web-bench.sh --quick
