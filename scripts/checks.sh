#!/usr/bin/env bash
# Code-health and memory gates, run by scripts/test.sh after the tests: clang-format, cppcheck and
# clang-tidy over the project's own code, shellcheck over its shell scripts and eslint over its
# JavaScript; the unit tests and the long counter run built with AddressSanitizer and
# UndefinedBehaviorSanitizer; a valgrind memcheck of an end-to-end run of the intro; and a short
# benchmark run that prints the frame, start-up and memory figures. Every build here treats
# warnings as errors, the tests' own too, which is the release configuration
# (scripts/build-tests.sh): -O3 brings warnings of its own (GCC 12 gives false ones).
# Uses the X server in $DISPLAY if it answers, else starts its own Xvfb.
# Usage: scripts/checks.sh [--build-only | --first-reading]
#   --build-only: just the builds the gates use; it fails when one does.
#   --first-reading: just clang-tidy's first reading of its folders in the tests' build (built
#   before), whose clean verdicts are kept for the gate, which reports whatever it found.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/compiler-cache.sh
source scripts/common.sh

# The builds the gates use: the tests' own (scripts/build-tests.sh), whose compile commands and
# dependency files clang-tidy reads (scripts/clang-tidy.sh) and whose intro and benchmarks the
# memcheck and the figures run; and the sanitized one here, of just what its gates run (the unit
# tests and the long counter run). scripts/test.sh runs them alone (--build-only) in the
# background while its tests run; here they then find nothing left to do.
sanitize="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
buildSanitized() {
    cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug "-DCMAKE_CXX_FLAGS_DEBUG=$lineTables" \
        -DMARSH_WALTZ_TESTS=ON -DMARSH_WALTZ_WERROR=ON -DCMAKE_CXX_FLAGS="$sanitize" \
        "${compilerCache[@]}" -DCMAKE_EXE_LINKER_FLAGS="$sanitize" >/dev/null &&
        cmake --build build-asan -j"$jobs" --target unit_tests counters_long_run_test >/dev/null
}
# clang-tidy's folders; in the background, its first reading of them: each file it finds clean is
# remembered (scripts/clang-tidy.sh), so that the gate reads again only the files with findings,
# and reports them. scripts/test.sh starts the reading beside these gates, whose memcheck and
# figures keep about one core busy: the gate, last, waits for it (clang-tidy.sh reads one build
# at a time).
tidied=(src desktop video screensaver tools bench tests)
case ${1:-} in
--build-only)
    bash scripts/build-tests.sh
    buildSanitized
    exit
    ;;
--first-reading)
    bash scripts/clang-tidy.sh build-test "${tidied[@]}" ||
        echo "clang-tidy has findings; the gate reports them"
    exit
    ;;
esac

# Each gate is a step of the shared runner that goes on past a failure, its output in
# build-logs/gates/GATE.log and the end of it shown when it fails; the builds are steps that stop
# the script. The table of their times and results ends the script.
stepLogs="build-logs/gates"
stepName=checks.sh
rm -rf "$stepLogs"
mkdir -p "$stepLogs"
gates=0
gate() {
    gates=$((gates + 1))
    step --announce --keep-going "$@"
}

source scripts/xvfb.sh
trap stopXvfb EXIT
ensureDisplay
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}

