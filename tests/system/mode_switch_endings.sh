#!/usr/bin/env bash
# The intro on a private Xvfb at 2560x1440 with a 1920x1080 mode added through xrandr, so that it
# really switches the display mode, without and with a window manager (openbox). Each way of
# ending it must give the mode back: SIGHUP, SIGINT and SIGTERM end it as a normal run (exit 0,
# nothing written); a window destroyed by another program (xdotool windowclose, which sends no
# close request) ends it with the report (a "panic: " line, then "while playing") and exit 2, not
# a hang. Prints a table of the cases.
# Usage: mode_switch_endings.sh BINARY RESOURCES_DIR START_OPENBOX   (needs Xvfb, xrandr, xdotool,
#   openbox; START_OPENBOX is the tests' start-openbox)
set -euo pipefail

binary=$(realpath "$1")
resources=$(realpath "$2")
startOpenbox=$(realpath "$3")
source "$(dirname "$(realpath "$0")")/../reliability/run_intro.sh"

work=$(mktemp -d)
windowManagerPid=""
cleanUp() {
    [[ -z "$windowManagerPid" ]] || kill "$windowManagerPid" 2>/dev/null || true
    stopXvfb
    rm -rf "$work"
}
trap cleanUp EXIT
startXvfbOfSize 2560x1440
requireDisplay
export SDL_AUDIODRIVER=dummy
useRuntimeDirectoryIn "$work"
cp -r "$resources" "$work/resources"

# The mode the intro asks for, at 60 Hz (cvt 1920 1080 60).
xrandr --newmode 1920x1080_60 173.00 1920 2048 2248 2576 1080 1083 1088 1120 -hsync +vsync
xrandr --addmode screen 1920x1080_60
screenSize() {
    xrandr | sed -n 's/^Screen 0:.*current \([0-9]*\) x \([0-9]*\),.*/\1x\2/p'
}

failures=0
# runCase WINDOW_MANAGER ENDING EXPECTED_STATUS EXPECTED_REPORT (a glob; "" for a normal end)
runCase() {
    local manager=$1 ending=$2 expectedStatus=$3 expectedLine=$4
    local pid window="" started sizeDuring sizeAfter status=hang line="" took
    rm -f "$work/stderr"
    # A shell leaves SIGINT ignored in its background jobs, and SDL then leaves it so: give the
    # intro the default disposition, as a terminal would.
    (cd "$work" && exec env --default-signal=INT "$binary" >/dev/null 2>"$work/stderr") &
    pid=$!
    # The scene is up once the window SDL keeps is mapped; the first one may be replaced.
    for _ in $(seq 300); do
        window=$(xdotool search --onlyvisible --name '^Marsh Waltz$' 2>/dev/null | tail -n 1) &&
            [[ -n "$window" ]] && break
        sleep 0.1
    done
    sleep 3
    window=$(xdotool search --onlyvisible --name '^Marsh Waltz$' 2>/dev/null | tail -n 1 || true)
    sizeDuring=$(screenSize)
    started=$SECONDS
    case $ending in
        windowclose) xdotool windowclose "$window" 2>/dev/null || true ;;
        # An intro already gone is told apart below by its status and report.
        *) kill "-$ending" "$pid" 2>/dev/null || true ;;
    esac
    for _ in $(seq 200); do
        isRunning "$pid" || break
        sleep 0.1
    done
    if isRunning "$pid"; then
        kill -KILL "$pid"
        wait "$pid" 2>/dev/null || true
    else
        status=0
        wait "$pid" || status=$?
        # The report and the line after it, whatever came before; else the first line written.
        line=$(sed -n '/^panic: /{N;p;q}' "$work/stderr")
        [[ -n "$line" ]] || line=$(head -n 1 "$work/stderr")
    fi
    took=$((SECONDS - started))
    sizeAfter=$(screenSize)
    local verdict=ok
    # shellcheck disable=SC2053  # the expected line is a glob
    if [[ "$status" != "$expectedStatus" || "$line" != $expectedLine ||
        "$sizeDuring" != 1920x1080 || "$sizeAfter" != 2560x1440 ]]; then
        verdict=FAIL
        failures=$((failures + 1))
    fi
    printf '%-8s %-12s %-6s %4ss  %-9s %-9s %s  %s\n' "$manager" "$ending" "$status" "$took" \
        "$sizeDuring" "$sizeAfter" "$verdict" "${line//$'\n'/ | }"
    # The next case starts from the original mode whatever happened.
    xrandr --output screen --mode 2560x1440
}

# The X error that reveals it is BadDrawable or BadWindow, whichever request came first.
Closed=$'panic: the window was destroyed by another program (X error: Bad*)\nwhile playing'
printf '%-8s %-12s %-6s %5s  %-9s %-9s %s\n' manager ending status time during after verdict
for manager in none openbox; do
    # An openbox that maps windows (tests/common/start_openbox.cpp starts it again until it
    # does); it runs on after the helper, which prints its process id.
    [[ $manager == none ]] || windowManagerPid=$("$startOpenbox")
    runCase $manager HUP 0 ""
    runCase $manager INT 0 ""
    runCase $manager TERM 0 ""
    for _ in 1 2 3; do
        runCase $manager windowclose 2 "$Closed"
    done
done
((failures == 0))
