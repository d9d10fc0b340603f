#!/usr/bin/env bash
# Makes docs/screenshot.png for the README: the real intro on a private Xvfb, the screen grabbed
# once the greeting has scrolled in, scaled to half size.
# Usage: pictures/desktop.sh [BUILD_DIR]   (default: build, the folder run.sh uses)
# SCREENSHOT_DELAY (seconds, default 7) sets when the grab is taken.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}

bash scripts/install-deps.sh --test
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DMARSH_WALTZ_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target marsh-waltz

source scripts/xvfb.sh
source pictures/grab.sh
trap 'stopGrab; stopXvfb' EXIT
startXvfb

# Run from the repository root, where resources/ lives; the intro's windows are looked up when
# Escape is sent, after any re-creation.
grabPicture docs/screenshot.png escapeWindowsOf "$build/desktop/marsh-waltz"
