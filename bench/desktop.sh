#!/usr/bin/env bash
# Measures the intro: one frame pass against its floor on SDL's software renderer, the scroller
# alone, heap allocations per pass, start-up time and peak memory under X. Ends with one line
# "full/floor: R.RR, allocations/pass: N, scroller/floor: S.SS" to compare runs by.
# Usage: bench/desktop.sh [--quick] [--no-build]
#   --quick     fewer and shorter repetitions (what CI runs; noisier figures)
#   --no-build  use build-test as it is
set -euo pipefail
cd "$(dirname "$0")/.."

repetitions=15
minTime=0.2
build=1
for argument in "$@"; do
    case $argument in
    --quick) repetitions=5 minTime=0.05 ;;
    --no-build) build=0 ;;
    *)
        echo "usage: bench/desktop.sh [--quick] [--no-build]" >&2
        exit 2
        ;;
    esac
done

if ((build)); then
    bash scripts/install-deps.sh --test
    bash scripts/build-tests.sh frame_bench present_probe marsh-waltz >/dev/null
fi

# Repetitions of all passes interleaved at random, so that a busy moment of the machine does
# not fall on one kind of pass only; the figures are medians of processor time.
frames=$(mktemp)
trap 'rm -f "$frames"' EXIT
build-test/bench/frame_bench --benchmark_repetitions="$repetitions" \
    --benchmark_min_time="$minTime" --benchmark_enable_random_interleaving=true \
    --benchmark_report_aggregates_only=true --benchmark_color=false |
    grep -v -E '_(mean|stddev|cv) ' | tee "$frames"

echo
bash bench/startup.sh build-test

echo
tail -n 1 "$frames"
