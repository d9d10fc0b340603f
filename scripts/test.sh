#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test headless: its own X server for the tests
# that need a display, and SDL's dummy audio driver instead of a sound card.
# Usage: scripts/test.sh [CTEST_ARGUMENTS...]
#   With no arguments: every test, then the gates of scripts/checks.sh and the web, Windows,
#   arm64, Wayland and console tests (what CI runs); the runs of minutes that prove only that
#   something lasts or repeats are scripts/long-runs.sh's. Each stage's output goes to
#   build-logs/STAGE.log (the end of it is shown when the stage fails; the gates' own logs are in
#   build-logs/gates/), each stage and background job has a bound past which it is stopped with a
#   report of what it was doing, and a table of the stages' times and results ends the run.
#   With arguments: only ctest with them, no gates; e.g. -L unit, -LE slow, -R Greeting.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/common.sh
# Its gcc builds compile through ccache, its cache beside the libraries' (bound into the clean
# room like them): a second run compiles only what changed.
export MARSH_WALTZ_COMPILER_CACHE=1 CCACHE_DIR=$cacheRoot/ccache

# A quick run: just the tests the arguments pick, with their output as it comes.
if (($# > 0)); then
    bash scripts/install-deps.sh --test
    bash scripts/wayland-deps.sh
    bash scripts/build-tests.sh
    source scripts/xvfb.sh
    trap stopXvfb EXIT
    startXvfb
    export SDL_AUDIODRIVER=dummy
    ctest --test-dir build-test --output-on-failure -j"$jobs" "$@"
    exit
fi

# Every stage and job runs through the shared helper's step runner, its log build-logs/NAME.log,
# its row in the table at the end, each with a bound: well inside the clean room's 85 minutes, so
# that one that hangs is stopped and says what it was doing while the run can still report.
stepLogs="build-logs"
stepName=test.sh
rm -rf "$stepLogs"
mkdir -p "$stepLogs"
runStarted=$EPOCHSECONDS
# The background jobs not joined yet: their process and start.
declare -A jobPid jobStarted
# The stages run side by side at the end.
sideBySide=()

minutes() { echo $(($1 * 60)); }

# stage BOUND_MINUTES NAME COMMAND...: a foreground stage; a failing one ends the run, with the end
# of its log (ctest's summary of failures, say) shown.
stage() {
    step --announce --tail 60 --bound "$(minutes "$1")" "$2" "${@:3}"
}

# The table of stages, at the end of every run, failed or not.
printTable() {
    echo
    stepTable stage
    times >"$stepLogs/whole.cpu"
    printf '%-46s %8s %8s\n' "whole" $((EPOCHSECONDS - runStarted)) \
        "$(cpuSeconds "$stepLogs/whole.cpu")"
    echo "logs: $PWD/$stepLogs"
}

finish() {
    local status=$? name
    stopRunningStep
    for name in "${sideBySide[@]}"; do
        stopTree "$name"
    done
    # Background jobs still running when a stage failed: stopped with their children.
    for name in "${!jobPid[@]}"; do
        if isRunning "${jobPid[$name]}"; then
            stopTree "${jobPid[$name]}"
            recordStep "$name (background)" "" "stopped: a stage failed"
        elif [[ $(cat "$(stepLog "$name").status" 2>/dev/null) == 0 ]]; then
            recordStep "$name (background)" "" "ended, not needed yet"
        else
            # Failed or stopped by its bound before its join: what it showed, now.
            cat "$(stepLog "$name").report" >&2 2>/dev/null || true
        fi
    done
    stopXvfb
    printTable
    exit "$status"
}
source scripts/xvfb.sh
trap finish EXIT

# startJob [--after JOB | --even-after JOB] BOUND_MINUTES NAME COMMAND...: runs a long job that no
# stage before its join needs, in the background, niced, so that it takes the cores only while
# the foreground stages wait (ctest on the display's refresh, the browsers, Wine). With --after it
# first waits for that job (on the lock it holds while it runs), and does not start if that one
# failed; with --even-after it starts all the same. Its row's time runs from here; what a failure
# shows is kept for its join.
startJob() {
    local after="" evenFailed=0
    if [[ $1 == --after || $1 == --even-after ]]; then
        [[ $1 == --after ]] || evenFailed=1
        after=$2
        shift 2
    fi
    local bound=$1 name=$2 lock
    shift 2
    local row="$name (background)" mark
    mark=$(stepLog "$name")
    echo "== $name starts in the background (log: $mark)"
    recordStep "$row" "" running
    jobStarted[$name]=$EPOCHSECONDS
    # Taken here, before the job's dependents can ask for it; the job's copy of it is the one
    # held, and the command itself gets none, so that a server it leaves running cannot hold it.
    exec {lock}>"$mark.lock"
    flock "$lock"
    (
        status=0
        if [[ -n $after ]] && ! awaitJob "$after" && ((evenFailed == 0)); then
            echo "not started: $after failed" >"$mark"
            recordStep "$row" 0 "FAILED (not started: $after failed)"
            status=1
        fi
        if ((status == 0)); then
            (step --bound "$(minutes "$bound")" --log "$mark" "$row" nice -n 15 "$@") \
                {lock}>&- 2>"$mark.report" || status=$?
        fi
        recordStep "$row" "$((EPOCHSECONDS - jobStarted[$name]))" ""
        echo "$status" >"$mark.status"
        exit "$status"
    ) </dev/null &
    jobPid[$name]=$!
    exec {lock}>&-
}

# awaitJob NAME: waits for the job to end, on the lock it holds while it runs, and is true when it
# passed; unlike joinJob it works in any subshell of the run, as the job need not be its child.
awaitJob() {
    local waiting
    exec {waiting}<"$(stepLog "$1").lock"
    flock --shared "$waiting"
    exec {waiting}<&-
    [[ $(cat "$(stepLog "$1").status" 2>/dev/null) == 0 ]]
}

# joinJob NAME: waits for the job, which from then on runs at the foreground's priority: nothing
# else is on the run's longest path while it waits. Its row gets how long the run waited. A failed
# job shows the end of its log (or what it was doing when its bound stopped it) and fails (which
# ends the run unless the caller tests it).
joinJob() {
    local name=$1 waitStarted=$EPOCHSECONDS status=0
    hurry "${jobPid[$name]}"
    wait "${jobPid[$name]}" || status=$?
    unset 'jobPid[$name]'
    if ((status != 0)); then
        cat "$(stepLog "$name").report" >&2
        return 1
    fi
    recordStep "$name (background)" "" "ok, waited for $((EPOCHSECONDS - waitStarted)) s"
}

# One more test at once than cores: the tests on the shared display take turns in one slot (their
# RESOURCE_LOCK display), the slow ones on private X servers in another (private_display), and
# the rest fill the third; most of them wait on a display's refresh rather than compute. The
# Wayland tests wait for KWin, which comes with the editions' packages: they run at the end. The
# two-minute run with music (label long) is scripts/long-runs.sh's.
runCtest() {
    ctest --test-dir build-test --output-on-failure -j"$((jobs + 1))" -LE 'wayland|long'
}

# The bounds below are in minutes, each some three to ten times the stage's or job's time on two
# cores with every cache empty (the README's table), and all inside the clean room's 85.

# The packages of the desktop's tests first; the editions' toolchains, browsers, Wine and qemu
# (most of the download and of dpkg's work) install while the tests build: first the web
# edition's (emscripten, the browsers, Node.js), as the browsers' stage comes first after ctest
# and its build was still waiting for the others' when ctest ended (24 to 83 s warm). A minute
# each, warm or cold; a slow mirror may take several.
stage 20 packages bash scripts/install-together.sh "install-deps.sh --test"
startJob 30 "web packages" bash scripts/install-together.sh "web-deps.sh --test"
# shellcheck disable=SC2016  # a command line for the job's shell
startJob --even-after "web packages" 30 "edition packages" bash -c 'bash \
    scripts/install-together.sh "windows-deps.sh --test" "arm64-deps.sh --test" console-deps.sh \
    wayland-deps.sh && bash scripts/arm64-deps.sh --test'

# The long jobs whose inputs are then there: the arm64 root (mostly emulated package scripts), the
# arm64 builds and the unit tests under qemu, which need no display, and the web edition's
# libraries and builds (its libraries cached per recipe; a warm cache answers at once). Cold,
# niced beside the foreground, each is the better part of the run.
sudo=()
(($(id -u) == 0)) || sudo=(sudo)
startJob --after "edition packages" 45 "arm64 root" "${sudo[@]}" bash tests/arm64/arm64_root.sh
startJob --after "edition packages" 45 "arm64 builds and unit tests" \
    bash tests/arm64/run.sh unit
startJob --after "web packages" 50 "web libraries and builds" \
    bash tests/web/run.sh --build-only

# Two minutes cold, seconds warm; once ccache is installed (with the test packages).
stage 30 "build the tests" bash scripts/build-tests.sh

# The gates' sanitized build, clang-tidy's first reading of the tests' build, and the Windows
# edition's libraries and builds (with the icon maker just built), while ctest waits on the
# display. A failure in the gates' build is left to the gates, which build again and report it
# among the others; the gate of clang-tidy reads again only what was not found clean. The reading
# has 50 minutes: cold on two cores, niced beside the whole run, it took 21 (up to 37 in an
# earlier shape of the run).
startJob 30 "gate builds" bash scripts/checks.sh --build-only
startJob 50 "clang-tidy's first reading" bash scripts/checks.sh --first-reading
startJob --after "edition packages" 45 "Windows libraries and builds" env \
    MARSH_WALTZ_ICON_MAKER="$PWD/build-test/tools/icon/marsh-waltz-make-icon" \
    bash tests/windows/run.sh --build-only
# What the release refuses and leaves behind when it fails, in seconds. (Its files built twice
# and compared, two whole releases, are scripts/long-runs.sh's.)
startJob --after "edition packages" 10 "release's refusals" bash tests/release/run.sh refusals
# The disk image of the small virtual machine whose Linux console the package is tested on: a
# bare Debian root (cached), the package installed by apt, the image made. Cold beside the whole
# run, niced, the root alone took 846 s. The machine itself boots in the last stage: niced
# beside ctest and the browsers it got a few percent of the cores, and its kernel did not start
# within its 180 s.
startJob --after "edition packages" 45 "console image" bash tests/console/run.sh --prepare
startXvfb
export SDL_AUDIODRIVER=dummy
# Four to five minutes, cold or warm; every test has a limit of its own inside this.
stage 40 ctest runCtest

# The code-health, sanitizer and memory gates and the benchmark figures, on the same X server, in
# the background once their build is done: what they compute fills the cores that the browsers,
# Wine and qemu leave while they wait on their frames, and they are joined last. A failure in the
# gates' build is theirs to report, so they start whatever it ended with. A minute warm; cold,
# their last, clang-tidy's, waits for the first reading (hence the 50 minutes): the memcheck and
# the figures, on about one core, ran alone at the end of the run after the reading, and now
# beside it.
startJob --even-after "gate builds" 50 gates bash scripts/checks.sh

# The web edition in headless Chromium and Firefox. Three to five minutes.
joinJob "web packages"
joinJob "web libraries and builds"
stage 25 web bash tests/web/run.sh

# Side by side, each on an X server of its own, as each waits on something else: the Windows
# edition under Wine, its icon cut by the icon maker built above; the arm64 edition under qemu,
# its unit tests run above, then the program on screen and the package in the arm64 root; and the
# intro under KWin. Two to three minutes, KWin's one. Alone on two cores each keeps less than one
# core busy (arm64 0.8, KWin 0.8, Wine 0.4), and the three together about two; beside the browsers
# and the console's machine as well, the emulated intro drew one pass a second and KWin's showed
# no greeting within a minute, so the browsers run before them and the machine after them.
joinJob "edition packages"
joinJob "Windows libraries and builds"
joinJob "arm64 builds and unit tests"
joinJob "arm64 root"
(stage 20 Windows env MARSH_WALTZ_ICON_MAKER="$PWD/build-test/tools/icon/marsh-waltz-make-icon" \
    bash tests/windows/run.sh) &
sideBySide=($!)
(stage 20 arm64 bash tests/arm64/run.sh screen package) &
sideBySide+=($!)
# The intro under a headless KWin, each case a compositor of its own.
(stage 10 Wayland ctest --test-dir build-test --output-on-failure -L wayland) &
sideBySide+=($!)
failed=0
for pid in "${sideBySide[@]}"; do
    wait "$pid" || failed=1
done
sideBySide=()

# The package on the Linux console of the small virtual machine, from the image made in the
# background: boot, scene and ends, 45 s, its phases bounded inside (tests/console/console_test.sh).
# Alone: booted in KWin's lane once its cases were done, it ran beside the emulated arm64 intro
# whenever that one was slow to start, which on a busy machine then drew fewer than 12 passes in a
# minute and failed its check that the plovers step.
if joinJob "console image"; then
    (stage 10 console bash tests/console/run.sh --boot) &
    sideBySide=($!)
    wait "$!" || failed=1
    sideBySide=()
else
    failed=1
fi
# The gates wait for clang-tidy's first reading, a job of its own that no join names: it is
# hurried with them, as nothing else of the run is left.
hurry "${jobPid["clang-tidy's first reading"]}"
joinJob gates || failed=1
joinJob "release's refusals" || failed=1
((failed == 0)) || exit 1
