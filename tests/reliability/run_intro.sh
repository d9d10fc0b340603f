#!/usr/bin/env bash
# Runs the intro once in a given working directory and tells how it ended, for the reliability
# tests, with the set-up they share (the private X servers of scripts/xvfb.sh too). Sourced; needs
# DISPLAY (a real X server) and xdotool.
#
# runIntro BINARY WORKDIR KEEP_SECONDS TIMEOUT_SECONDS
#   Starts BINARY in WORKDIR. Once its window is mapped, waits KEEP_SECONDS, then sends Escape
#   to the window every second until the process ends. A process still alive after TIMEOUT_SECONDS
#   is killed. Sets outcome (exit0 | panic | libpng+panic | badexit | signal | hang),
#   exitStatus and firstLine (of standard error); standard output and error are left in
#   WORKDIR/stdout and WORKDIR/stderr.

source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/xvfb.sh"

# Ends the calling script unless an X display answers.
requireDisplay() {
    if [[ -z "${DISPLAY:-}" ]] || ! xdpyinfo >/dev/null 2>&1; then
        echo "no X display: run under scripts/test.sh, which starts Xvfb" >&2
        exit 1
    fi
}

# Gives the intro a private runtime directory under $1, as on a desktop session; without one
# libwayland writes a complaint of its own to standard error whenever SDL looks for a Wayland
# display.
useRuntimeDirectoryIn() {
    mkdir -m 700 "$1/runtime"
    export XDG_RUNTIME_DIR=$1/runtime
}

# isRunning, sendEscape and escapeWindowsOf: shared with the benchmarks and the pictures.
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/intro-window.sh"

runIntro() {
    local binary=$1 workdir=$2 keep=$3 timeout=$4
    (cd "$workdir" && exec "$binary" >stdout 2>stderr) &
    local pid=$! started=$SECONDS nextEscape=""
    while isRunning "$pid"; do
        if ((SECONDS - started >= timeout)); then
            kill -KILL "$pid" 2>/dev/null || true
            wait "$pid" 2>/dev/null || true
            outcome=hang exitStatus="" firstLine=""
            return
        fi
        # Only a mapped window: SDL may replace its first window when the renderer needs
        # another visual, and keys sent to that one are lost.
        if [[ -z "$nextEscape" ]]; then
            if [[ -n "$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null || true)" ]]; then
                nextEscape=$((SECONDS + keep))
            fi
        elif ((SECONDS >= nextEscape)); then
            escapeWindowsOf "$pid"
            nextEscape=$((SECONDS + 1))
        fi
        sleep 0.1
    done
    exitStatus=0
    wait "$pid" || exitStatus=$?
    firstLine=$(head -n 1 "$workdir/stderr")
    # shellcheck disable=SC2034  # outcome is the answer, read by the calling script
    if ((exitStatus == 0)); then
        outcome=exit0
    elif ((exitStatus == 2)) && [[ "$firstLine" == "panic: "* ]]; then
        outcome=panic
    elif ((exitStatus == 2)) && panicAfterLibpng "$workdir/stderr"; then
        outcome=libpng+panic
    elif ((exitStatus > 128)); then
        outcome=signal
    else
        outcome=badexit
    fi
}

# libpng's default error handler, which SDL_image keeps, writes its own "libpng error: ..." line
# to standard error before the intro's report: true when nothing but such lines come before a
# line starting "panic: ".
panicAfterLibpng() {
    local line
    while IFS= read -r line; do
        [[ "$line" == "panic: "* ]] && return 0
        [[ "$line" == "libpng error: "* || "$line" == "libpng warning: "* ]] || return 1
    done <"$1"
    return 1
}
