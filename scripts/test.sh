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

# A quick run: just the tests the arguments pick, with their output as it comes.
if (($# > 0)); then
    bash scripts/install-deps.sh --test
    cmake -S . -B build-test -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMARSH_WALTZ_TESTS=ON \
        -DMARSH_WALTZ_WERROR=ON >/dev/null
    cmake --build build-test -j"$jobs"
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
    printf '%-34s %8s  %s\n' stage "wall (s)" result
    for stage in "${stages[@]}"; do
        printf '%-34s %8s  %s\n' "$stage" "${took[$stage]:--}" "${verdict[$stage]:-running}"
    done
    printf '%-34s %8s\n' "whole" $((EPOCHSECONDS - runStarted))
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
    local name=$1 started=$EPOCHSECONDS status=0
    shift
    stages+=("$name")
    echo "== $name (log: $(logOf "$name"))"
    # errexit is off around the subshell, so that its status can be taken, and on inside it.
    set +e
    (
        set -e
        "$@"
    ) >"$(logOf "$name")" 2>&1 </dev/null
    status=$?
    set -e
    took[$name]=$((EPOCHSECONDS - started))
    if ((status != 0)); then
        verdict[$name]="FAILED (exit status $status)"
        showFailure "$name" 60
        exit 1
    fi
    verdict[$name]=ok
}

# startJob NAME COMMAND...: runs a long job that no stage before its join needs, in the
# background, niced, so that it takes the cores only while the foreground stages wait (ctest on
# the display's refresh, the browsers, Wine).
startJob() {
    local name=$1
    shift
    stages+=("$name (background)")
    echo "== $name starts in the background (log: $(logOf "$name"))"
    # The job writes the time it ended, for its row in the table.
    # shellcheck disable=SC2016  # expanded by the job's own shell
    setsid bash -c 'nice -n 15 "$@"; status=$?; echo "$EPOCHSECONDS" >"$0"; exit "$status"' \
        "$(logOf "$name").ended" "$@" >"$(logOf "$name")" 2>&1 </dev/null &
    jobPid[$name]=$!
    jobStarted[$name]=$EPOCHSECONDS
}

# joinJob NAME: waits for the job; its row gets its whole time and how long the run waited. A
# failed job shows the end of its log and fails (which ends the run unless the caller tests it).
joinJob() {
    local name=$1 waitStarted=$EPOCHSECONDS status=0
    wait "${jobPid[$name]}" || status=$?
    unset "jobPid[$name]"
    took["$name (background)"]=$(($(cat "$(logOf "$name").ended") - jobStarted[$name]))
    if ((status != 0)); then
        verdict["$name (background)"]="FAILED (exit status $status)"
        showFailure "$name"
        return 1
    fi
    verdict["$name (background)"]="ok, waited for $((EPOCHSECONDS - waitStarted)) s"
}

# Every stage's packages in one apt-get: each install script, with MARSH_WALTZ_PACKAGE_LIST set,
# adds what it would install to that list and stops there (the arm64 one adds the architecture
# first). Each stage's own script still installs whatever is missing.
installEverything() {
    local list script
    list=$(mktemp)
    for script in "install-deps.sh --test" "web-deps.sh --test" "windows-deps.sh --test" \
        "arm64-deps.sh --test"; do
        # shellcheck disable=SC2086  # the script and its option, split on purpose
        MARSH_WALTZ_PACKAGE_LIST=$list bash scripts/$script
    done
    mapfile -t packages < <(sort -u "$list")
    rm -f "$list"
    installPackages "${packages[@]}"
    # Enables qemu for arm64 programs, which the arm64 root's packages' scripts need.
    bash scripts/arm64-deps.sh --test
}

buildTests() {
    cmake -S . -B build-test -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMARSH_WALTZ_TESTS=ON \
        -DMARSH_WALTZ_WERROR=ON
    cmake --build build-test -j"$jobs"
}

# One more test at once than cores: the tests on the shared display take turns in one slot (their
# RESOURCE_LOCK display), the slow ones on private X servers in another (private_display), and
# the rest fill the third; most of them wait on a display's refresh rather than compute.
runCtest() {
    ctest --test-dir build-test --output-on-failure -j"$((jobs + 1))"
}

stage packages installEverything

# The long jobs whose inputs now exist: the arm64 root (mostly emulated package scripts), the arm64
# builds and the unit tests under qemu, which need no display, and the web edition's libraries and
# builds (its libraries cached per recipe; a warm cache answers at once).
sudo=()
(($(id -u) == 0)) || sudo=(sudo)
startJob "arm64 root" "${sudo[@]}" bash tests/arm64/arm64_root.sh
startJob "arm64 builds and unit tests" bash tests/arm64/run.sh unit
startJob "web libraries and builds" bash tests/web/run.sh --build-only

stage "build the tests" buildTests

# The gates' builds and the Windows edition's libraries and builds (with the icon maker just
# built), while ctest waits on the display. A failure in the gates' builds is left to the gates,
# which build again and report it among the others.
startJob "gate builds" bash scripts/checks.sh --build-only
startJob "Windows libraries and builds" env \
    MARSH_WALTZ_ICON_MAKER="$PWD/build-test/tools/icon/marsh-waltz-make-icon" \
    bash tests/windows/run.sh --build-only
startXvfb
export SDL_AUDIODRIVER=dummy
stage ctest runCtest

# The code-health, sanitizer and memory gates and the benchmark figures, on the same X server.
joinJob "gate builds" || true
stage gates bash scripts/checks.sh

# The web edition in headless Chromium and Firefox.
joinJob "web libraries and builds"
stage web bash tests/web/run.sh

# The Windows edition under Wine, its icon cut by the icon maker built above.
joinJob "Windows libraries and builds"
stage Windows env MARSH_WALTZ_ICON_MAKER="$PWD/build-test/tools/icon/marsh-waltz-make-icon" \
    bash tests/windows/run.sh

# The arm64 edition under qemu: its unit tests (above), the program on screen, the package in the
# arm64 root.
joinJob "arm64 builds and unit tests"
joinJob "arm64 root"
stage arm64 bash tests/arm64/run.sh screen package
