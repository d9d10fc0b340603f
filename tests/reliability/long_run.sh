#!/usr/bin/env bash
# A real run of the intro for a few minutes under X with the music playing through SDL's disk
# audio driver, ended by Escape: it must keep running the whole time, end with status 0, and
# have written music (not silence) at about the rate it plays.
# Usage: long_run.sh BINARY RESOURCES_DIR SECONDS   (needs Xvfb and xdotool)
set -euo pipefail

source "$(dirname "$(realpath "$0")")/run_intro.sh"
binary=$(realpath "$1")
resources=$(realpath "$2")
seconds=$3

# A private X server: the run takes no turn on the shared display, and no key left held down
# there by another test can end it.
work=$(mktemp -d)
trap 'stopXvfb; rm -rf "$work"' EXIT
startXvfb
requireDisplay
useRuntimeDirectoryIn "$work"
ln -s "$resources" "$work/resources"
export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=$work/music.raw

started=$SECONDS
runIntro "$binary" "$work" "$seconds" $((seconds + 60))
elapsed=$((SECONDS - started))

# The mixer's format (src/mix_format.hpp; tests/unit/mix_format_test.cpp checks that they agree):
# frames a second, and bytes a frame (two 16-bit samples).
mixRate=22050 mixFrameBytes=4
bytes=$(stat -c %s "$work/music.raw" 2>/dev/null || echo 0)
audioSeconds=$((bytes / (mixRate * mixFrameBytes)))
nonZero=$(head -c 4000000 "$work/music.raw" | tr -d '\0' | wc -c)
echo "ran ${elapsed} s, ended: $outcome (status ${exitStatus:-none});" \
    "music written: ${audioSeconds} s ($bytes bytes, $nonZero non-zero bytes in the first 4 MB)"

failed=0
if [[ $outcome != exit0 ]]; then
    echo "FAIL: the run did not end with status 0; standard error:" >&2
    cat "$work/stderr" >&2
    failed=1
fi
if ((elapsed < seconds)); then
    echo "FAIL: the run ended after ${elapsed} s, before Escape at ${seconds} s" >&2
    failed=1
fi
# The disk driver paces itself by the buffer length; allow for a slow start and a busy machine.
if ((audioSeconds < seconds / 2)); then
    echo "FAIL: only ${audioSeconds} s of music written in ${elapsed} s" >&2
    failed=1
fi
if ((nonZero < 100000)); then
    echo "FAIL: the music written is (nearly) silent" >&2
    failed=1
fi
exit "$failed"
