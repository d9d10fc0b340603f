#!/usr/bin/env bash
# Makes docs/screenshot.png for the README: the real intro on a private Xvfb, the screen grabbed
# once the greeting has scrolled in, scaled to half size.
# Usage: pictures/desktop.sh [BUILD_DIR]   (default: build, the folder run.sh uses)
# SCREENSHOT_DELAY (seconds, default 7) sets when the grab is taken.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
delay=${SCREENSHOT_DELAY:-7}

bash scripts/install-deps.sh --test
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DMARSH_WALTZ_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target marsh-waltz

work=$(mktemp -d)
intro=""
cleanUp() {
    [[ -n "$intro" ]] && kill "$intro" 2>/dev/null
    stopXvfb
    rm -rf "$work"
}
source scripts/xvfb.sh
source scripts/intro-window.sh
trap cleanUp EXIT
startXvfb

# Run from the repository root, where resources/ lives; no sound card is needed.
SDL_AUDIODRIVER=dummy "$build/desktop/marsh-waltz" &
intro=$!
sleep "$delay"
kill -0 "$intro" || { echo "the intro ended before the grab" >&2; exit 1; }
import -window root "$work/full.png"

# End the intro the way a viewer does; the window is looked up now, after any re-creation.
escapeWindowsOf "$intro"
status=0
wait "$intro" || status=$?
intro=""
((status == 0)) || { echo "the intro ended with status $status" >&2; exit 1; }

mkdir -p docs
convert "$work/full.png" -resize 960x540 -strip docs/screenshot.png
echo "docs/screenshot.png: $(identify -format '%wx%h, %b' docs/screenshot.png)"
