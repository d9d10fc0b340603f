#!/usr/bin/env bash
# Makes docs/windows-screenshot.png for the README: the release zip's marsh-waltz.exe under Wine
# on a private Xvfb, the screen grabbed once the greeting has scrolled in, scaled to half size.
# SDL's software renderer draws it: under Wine the direct3d renderer's frames are black in a grab
# of the X screen. SCREENSHOT_DELAY (seconds, default 7) sets when the grab is taken.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh --test >/dev/null
zip=$(bash scripts/windows.sh --test)

source scripts/wine.sh
source pictures/grab.sh
trap 'stopGrab; stopWineAndXvfb' EXIT
startWineOnXvfb "$grabWork/prefix"
unzip -q "$zip" -d "$grabWork"

# Wine passes the key on only to the window with the focus.
focusAndEscape() {
    local window
    window=$(xdotool search --name '^Marsh Waltz$' | tail -1)
    xdotool windowfocus "$window" sleep 0.3 key Escape
}
SDL_RENDER_DRIVER=software grabPicture docs/windows-screenshot.png focusAndEscape \
    wine "$grabWork/Marsh Waltz/marsh-waltz.exe"
