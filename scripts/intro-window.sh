# shellcheck shell=bash
# Sourced by what starts the real intro on an X display and ends it as a viewer does (the
# reliability and install tests, the start-up benchmark, the README's picture): isRunning PID...
# (from the shared helper), sendEscape WINDOW, and escapeWindowsOf PID, Escape to every mapped
# window of the process. Needs xdotool.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

# Sends Escape to WINDOW. xdotool fakes the press through XTEST while the window has the focus, but
# sends the release as an event to the window once it has lost it: an intro that ends between the
# two would leave Escape held down in the X server, and the server's key repeat would then end
# every later intro on that display at once. So the release is always faked as well; the server
# drops the release of a key that is not down.
sendEscape() {
    xdotool key --window "$1" Escape 2>/dev/null || true
    xdotool keyup Escape 2>/dev/null || true
}

# escapeWindowsOf PID: Escape to each window of PID that is mapped now (SDL may replace its first
# window when the renderer needs another visual, and keys sent to that one are lost).
escapeWindowsOf() {
    local window
    for window in $(xdotool search --onlyvisible --pid "$1" 2>/dev/null || true); do
        sendEscape "$window"
    done
}
