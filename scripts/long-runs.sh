#!/usr/bin/env bash
# The runs of minutes that the test command leaves out, as they prove only that something lasts
# or comes out the same again, and on a two-core machine each would take most of a core from
# every test beside it: the intro's two-minute run in real time with the music (ctest's label
# long), and the release's files built twice and compared (tests/release/run.sh twice). Run it
# before a release, and after a change to the frame loop, the mixer's set-up or the release's
# makers; docs/testing.md has its figures.
# Usage: scripts/long-runs.sh   (installs what is missing, like scripts/test.sh)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/common.sh
export MARSH_WALTZ_COMPILER_CACHE=1 CCACHE_DIR=$cacheRoot/ccache
stepLogs="build-logs/long-runs"
stepName=long-runs.sh
rm -rf "$stepLogs"
mkdir -p "$stepLogs"
source scripts/xvfb.sh
trap stopXvfb EXIT

step --announce --bound 1200 "packages" bash scripts/install-deps.sh --test
step --announce --bound 1800 "build the tests" bash scripts/build-tests.sh
startXvfb
export SDL_AUDIODRIVER=dummy
step --announce --keep-going --tail 40 --bound 600 "the two-minute run with music" \
    ctest --test-dir build-test --output-on-failure -L long
step --announce --keep-going --tail 60 --bound 3600 "the release built twice and compared" \
    bash tests/release/run.sh twice

echo
stepTable run
mapfile -t failed < <(stepFailures)
((${#failed[@]} == 0)) || { printf 'failed: %s\n' "${failed[@]}" >&2 && exit 1; }
