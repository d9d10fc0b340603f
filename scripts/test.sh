#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test headless: its own X server for the tests
# that need a display, and SDL's dummy audio driver instead of a sound card.
# Usage: scripts/test.sh [CTEST_ARGUMENTS...]
#   With no arguments: every test, then the gates of scripts/checks.sh (what CI runs).
#   With arguments: only ctest with them, no gates; e.g. -L unit, -LE slow, -R Greeting.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh --test
cmake -S . -B build-test -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMARSH_WALTZ_TESTS=ON \
    -DMARSH_WALTZ_WERROR=ON >/dev/null
cmake --build build-test -j"$(nproc)"

source scripts/xvfb.sh
trap stopXvfb EXIT
startXvfb
export SDL_AUDIODRIVER=dummy

# A quick run: just the tests the arguments pick.
if (($# > 0)); then
    ctest --test-dir build-test --output-on-failure -j"$(nproc)" "$@"
    exit
fi

ctest --test-dir build-test --output-on-failure -j"$(nproc)" "$@"

# The code-health, sanitizer and memory gates and the benchmark figures, on the same X server.
bash scripts/checks.sh

# The web edition in headless Chromium and Firefox (the first run on a machine builds its
# libraries).
bash tests/web/run.sh

# The Windows edition under Wine (the first run on a machine builds its libraries).
bash tests/windows/run.sh

# The arm64 edition under qemu: unit tests, the program on screen, the package in an arm64 root
# (the first run on a machine adds the arm64 architecture and makes that root).
bash tests/arm64/run.sh
