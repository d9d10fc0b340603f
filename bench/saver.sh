#!/usr/bin/env bash
# Measures the screensaver hack against the intro: processor time a second of wall time in a
# 320x180 preview (the hack on the root of a screen that size) and at 1920x1080, beside the intro
# full screen at 1920x1080; and the hack's memory (VmRSS) early and late in a longer run, which a
# screensaver that runs for hours must keep flat. Each on a private Xvfb, silent.
# Prints one line a case, then "hack 1080p/intro: R.RR, preview/intro: P.PP, memory growth: G kB".
# Usage: bench/saver.sh [SECONDS]   (per case; the memory run is three times as long)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-20}

bash scripts/install-deps.sh --test >/dev/null
bash scripts/build-tests.sh marsh-waltz marsh-waltz-hack >/dev/null
hack=$PWD/build-test/screensaver/tree/libexec/xscreensaver/marsh-waltz
intro=$PWD/build-test/desktop/marsh-waltz

source scripts/xvfb.sh
work=$(mktemp -d)
trap 'stopXvfb; rm -rf "$work"' EXIT
export SDL_AUDIODRIVER=dummy

# Processor time (user and system) of a process in clock ticks.
ticks() {
    awk '{ print $14 + $15 }' "/proc/$1/stat"
}
residentKilobytes() {
    awk '/^VmRSS:/ { print $2 }' "/proc/$1/status"
}

# measure LABEL SIZE SECONDS COMMAND...: starts COMMAND on a private Xvfb of SIZE, lets it settle for
# three seconds, then prints its processor time a second over SECONDS and sets cpuShare (percent of
# one core), rssEarly and rssLate (kB, at the start and the end of the measured span).
measure() {
    local label=$1 size=$2 span=$3 pid start end hz
    shift 3
    startXvfbOfSize "$size"
    # From the repository root, where the intro finds resources/; the hack finds its own.
    "$@" >"$work/out" 2>&1 &
    pid=$!
    sleep 3
    hz=$(getconf CLK_TCK)
    start=$(ticks "$pid")
    rssEarly=$(residentKilobytes "$pid")
    sleep "$span"
    end=$(ticks "$pid")
    rssLate=$(residentKilobytes "$pid")
    kill -TERM "$pid"
    wait "$pid" || true
    stopXvfb
    cpuShare=$(((end - start) * 100 * 100 / (hz * span)))
    printf '%-34s %3d.%02d %% of a core, %6d kB resident\n' "$label" $((cpuShare / 100)) \
        $((cpuShare % 100)) "$rssLate"
}

measure "intro full screen 1920x1080" 1920x1080 "$seconds" "$intro"
introShare=$cpuShare
measure "hack, 320x180 preview" 320x180 "$seconds" "$hack" --root
previewShare=$cpuShare
measure "hack, 1920x1080" 1920x1080 "$seconds" "$hack" --root
hackShare=$cpuShare
measure "hack, 1920x1080, memory run" 1920x1080 $((seconds * 3)) "$hack" --root
echo "hack memory: ${rssEarly} kB after 3 s, ${rssLate} kB after $((seconds * 3 + 3)) s"
echo "load average: $(cut -d ' ' -f 1-3 /proc/loadavg)"
awk -v h="$hackShare" -v p="$previewShare" -v i="$introShare" -v e="$rssEarly" -v l="$rssLate" \
    'BEGIN { printf "hack 1080p/intro: %.2f, preview/intro: %.2f, memory growth: %d kB\n",
             h / i, p / i, l - e }'
