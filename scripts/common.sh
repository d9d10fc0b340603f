# shellcheck shell=bash
# Sourced by the scripts that install packages or build libraries: the one place that installs
# Debian packages, keys and locks the library caches, and runs build steps that stop at their own
# failure. Progress and failures go to standard error, so that a script's standard output stays
# its answer (a prefix, a path).
#
#   installPackages PACKAGE...   installs those still missing (one apt-get update first); with
#                                MARSH_WALTZ_PACKAGE_LIST=FILE it lists them in FILE and ends the
#                                script instead
#   aptGet ARGUMENT...           apt-get as root, non-interactive, waiting for dpkg's lock and
#                                taking turns with the other apt-gets of this machine's scripts
#   asRoot COMMAND...            COMMAND as root: directly when root, else through sudo
#   nodePackages                 the Node.js and npm packages still to install, one a line
#   npmInstall DIR               the npm packages pinned in DIR/package-lock.json (npm ci), unless
#                                the last npm ci there installed that very lock file
#   recipeKey FILE...            16 hex digits naming the files' contents together
#   buildCached NAME LABEL BUILD prints the prefix ~/.cache/marsh-waltz/NAME/LABEL, first running
#                                the function BUILD to fill it when it is not complete yet (in a
#                                fresh folder $work, installing into $prefix, with $jobs at once)
#   step [OPTION...] NAME [-C DIR] COMMAND...
#                                the one step runner: one command (in DIR) with its output in
#                                NAME's own log, its wall time, processor time and result in a
#                                table (stepTable);
#                                on failure the end of that log, and the script stops (or goes on,
#                                --keep-going); --bound SECONDS stops it then with a report of
#                                what it was doing; a build's steps are listed when it ends
#   together FUNCTION...         runs the functions (chains of steps) at once and waits for all;
#                                stops the script when a step of any of them failed
#   quietly COMMAND...           runs COMMAND, showing its output (on standard error) only when
#                                it fails
#   removeAtExit PATH            removes PATH when the script ends
#
# This file does not enter the caches' keys: what shapes a library is its recipe, given to
# recipeKey by the script that builds it.

asRoot() {
    if (($(id -u) == 0)); then
        "$@"
    else
        sudo "$@"
    fi
}

# apt waits for dpkg's lock when told to, but not for its lists' lock: an apt-get update beside
# another job's install fails at once ("Could not get lock /var/lib/apt/lists/lock"). The test
# command's jobs install and fetch at the same time, so every apt-get here takes turns on one lock.
aptGet() {
    mkdir -p "$cacheRoot"
    asRoot flock "$cacheRoot/apt.lock" env DEBIAN_FRONTEND=noninteractive apt-get -q \
        -o DPkg::Lock::Timeout=900 "$@"
}

