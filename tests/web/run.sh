#!/usr/bin/env bash
# The web edition's checks: installs what is missing (emscripten, Chromium, Firefox ESR with
# PulseAudio and Xvfb, the pinned npm packages), builds the site, runs clang-tidy over web/ from
# that build, runs every browser test file in headless Chromium and in Firefox, the two engines
# side by side. The figures are bench/web.sh's: it judges nothing, and on a machine as busy as a
# test run its times say little, so the test run leaves its minute and more to the tests.
# Usage: tests/web/run.sh [--build-only]   (--build-only: just the installs, builds and clang-tidy;
#   scripts/test.sh runs that early, in the background)
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/common.sh

# The browsers, Node.js and npm come with the web libraries' test packages.
bash scripts/install-deps.sh --test >/dev/null
bash scripts/web-deps.sh --test >/dev/null
MARSH_WALTZ_WERROR=ON bash scripts/web.sh --build-only
# The edition's own code, as emscripten compiles it.
bash scripts/clang-tidy.sh build-web web
# puppeteer-core drives Debian's browsers and never downloads one; this makes sure of it.
export PUPPETEER_SKIP_DOWNLOAD=1
npmInstall browser
[[ ${1:-} == --build-only ]] && exit 0

# Each engine's tests take turns among themselves, but the two engines share nothing (each has
# its own browser, profile, server and, for Firefox, X server): run side by side, they fill the
# cores that one engine leaves idle while it waits on its frames. Two files at once per engine
# (each file launches its own browser) took 154 s alone on two cores against 198 s, but four
# browsers drawing at once on a busy two-core machine left Chromium's intro short of the passes
# its scene check waits 60 s for. Each engine's report follows whole, once both are done.
results=$(mktemp -d)
trap 'rm -rf "$results"' EXIT
declare -A tester
for engine in chromium firefox; do
    MARSH_WALTZ_BROWSER=$engine node --test --test-concurrency=1 --test-reporter=spec \
        tests/web/*.test.mjs >"$results/$engine.log" 2>&1 &
    tester[$engine]=$!
done
failed=()
for engine in chromium firefox; do
    status=0
    wait "${tester[$engine]}" || status=$?
    echo "Browser tests in $engine"
    cat "$results/$engine.log"
    ((status == 0)) || failed+=("$engine")
done
if ((${#failed[@]} > 0)); then
    echo "The browser tests failed in: ${failed[*]} (each engine's report is above)" >&2
    exit 1
fi
