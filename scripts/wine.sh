# shellcheck shell=bash
# Sourced by the scripts that run the Windows edition under Wine. startWineOnXvfb DIR starts a
# private Xvfb (scripts/xvfb.sh; Wine cannot load a display driver without an X server), then
# prepares a private prefix in DIR and exports what Wine needs; stopWineAndXvfb, for the caller's
# exit trap, ends that prefix's server, whatever still runs in it, and the X server.
source "$(dirname "${BASH_SOURCE[0]}")/xvfb.sh"

startWineOnXvfb() {
    startXvfb
    startWine "$1"
}

stopWineAndXvfb() {
    stopWine
    stopXvfb
}

startWine() {
    # Without the overrides wineboot would offer to install Mono and Gecko and wait for an answer;
    # without the crash dialog a crash would wait for a click. UTF-8, so that Wine reads non-ASCII
    # folder names as they are spelt.
    export LANG=C.UTF-8 WINEPREFIX=$1 WINEARCH=win64 WINEDEBUG=-all
    export WINEDLLOVERRIDES="mscoree,mshtml="
    # The server first, kept running until stopWine, so each start of the intro skips the
    # server's own start-up (it cannot be made to stay once another start has begun it).
    mkdir -p "$WINEPREFIX"
    wineserver -p
    wineboot -u >/dev/null 2>&1
    wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f \
        >/dev/null 2>&1
}

stopWine() {
    if [[ -n "${WINEPREFIX:-}" ]]; then
        wineserver -k 2>/dev/null || true
    fi
}
