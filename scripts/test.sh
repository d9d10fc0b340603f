#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test headless: its own X server for the tests
# that need a display, and SDL's dummy audio driver instead of a sound card.
# Usage: scripts/test.sh [CTEST_ARGUMENTS...]
#   With no arguments: every test, then the gates of scripts/checks.sh and the web, Windows and
#   arm64 editions' tests (what CI runs). Each stage's output goes to build-logs/STAGE.log (the
#   end of it is shown when the stage fails), and a table of the stages' times ends the run.
#   With arguments: only ctest with them, no gates; e.g. -L unit, -LE slow, -R Greeting.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/common.sh
# Its gcc builds compile through ccache, its cache beside the libraries' (bound into the clean
# room like them): a second run compiles only what changed.
export MARSH_WALTZ_COMPILER_CACHE=1 CCACHE_DIR=$cacheRoot/ccache

# The tests' build, once ccache is installed (with the test packages).
buildTests() {
    source scripts/compiler-cache.sh
    cmake -S . -B build-test -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMARSH_WALTZ_TESTS=ON \
        -DMARSH_WALTZ_WERROR=ON "${compilerCache[@]}" >/dev/null
    cmake --build build-test -j"$jobs"
}

# A quick run: just the tests the arguments pick, with their output as it comes.
if (($# > 0)); then
    bash scripts/install-deps.sh --test
    buildTests
    source scripts/xvfb.sh
    trap stopXvfb EXIT
    startXvfb
    export SDL_AUDIODRIVER=dummy
    ctest --test-dir build-test --output-on-failure -j"$jobs" "$@"
    exit
fi

logs="build-logs"
rm -rf "$logs"
mkdir -p "$logs"
runStarted=$EPOCHSECONDS
stages=()
declare -A took verdict
# Background jobs: their process (each leads a process group of its own) and start.
declare -A jobPid jobStarted

logOf() {
    printf '%s/%s.log' "$logs" "$(printf '%s' "$1" | tr -c 'A-Za-z0-9._-' '-')"
}

showFailure() {
    echo "$1 failed; the last lines of $(logOf "$1"):" >&2
    tail -n "${2:-40}" "$(logOf "$1")" | sed 's/^/    /' >&2
}

# The table of stages, at the end of every run, failed or not.
printTable() {
    local stage
    echo
    printf '%-46s %8s  %s\n' stage "wall (s)" result
    for stage in "${stages[@]}"; do
        printf '%-46s %8s  %s\n' "$stage" "${took[$stage]:--}" "${verdict[$stage]:-running}"
    done
    printf '%-46s %8s\n' "whole" $((EPOCHSECONDS - runStarted))
    echo "logs: $PWD/$logs"
}

finish() {
    local status=$? name
    # Background jobs still running when a stage failed: stopped with their children.
    for name in "${!jobPid[@]}"; do
        if [[ -f $(logOf "$name").ended ]]; then
            took["$name (background)"]=$(($(cat "$(logOf "$name").ended") - jobStarted[$name]))
            verdict["$name (background)"]="ended, not needed yet"
        else
            kill -- "-${jobPid[$name]}" 2>/dev/null || true
            verdict["$name (background)"]="stopped: a stage failed"
        fi
    done
    stopXvfb
    printTable
    exit "$status"
}
source scripts/xvfb.sh
trap finish EXIT

# stage NAME COMMAND...: runs a foreground stage, its output in its log. A failing stage ends the
# run, with the end of its log (ctest's summary of failures, say) shown.
stage() {
    startStage "$@"
    endStage "$1" || exit 1
}

# startStage NAME COMMAND... and endStage NAME: a stage begun and waited for apart, so that two
# stages that wait on different things can run side by side. endStage fails when the stage did.
declare -A stagePid stageStarted
startStage() {
    local name=$1
    shift
    stages+=("$name")
    echo "== $name (log: $(logOf "$name"))"
    stageStarted[$name]=$EPOCHSECONDS
    (
        set -e
        "$@"
    ) >"$(logOf "$name")" 2>&1 </dev/null &
    stagePid[$name]=$!
}
endStage() {
    local name=$1 status=0
    wait "${stagePid[$name]}" || status=$?
    took[$name]=$((EPOCHSECONDS - stageStarted[$name]))
    if ((status != 0)); then
        verdict[$name]="FAILED (exit status $status)"
        showFailure "$name" 60
        return 1
    fi
    verdict[$name]=ok
}

# startJob [--after JOB] NAME COMMAND...: runs a long job that no stage before its join needs, in
# the background, niced, so that it takes the cores only while the foreground stages wait (ctest
# on the display's refresh, the browsers, Wine). With --after it first waits for that job, and
# does not start if that one failed.
startJob() {
    local after=
    if [[ $1 == --after ]]; then
        after=$(logOf "$2")
        shift 2
    fi
    local name=$1
    shift
    stages+=("$name (background)")
    echo "== $name starts in the background (log: $(logOf "$name"))"
    # The job leaves the time it ended and its status beside its log, for its row in the table
    # and for the jobs that come after it.
    # shellcheck disable=SC2016,SC2094  # expanded by the job's own shell; the log names its marks
    setsid bash -c '
        mark=$1 after=$2 status=
        shift 2
        if [[ -n $after ]]; then
            until [[ -f $after.status ]]; do sleep 1; done
            [[ $(<"$after.status") == 0 ]] || { echo "not started: $after says it failed"; status=1; }
        fi
        if [[ -z $status ]]; then nice -n 15 "$@"; status=$?; fi
        echo "$EPOCHSECONDS" >"$mark.ended"
        echo "$status" >"$mark.status"
        exit "$status"' \
        job "$(logOf "$name")" "$after" "$@" >"$(logOf "$name")" 2>&1 </dev/null &
    jobPid[$name]=$!
    jobStarted[$name]=$EPOCHSECONDS
}

# joinJob NAME: waits for the job; its row gets its whole time and how long the run waited. A
# failed job shows the end of its log and fails (which ends the run unless the caller tests it).
joinJob() {
    local name=$1 waitStarted=$EPOCHSECONDS status=0
    wait "${jobPid[$name]}" || status=$?
    unset 'jobPid[$name]'
    took["$name (background)"]=$(($(cat "$(logOf "$name").ended") - jobStarted[$name]))
    if ((status != 0)); then
        verdict["$name (background)"]="FAILED (exit status $status)"
        showFailure "$name"
        return 1
    fi
    verdict["$name (background)"]="ok, waited for $((EPOCHSECONDS - waitStarted)) s"
}

# One more test at once than cores: the tests on the shared display take turns in one slot (their
# RESOURCE_LOCK display), the slow ones on private X servers in another (private_display), and
# the rest fill the third; most of them wait on a display's refresh rather than compute.
runCtest() {
    ctest --test-dir build-test --output-on-failure -j"$((jobs + 1))"
}

# The packages of the desktop's tests first; the editions' toolchains, browsers, Wine and qemu
# (most of the download and of dpkg's work) install while the tests build.
stage packages bash scripts/install-together.sh "install-deps.sh --test"
# shellcheck disable=SC2016  # a command line for the job's shell
startJob "edition packages" bash -c 'bash scripts/install-together.sh "web-deps.sh --test" \
    "windows-deps.sh --test" "arm64-deps.sh --test" && bash scripts/arm64-deps.sh --test'

# The long jobs whose inputs are then there: the arm64 root (mostly emulated package scripts), the
# arm64 builds and the unit tests under qemu, which need no display, and the web edition's
# libraries and builds (its libraries cached per recipe; a warm cache answers at once).
sudo=()
(($(id -u) == 0)) || sudo=(sudo)
startJob --after "edition packages" "arm64 root" "${sudo[@]}" bash tests/arm64/arm64_root.sh
startJob --after "edition packages" "arm64 builds and unit tests" \
    bash tests/arm64/run.sh unit
startJob --after "edition packages" "web libraries and builds" \
    bash tests/web/run.sh --build-only

stage "build the tests" buildTests

# The gates' builds and the Windows edition's libraries and builds (with the icon maker just
# built), while ctest waits on the display. A failure in the gates' builds is left to the gates,
# which build again and report it among the others.
startJob "gate builds" bash scripts/checks.sh --build-only
startJob --after "edition packages" "Windows libraries and builds" env \
    MARSH_WALTZ_ICON_MAKER="$PWD/build-test/tools/icon/marsh-waltz-make-icon" \
    bash tests/windows/run.sh --build-only
# The release's files built twice and compared, and its refusals: no display and no time limits,
# so it can take whatever the foreground stages leave idle until the end.
startJob --after "edition packages" "release built twice" \
    bash tests/release/run.sh
startXvfb
export SDL_AUDIODRIVER=dummy
stage ctest runCtest

# The code-health, sanitizer and memory gates and the benchmark figures, on the same X server.
joinJob "gate builds" || true
stage gates bash scripts/checks.sh

# The web edition in headless Chromium and Firefox.
joinJob "edition packages"
joinJob "web libraries and builds"
stage web bash tests/web/run.sh

# Side by side, each on an X server of its own, as each waits on something else: the Windows
# edition under Wine, its icon cut by the icon maker built above; and the arm64 edition under
# qemu, its unit tests run above, then the program on screen and the package in the arm64 root.
joinJob "Windows libraries and builds"
joinJob "arm64 builds and unit tests"
joinJob "arm64 root"
startStage Windows env MARSH_WALTZ_ICON_MAKER="$PWD/build-test/tools/icon/marsh-waltz-make-icon" \
    bash tests/windows/run.sh
startStage arm64 bash tests/arm64/run.sh screen package
failed=0
endStage Windows || failed=1
endStage arm64 || failed=1
joinJob "release built twice" || failed=1
((failed == 0)) || exit 1
