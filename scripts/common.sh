# shellcheck shell=bash
# Sourced by the scripts that install packages or build libraries: the one place that installs
# Debian packages, keys and locks the library caches, and runs build steps that stop at their own
# failure. Progress and failures go to standard error, so that a script's standard output stays
# its answer (a prefix, a path).
#
#   installPackages PACKAGE...   installs those still missing (one apt-get update first); with
#                                MARSH_WALTZ_PACKAGE_LIST=FILE it lists them in FILE and ends the
#                                script instead
#   aptGet ARGUMENT...           apt-get as root, non-interactive, waiting for dpkg's lock
#   asRoot COMMAND...            COMMAND as root: directly when root, else through sudo
#   recipeKey FILE...            16 hex digits naming the files' contents together
#   buildCached NAME LABEL BUILD prints the prefix ~/.cache/marsh-waltz/NAME/LABEL, first running
#                                the function BUILD to fill it when it is not complete yet (in a
#                                fresh folder $work, installing into $prefix, with $jobs at once)
#   step NAME [-C DIR] COMMAND...
#                                runs one command (in DIR) with its output in NAME's own log;
#                                stops the script on failure with the end of that log; a build's
#                                steps and their times are listed when it ends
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

aptGet() {
    asRoot env DEBIAN_FRONTEND=noninteractive apt-get -q -o DPkg::Lock::Timeout=900 "$@"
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
        if [[ -f $stepLogs/times ]]; then sort -rn "$stepLogs/times" | sed 's/^/  /' >&2; fi
        rm -rf "$work"
    fi
    exec {lock}>&-
    echo "$prefix"
}

# step NAME [-C DIR] COMMAND...: one command per step, whose exit status is the step's. Bash
# ignores errexit throughout a function whose failure is tested (`f || fail`), even in its
# subshells and jobs, so a function of several commands could fail in its middle unnoticed: step
# refuses functions, and a recipe gives each command a step of its own. -C runs it in DIR.
step() {
    local name=$1 directory=. log status=0 started
    shift
    if [[ ${1:-} == -C ]]; then
        directory=$2
        shift 2
    fi
    if [[ $(type -t "${1:-}") == function ]]; then
        echo "step $name: $1 is a function, whose failing command could go unnoticed; give each" \
            "of its commands a step of its own" >&2
        exit 2
    fi
    if [[ -z ${stepLogs:-} ]]; then
        stepLogs=$(mktemp -d "${TMPDIR:-/tmp}/marsh-waltz-logs.XXXXXX")
        removeAtExit "$stepLogs"
    fi
    log=$stepLogs/$(printf '%s' "$name" | tr -c 'A-Za-z0-9._-' '_').log
    started=$SECONDS
    (cd "$directory" && "$@") >"$log" 2>&1 </dev/null || status=$?
    if ((status != 0)); then
        echo "${stepName:-$(basename "$0")}: $name failed (exit status $status); the last lines" \
            "of its log:" >&2
        tail -n 40 "$log" >&2
        exit 1
    fi
    printf '%5d s  %s\n' "$((SECONDS - started))" "$name" >>"$stepLogs/times"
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
