# shellcheck shell=bash
# Sourced by the scripts that need an X server. startXvfb starts a private 1920x1080 Xvfb
# (startXvfbOfSize WIDTHxHEIGHT one of another size) on a display number the server picks itself
# among the free ones, so that it never meets a desktop's server, another user's or another run's;
# it exports DISPLAY and sets xvfbPid. ensureDisplay keeps a $DISPLAY that answers and starts one
# only otherwise. stopXvfb belongs in the caller's exit trap.

startXvfb() {
    startXvfbOfSize 1920x1080
}

startXvfbOfSize() {
    local size=$1 numberFile number=""
    numberFile=$(mktemp)
    # -displayfd: the server writes the number it took once it accepts connections.
    # -noreset: by default the server resets whenever its last client leaves and drops any
    # connection that arrives meanwhile; the intro started then would find no display.
    Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp -noreset 3>"$numberFile" \
        >/dev/null 2>&1 &
    xvfbPid=$!
    # A whole line, ended by its newline, is the number.
    for _ in $(seq 100); do
        read -r number <"$numberFile" && break
        number=""
        kill -0 "$xvfbPid" 2>/dev/null || break
        sleep 0.1
    done
    rm -f "$numberFile"
    if [[ ! $number =~ ^[0-9]+$ ]]; then
        echo "Xvfb (from the xvfb package) did not start or name its display within ten seconds" >&2
        return 1
    fi
    export DISPLAY=:$number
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
