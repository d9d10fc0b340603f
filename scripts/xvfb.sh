# Sourced by the scripts that need an X server. startXvfb starts a private 1920x1080 Xvfb on a
# random display number (a desktop's own server is never touched), exports DISPLAY and sets
# xvfbPid; ensureDisplay keeps a $DISPLAY that answers and starts one only otherwise. stopXvfb
# belongs in the caller's exit trap.

startXvfb() {
    export DISPLAY=:$((100 + RANDOM % 800))
    # -noreset: by default the server resets whenever its last client leaves and drops any
    # connection that arrives meanwhile; the intro started then would find no display.
    Xvfb "$DISPLAY" -screen 0 1920x1080x24 -nolisten tcp -noreset >/dev/null 2>&1 &
    xvfbPid=$!
    for _ in $(seq 100); do
        xdpyinfo >/dev/null 2>&1 && return 0
        sleep 0.1
    done
    echo "Xvfb did not answer on $DISPLAY" >&2
    return 1
}

ensureDisplay() {
    if [[ -n "${DISPLAY:-}" ]] && xdpyinfo >/dev/null 2>&1; then
        return 0
    fi
    startXvfb
}

stopXvfb() {
    if [[ -n "${xvfbPid:-}" ]]; then
        kill "$xvfbPid" 2>/dev/null || true
    fi
}