# projectFiles [PATTERN...]: the project's files (those whose names match a PATTERN): git's list
# in a checkout; in an unpacked source tarball, every file but the builds' and npm's.
projectFiles() {
    if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
        git ls-files "$@"
        return
    fi
    local names=(-true) pattern
    (($# == 0)) || names=(-false)
    for pattern in "$@"; do
        names+=(-o -name "$pattern")
    done
    find . \( -path './build*' -o -path ./dist -o -path ./.cache -o -name node_modules \) -prune \
        -o -type f \( "${names[@]}" \) -print | sed 's|^\./||' | LC_ALL=C sort
}

clangFormat() {
    local sources
    mapfile -t sources < <(projectFiles '*.cpp' '*.hpp' '*.h' '*.c')
    clang-format --dry-run -Werror "${sources[@]}"
}
gate "clang-format" clangFormat

# Every shell script, by name or by its first line (the launcher's template, CI's entry), at
# every severity; a sourced file is followed from the script that sources it.
shellScripts() {
    local scripts
    mapfile -t scripts < <({
        projectFiles '*.sh'
        projectFiles | while read -r file; do
            [[ -f $file ]] && head -c 100 "$file" | head -n 1 |
                grep -qE '^#!.*[/ ](ba|da)?sh( |$)' && echo "$file"
        done
    } | sort -u)
    shellcheck --external-sources --source-path=SCRIPTDIR "${scripts[@]}"
}
gate "shellcheck on the shell scripts" shellScripts

# Every folder of C++: the core, every edition, the generators, the benchmarks, the packaging's
# icon maker and the tests (gtest's macros through cppcheck's googletest library).
cppFolders=(src desktop web windows video screensaver tools bench packaging tests)
gate "cppcheck on every folder of C++" cppcheck --std=c++20 --enable=all --library=googletest \
    --inline-suppr --suppressions-list=.cppcheck-suppressions --error-exitcode=1 --quiet -I src \
    -UDAMAGED_RESOURCES_TABLE -ibrowser/node_modules -iscripts/eslint/node_modules \
    "${cppFolders[@]}"

# Every JavaScript file, with the lint's own pinned packages (scripts/eslint) and its rules
# (eslint.config.mjs).
esLint() {
    local javaScripts node
    mapfile -t javaScripts < <(projectFiles '*.js' '*.mjs' '*.cjs')
    mapfile -t node < <(nodePackages)
    installPackages "${node[@]}"
    npmInstall scripts/eslint
    scripts/eslint/node_modules/.bin/eslint "${javaScripts[@]}"
}
gate "eslint on every JavaScript file" esLint

step --announce "the tests' build (the release configuration), which clang-tidy reads" \
    bash scripts/build-tests.sh
step --announce "build with AddressSanitizer and UndefinedBehaviorSanitizer" buildSanitized

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1
export LSAN_OPTIONS=suppressions=$PWD/tests/reliability/lsan.supp:print_suppressions=0
gate "unit tests under the sanitizers" ctest --test-dir build-asan/tests/unit -j"$jobs" \
    --output-on-failure --timeout 300
gate "the long counter run under the sanitizers" ctest --test-dir build-asan \
    -R '^counters_long_run$' --output-on-failure
unset ASAN_OPTIONS UBSAN_OPTIONS LSAN_OPTIONS

gate "valgrind memcheck of an end-to-end run" bash tests/reliability/memcheck_run.sh \
    build-test/desktop/marsh-waltz resources tests/reliability/valgrind.supp build-test/memcheck

# The figures are printed whatever they are; only heap allocations in the frame pass fail.
benchmarks() {
    bash bench/desktop.sh --quick --no-build | tee build-test/bench.log
    [[ $(tail -n 1 build-test/bench.log) == *"allocations/pass: 0,"* ]] ||
        { echo "heap allocations in the frame pass" >&2 && return 1; }
}
gate "benchmark figures (short run; printed, not judged, except allocations)" benchmarks
cat build-test/bench.log

# The web and Windows editions are checked from their own builds, in their test stages
# (tests/web/run.sh, tests/windows/run.sh).
gate "clang-tidy on the core, the desktop, video and screensaver editions, tools/, bench/ and tests/" \
    bash scripts/clang-tidy.sh build-test "${tidied[@]}"

echo
stepTable gate
mapfile -t failed < <(stepFailures)
((${#failed[@]} == 0)) || printf 'failed: %s\n' "${failed[@]}" >&2
echo "checks: $((gates - ${#failed[@]})) passed, ${#failed[@]} failed"
((${#failed[@]} == 0))
