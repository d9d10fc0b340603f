#!/usr/bin/env bash
# Start-up and memory of the real intro under X: the time from process start to the first
# presented frame (median of several starts), and the peak resident memory over a 10-second run.
# Usage: bench/startup.sh BUILD_DIR   (from the repository root; BUILD_DIR holds desktop/marsh-waltz
# and bench/libpresent_probe.so). Uses $DISPLAY if it answers, else a private Xvfb.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:?usage: bench/startup.sh BUILD_DIR}
binary=$build/desktop/marsh-waltz
probe=$(realpath "$build/bench/libpresent_probe.so")
starts=5
runSeconds=10

source scripts/xvfb.sh
source scripts/intro-window.sh
trap stopXvfb EXIT
ensureDisplay
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}

work=$(mktemp -d)
trap 'rm -rf "$work"; stopXvfb' EXIT

# Starts the intro, waits for its first presented frame, keeps it running for $1 seconds, reads
# its peak resident memory, ends it with Escape. Prints "startupMs peakKiB".
measure() {
    local keep=$1 stamp=$work/presented
    rm -f "$stamp"
    local started
    started=$(date +%s%N)
    MARSH_WALTZ_PRESENT_PROBE=$stamp LD_PRELOAD=$probe "$binary" &
    local pid=$!
    for _ in $(seq 300); do
        [[ -s "$stamp" ]] && break
        sleep 0.1
    done
    if [[ ! -s "$stamp" ]]; then
        kill "$pid" 2>/dev/null || true
        echo "no frame presented within 30 s" >&2
        return 1
    fi
    sleep "$keep"
    local peak
    peak=$(awk '/^VmHWM:/ {print $2}' "/proc/$pid/status")
    escapeWindowsOf "$pid"
    local status=0
    wait "$pid" || status=$?
    if [[ $status -ne 0 ]]; then
        echo "the intro ended with status $status" >&2
        return 1
    fi
    echo "$(( ($(cat "$stamp") - started) / 1000000 )) $peak"
}

result=$(measure "$runSeconds")
read -r firstMs peakKiB <<<"$result"
times=("$firstMs")
for _ in $(seq $((starts - 1))); do
    result=$(measure 0)
    times+=("${result%% *}")
done
median=$(printf '%s\n' "${times[@]}" | sort -n | sed -n "$(((starts + 1) / 2))p")

echo "start-up to first presented frame: ${median} ms median of $starts starts (${times[*]} ms)"
echo "peak resident memory over a ${runSeconds} s run: $((peakKiB / 1024)) MiB (${peakKiB} KiB)"
