# shellcheck shell=bash
# Sourced by the picture makers. grabPicture PICTURE END COMMAND... starts COMMAND (the intro, from
# the repository root, with no sound card) on the X server in $DISPLAY, grabs the screen once the
# greeting has scrolled in (SCREENSHOT_DELAY seconds, default 7), ends the intro with the function
# END (given its process) as a viewer does, wants status 0 from it, and writes PICTURE at half
# size. grabWork is a scratch folder; stopGrab, for the caller's exit trap, ends an intro still
# running and removes the folder.
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/intro-window.sh"
grabWork=$(mktemp -d)
grabbed=""

stopGrab() {
    [[ -z $grabbed ]] || kill "$grabbed" 2>/dev/null || true
    rm -rf "$grabWork"
}

grabPicture() {
    local picture=$1 end=$2 status=0
    shift 2
    SDL_AUDIODRIVER=dummy "$@" &
    grabbed=$!
    sleep "${SCREENSHOT_DELAY:-7}"
    isRunning "$grabbed" || { echo "the intro ended before the grab" >&2 && return 1; }
    import -window root "$grabWork/full.png"
    "$end" "$grabbed"
    wait "$grabbed" || status=$?
    grabbed=""
    ((status == 0)) || { echo "the intro ended with status $status" >&2 && return 1; }
    mkdir -p "$(dirname "$picture")"
    convert "$grabWork/full.png" -resize 960x540 -strip "$picture"
    echo "$picture: $(identify -format '%wx%h, %b' "$picture")"
}