installPackages() {
    local package missing=()
    # scripts/test.sh gathers every stage's packages for one apt-get: with this set, the calling
    # script adds its packages to that file and ends here.
    if [[ -n ${MARSH_WALTZ_PACKAGE_LIST:-} ]]; then
        printf '%s\n' "$@" >>"$MARSH_WALTZ_PACKAGE_LIST"
        exit 0
    fi
    for package in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'
        then
            missing+=("$package")
        fi
    done
    ((${#missing[@]} > 0)) || return 0
    echo "Installing: ${missing[*]}" >&2
    # The package lists of a fresh machine are empty or stale; a missing package is fetched
    # against current ones.
    aptGet update >&2
    aptGet install -y --no-install-recommends "${missing[@]}" >&2
}

# nodePackages: Debian's nodejs and npm, those of them the machine lacks: one that has its own
# Node.js (not from Debian) keeps it.
nodePackages() {
    command -v node >/dev/null || echo nodejs
    command -v npm >/dev/null || echo npm
}

# npm ci removes node_modules and installs it again every time: some 9 s of a run's longest path
# for a lock file that did not change. The lock's digest is kept in node_modules once it is in.
npmInstall() {
    local lock stamp=$1/node_modules/.installed-lock.sha256
    lock=$(sha256sum <"$1/package-lock.json")
    [[ -f $stamp && $(cat "$stamp") == "$lock" ]] && return 0
    (cd "$1" && npm ci --no-audit --no-fund --loglevel=error) && echo "$lock" >"$stamp"
}

recipeKey() {
    cat "$@" | sha256sum | cut -c1-16
}

# Where the caches live; outside the work tree, so that every checkout and the clean room share
# them.
cacheRoot=${XDG_CACHE_HOME:-$HOME/.cache}/marsh-waltz
# What the build steps may run at once.
jobs=$(nproc)
# removeAtExit PATH: PATH goes when the script ends, however it ends. The first call sets the
# script's EXIT trap; a script with an EXIT trap of its own calls removeTemporaryPaths there.
temporaryPaths=()
removeTemporaryPaths() {
    ((${#temporaryPaths[@]} == 0)) || rm -rf "${temporaryPaths[@]}"
}
removeAtExit() {
    ((${#temporaryPaths[@]} > 0)) || trap removeTemporaryPaths EXIT
    temporaryPaths+=("$1")
}

# buildCached NAME LABEL BUILD: BUILD runs in a fresh work folder with `prefix` set to the empty
# folder it installs into. The mark .complete, written after BUILD returns, says the prefix is
# whole; a prefix without it is the remains of a run that stopped, and is built again. Runs at
# once for the same prefix take turns under a lock: the second waits, then finds it complete.
buildCached() {
    local name=$1 label=$2 build=$3 back=$PWD lock built
    prefix=$cacheRoot/$name/$label
    if [[ -f $prefix/.complete ]]; then
        echo "$prefix"
        return 0
    fi
    mkdir -p "$cacheRoot/$name"
    exec {lock}>"$prefix.lock"
    if ! flock --nonblock "$lock"; then
        echo "$name: another run is building $prefix; waiting for it" >&2
        flock "$lock"
    fi
    if [[ ! -f $prefix/.complete ]]; then
        rm -rf "$prefix"
        mkdir -p "$prefix"
        work=$(mktemp -d "${TMPDIR:-/tmp}/marsh-waltz-$name.XXXXXX")
        removeAtExit "$work"
        stepName=$name
        stepLogs=$work/logs
        mkdir "$stepLogs"
        cd "$work" || exit 1
        # Plainly, so that errexit holds inside BUILD; where the caller has it ignored, BUILD's
        # failing end still stops here.
        local started=$SECONDS
        "$build"
        built=$?
        ((built == 0)) || exit "$built"
        cd "$back" || exit 1
        touch "$prefix/.complete"
        echo "$name: built in $((SECONDS - started)) s; its steps, longest first:" >&2
        stepTable --longest-first | sed 's/^/  /' >&2
        rm -rf "$work"
    fi
    exec {lock}>&-
    echo "$prefix"
}

# step [OPTION...] NAME [-C DIR] COMMAND...: the one way the scripts run a step. COMMAND runs
# (in DIR) in a process group of its own, its output in NAME's own log under $stepLogs; the step's
# row (name, wall time, processor time, result) goes into the table that stepTable prints. A
# failure shows the last lines of the log and ends the script, or with --keep-going is only
# recorded. Options:
#   --bound SECONDS   a step still running then is stopped with all it started, after a report
#                     of what it was doing (stuckReport); it counts as failed
#   --keep-going      a failure is shown and recorded, and the script goes on (stepFailures)
#   --tail LINES      how much of the log a failure shows (40)
#   --announce        says "== NAME (log: LOG)" when the step begins
#   --log FILE        the log's path, instead of one named after NAME under $stepLogs
# A function is run only where errexit holds: bash ignores errexit throughout a function whose
# failure is tested (`f || fail`), even in its subshells and jobs, so a function of several
# commands could fail in its middle unnoticed. Where it would, step refuses the function, and a
# recipe gives each command a step of its own.
step() {
    local bound=0 keepGoing=0 tailLines=40 announce=0 name directory=. log="" status=0 started
    local probe=0 watchdog="" outlived cpu
    while [[ ${1:-} == --* ]]; do
        case $1 in
        --bound) bound=$2 && shift ;;
        --keep-going) keepGoing=1 ;;
        --tail) tailLines=$2 && shift ;;
        --announce) announce=1 ;;
        --log) log=$2 && shift ;;
        *) echo "step: unknown option $1" >&2 && exit 2 ;;
        esac
        shift
    done
    name=$1
    shift
    if [[ ${1:-} == -C ]]; then
        directory=$2
        shift 2
    fi
    # A subshell that fails at its first command tells whether errexit holds here.
    (false; exit 0) &
    wait "$!" || probe=$?
    if [[ $(type -t "${1:-}") == function ]] && ((probe == 0)); then
        echo "step $name: $1 is a function, whose failing command could go unnoticed; give each" \
            "of its commands a step of its own" >&2
        exit 2
    fi
    if [[ -z ${stepLogs:-} ]]; then
        stepLogs=$(mktemp -d "${TMPDIR:-/tmp}/marsh-waltz-logs.XXXXXX")
        removeAtExit "$stepLogs"
    fi
    [[ -n $log ]] || log=$(stepLog "$name")
    outlived=$log.outlived
    rm -f "$outlived"
    recordStep "$name" "" running
    ((announce == 0)) || echo "== $name (log: $log)" >&2
    started=$EPOCHSECONDS
    # Monitor mode only for the fork: the step leads a process group, which a bound or an
    # interrupted caller stops whole; inside it, everything stays in that group.
    set -m
    (
        set +m
        cd "$directory" || exit
        ran=0
        "$@" || ran=$?
        # The processor time of everything the step waited for: on a machine whose cores are
        # all busy, what a step costs is this, not its wall time.
        times >"$log.cpu"
        exit "$ran"
    ) >"$log" 2>&1 </dev/null &
    stepPid=$!
    if ((bound > 0)); then
        (
            set +m
            sleep "$bound"
            touch "$outlived"
            stuckReport "$name" "$stepPid" "$log" "$bound" >&2
            stopTree "$stepPid"
        ) </dev/null &
        watchdog=$!
    fi
    set +m
    wait "$stepPid" || status=$?
    if [[ -n $watchdog ]]; then
        # The watchdog and its sleep, unless it is the one that stopped the step.
        [[ -e $outlived ]] || kill -- "-$watchdog" 2>/dev/null || true
        wait "$watchdog" 2>/dev/null || true
    fi
    stepPid=""
    cpu=$(cpuSeconds "$log.cpu")
    if [[ -e $outlived ]]; then
        recordStep "$name" "$((EPOCHSECONDS - started))" "STOPPED after its bound of $bound s" "$cpu"
        ((keepGoing)) || exit 1
        return 0
    fi
    if ((status != 0)); then
        recordStep "$name" "$((EPOCHSECONDS - started))" "FAILED (exit status $status)" "$cpu"
        echo "${stepName:-$(basename "$0")}: the step \"$name\" failed (exit status $status);" \
            "the last lines of $log:" >&2
        tail -n "$tailLines" "$log" | sed 's/^/    /' >&2
        ((keepGoing)) || exit 1
        return 0
    fi
    recordStep "$name" "$((EPOCHSECONDS - started))" ok "$cpu"
}

# cpuSeconds FILE: the user and system time of the children in FILE (what bash's `times` printed,
# its second line), as whole seconds; nothing when there is no such file.
cpuSeconds() {
    [[ -f $1 ]] || return 0
    sed -n '2s/\([0-9]*\)m\([0-9.]*\)s \([0-9]*\)m\([0-9.]*\)s/\1 \2 \3 \4/p' "$1" |
        awk '{ printf "%d\n", $1 * 60 + $2 + $3 * 60 + $4 + 0.5 }'
}

# stepLog NAME: where step keeps NAME's output.
stepLog() {
    printf '%s/%s.log' "$stepLogs" "$(printf '%s' "$1" | tr -c 'A-Za-z0-9._-' '-')"
}

# recordStep NAME WALL RESULT [CPU]: a row of the table, or an update of NAME's row (an empty
# WALL, RESULT or CPU keeps what it had). Rows go to a file, so that steps run in jobs and
# subshells count.
recordStep() {
    printf '%s\t%s\t%s\t%s\n' "$1" "$2" "$3" "${4:-}" >>"$stepLogs/steps"
}

# stepTable [--longest-first] [HEADING]: each step's row, in the order they began (or longest
# first): its name, wall time and processor time in seconds, and result.
stepTable() {
    local order=cat
    if [[ ${1:-} == --longest-first ]]; then
        order="sort -t| -k2,2nr"
        shift
    fi
    [[ -f ${stepLogs:-}/steps ]] || return 0
    printf '%-46s %8s %8s  %s\n' "${1:-step}" "wall (s)" "cpu (s)" result
    awk -F'\t' '
        !($1 in seen) { seen[$1] = 1; order[++count] = $1; wall[$1] = "-"; cpu[$1] = "-" }
        $2 != "" { wall[$1] = $2 }
        $3 != "" { result[$1] = $3 }
        $4 != "" { cpu[$1] = $4 }
        END {
            for (i = 1; i <= count; i++)
                printf "%s|%s|%s|%s\n", order[i], wall[order[i]], cpu[order[i]], result[order[i]]
        }
    ' "$stepLogs/steps" | $order | while IFS='|' read -r row wall cpu result; do
        printf '%-46s %8s %8s  %s\n' "$row" "$wall" "$cpu" "$result"
    done
}

# stepFailures: the names of the steps that failed or were stopped, one a line.
stepFailures() {
    [[ -f ${stepLogs:-}/steps ]] || return 0
    awk -F'\t' '
        !($1 in seen) { seen[$1] = 1; order[++count] = $1 }
        $3 != "" { result[$1] = $3 }
        END { for (i = 1; i <= count; i++) if (result[order[i]] ~ /^(FAILED|STOPPED)/) print order[i] }
    ' "$stepLogs/steps"
}

# treeOf PID: PID, every process below it, and its process group's, one a line.
treeOf() {
    ps -e -o pid=,ppid=,pgid= | awk -v root="$1" '
        { parent[$1] = $2; group[$1] = $3 }
        END {
            keep[root] = 1
            do {
                grown = 0
                for (p in parent)
                    if (!(p in keep) && (parent[p] in keep || group[p] == root)) { keep[p] = 1; grown = 1 }
            } while (grown)
            for (p in keep) if (p in parent) print p
        }'
}

# hurry PID: PID and everything below it, each thread (a nice is a thread's own on Linux), at the
# caller's own nice: a niced background job that the caller now waits for gets the cores first.
# Raising a priority needs root; elsewhere the job keeps its nice.
hurry() {
    local own pid task
    own=$(nice)
    for pid in $(treeOf "$1"); do
        for task in /proc/"$pid"/task/*; do
            renice -n "$own" -p "${task##*/}" >/dev/null 2>&1 || true
        done
    done
}

# isRunning PID...: true while one of them runs; an ended process that its parent has not yet
# waited for is a zombie, not alive.
isRunning() {
    ps -o stat= -p "$(IFS=,; echo "$*")" 2>/dev/null | grep -qv '^Z'
}

# stopTree PID: TERM to PID and everything below it (listed first, since an orphan no longer shows
# whose it was), KILL to what is left five seconds later.
stopTree() {
    local pids
    mapfile -t pids < <(treeOf "$1")
    ((${#pids[@]} > 0)) || return 0
    kill -TERM "${pids[@]}" 2>/dev/null || true
    for _ in $(seq 50); do
        isRunning "${pids[@]}" || return 0
        sleep 0.1
    done
    kill -KILL "${pids[@]}" 2>/dev/null || true
}

# stopRunningStep: for a caller's exit trap; the step running in the foreground, if any, stopped
# whole.
stopRunningStep() {
    [[ -z ${stepPid:-} ]] || stopTree "$stepPid"
}

# stuckReport NAME PID LOG BOUND: what a step that outlived its bound was doing: its process tree,
# the last lines of its log, and where each thread of the processes it waits on (those with no
# child of their own, the longest-running first) is in the kernel.
stuckReport() {
    local name=$1 pid=$2 log=$3 bound=$4 pids leaf stack frames
    mapfile -t pids < <(treeOf "$pid")
    ((${#pids[@]} > 0)) || return 0
    echo "$name: still running after its bound of $bound s; stopping it. Its processes:"
    ps -o pid,ni,stat,etime,wchan:32,args --forest -p "$(IFS=,; echo "${pids[*]}")" |
        cut -c1-240 | sed 's/^/    /'
    echo "the last lines of $log:"
    tail -n 30 "$log" | sed 's/^/    /'
    ps -o pid=,ppid=,etimes= -p "$(IFS=,; echo "${pids[*]}")" |
        awk '{ parent[$2] = 1; line[$1] = $3 } END { for (p in line) if (!(p in parent)) print line[p], p }' |
        sort -rn | head -n 3 | while read -r _ leaf; do
            echo "the threads of process $leaf ($(cat "/proc/$leaf/comm" 2>/dev/null)):"
            ps -L -o tid,stat,etime,wchan:32,comm -p "$leaf" | sed 's/^/    /'
            # The kernel's own stack of each thread, where it lets us read it (as root).
            for stack in /proc/"$leaf"/task/*/stack; do
                frames=$(head -n 8 "$stack" 2>/dev/null) || continue
                [[ -n $frames ]] || continue
                echo "    the kernel stack of thread $(basename "$(dirname "$stack")"):"
                printf '        %s\n' "${frames//$'\n'/$'\n'        }"
            done
        done
}

# together FUNCTION...: independent chains of steps side by side, so that one's serial configure
# runs beside another's. A failing step has stopped its own chain and shown its log; the other
# chains finish, then the script stops.
together() {
    local chain pids=() failed=0
    for chain in "$@"; do
        "$chain" &
        pids+=($!)
    done
    for chain in "${pids[@]}"; do
        wait "$chain" || failed=1
    done
    ((failed == 0)) || exit 1
}

quietly() {
    local output
    if ! output=$("$@" 2>&1); then
        echo "$output" >&2
        return 1
    fi
}

# buildAndInstall NAME DIR: builds and installs a configured CMake build folder, as two steps.
buildAndInstall() {
    step "$1 build" cmake --build "$2" -j"$jobs"
    step "$1 install" cmake --install "$2"
}
