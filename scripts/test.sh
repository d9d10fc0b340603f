#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test headless: its own X server for the tests
# that need a display, and SDL's dummy audio driver instead of a sound card.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh --test
cmake -S . -B build-test -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMARSH_WALTZ_TESTS=ON >/dev/null
cmake --build build-test -j"$(nproc)"

# A private display number, so a desktop's own server is never touched.
display=:$((90 + RANDOM % 400))
Xvfb "$display" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null || true' EXIT
for _ in $(seq 100); do
    xdpyinfo -display "$display" >/dev/null 2>&1 && break
    sleep 0.1
done

export DISPLAY="$display"
export SDL_AUDIODRIVER=dummy
ctest --test-dir build-test --output-on-failure -j"$(nproc)" "$@"

# The code-health, sanitizer and memory gates and the benchmark figures, on the same X server.
bash scripts/checks.sh
