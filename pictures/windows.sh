#!/usr/bin/env bash
# Makes docs/windows-screenshot.png for the README: the release zip's marsh-waltz.exe under Wine
# on a private Xvfb, the screen grabbed once the greeting has scrolled in, scaled to half size.
# SDL's software renderer draws it: under Wine the direct3d renderer's frames are black in a grab
# of the X screen. SCREENSHOT_DELAY (seconds, default 7) sets when the grab is taken.
set -euo pipefail
cd "$(dirname "$0")/.."
delay=${SCREENSHOT_DELAY:-7}

bash scripts/install-deps.sh --test >/dev/null
zip=$(bash scripts/windows.sh --test)

work=$(mktemp -d)
intro=""
cleanUp() {
    [[ -n "$intro" ]] && kill "$intro" 2>/dev/null
    stopWineAndXvfb
    rm -rf "$work"
}
source scripts/wine.sh
trap cleanUp EXIT
startWineOnXvfb "$work/prefix"

unzip -q "$zip" -d "$work"
SDL_AUDIODRIVER=dummy SDL_RENDER_DRIVER=software wine "$work/Marsh Waltz/marsh-waltz.exe" &
intro=$!
sleep "$delay"
kill -0 "$intro" || { echo "the intro ended before the grab" >&2; exit 1; }
import -window root "$work/full.png"

# End it the way a viewer does; Wine passes the key on only to the window with the focus.
window=$(xdotool search --name '^Marsh Waltz$' | tail -1)
xdotool windowfocus "$window" sleep 0.3 key Escape
status=0
wait "$intro" || status=$?
intro=""
((status == 0)) || { echo "the intro ended with status $status" >&2; exit 1; }

mkdir -p docs
convert "$work/full.png" -resize 960x540 -strip docs/windows-screenshot.png
echo "docs/windows-screenshot.png: $(identify -format '%wx%h, %b' docs/windows-screenshot.png)"
