#!/usr/bin/env bash
# The scripts' shared helper (scripts/common.sh) with small recipes of its own instead of the
# libraries' ten-minute builds: a failing build step stops its script at that step and shows that
# step's log; chains of steps run together run at once and one's failing step stops the script;
# two runs at once of one recipe build its prefix once and both get it whole; a prefix left by a
# stopped run is built again; the cache's key follows the recipe and not the helper; a package
# list asked for gathers a script's packages and ends it.
# A few seconds; needs gcc and cmake (scripts/install-deps.sh).
set -euo pipefail
helper=$(realpath "$(dirname "$0")/../../scripts/common.sh")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_CACHE_HOME=$work/cache TMPDIR=$work
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

echo "== a failing step stops its script at that step and shows that step's log"
mkdir "$work/project"
printf 'int main(void) { return 0; }\n' >"$work/project/main.c"
printf 'cmake_minimum_required(VERSION 3.16)\nproject(tiny C)\n' >"$work/project/CMakeLists.txt"
# Each case: its name, the step's command, a line its log must show.
cases=(
    "a compiler given a broken option|gcc --no-such-option -c main.c|unrecognized
        command-line option"
    "a configure given a compiler that is not there|cmake -S . -B build
        -DCMAKE_C_COMPILER=/nonexistent/cc|/nonexistent/cc"
    "a tool that is not installed|no-such-tool --version|no-such-tool: command not found"
    "a function of several commands, which could fail in its middle unnoticed|compileThenLink|give
        each of its commands a step of its own"
)
for row in "${cases[@]}"; do
    # A row may go on over several lines.
    row=$(printf '%s' "$row" | tr -s '\n ' ' ')
    IFS='|' read -r name command expected <<<"$row"
    failuresBefore=$failures
    # The recipe runs its steps from a function whose failure is tested, where bash ignores
    # errexit: only the steps themselves stop it.
    cat >"$work/recipe.sh" <<EOF
set -euo pipefail
source "$helper"
cd "$work/project"
compileThenLink() {
    gcc --no-such-option -c main.c
    echo "the step went on after its failing command"
}
recipe() {
    step "quiet first step" echo "chatter of the quiet first step"
    step "failing step" $command
    touch "$work/reached-the-end"
}
recipe || echo "the recipe's failure reached its caller instead of stopping the script" >&2
EOF
    status=0
    bash "$work/recipe.sh" >"$work/stdout" 2>"$work/stderr" || status=$?
    shown=$(cat "$work/stderr")
    if ((status == 0)); then
        fail "$name: the script ended with status 0; step in scripts/common.sh must exit non-zero"
    fi
    [[ $shown == *"failing step"* ]] ||
        fail "$name: standard error does not name the failing step; it says: $shown"
    [[ $shown == *"$expected"* ]] ||
        fail "$name: the failing step's log ('$expected') is not shown; standard error: $shown"
    [[ $shown != *"chatter of the quiet first step"* ]] ||
        fail "$name: the log of another step is shown; each step needs its own log"
    [[ $shown != *"went on"* && $shown != *"reached its caller"* ]] ||
        fail "$name: the script carried on after the failure; standard error: $shown"
    [[ ! -e $work/reached-the-end ]] || fail "$name: the commands after the failing step ran"
    rm -f "$work/reached-the-end"
    ((failures > failuresBefore)) || echo "ok: $name"
done

echo "== chains run together run at once, and a step failing in one stops the script"
# The first two chains each wait for the other's mark, which only chains running at once both see;
# the third fails. Each case: its name, the chains, the exit status, what standard error shows.
cat >"$work/together.sh" <<EOF
set -euo pipefail
source "$helper"
cd "$work/project"
first() {
    step "first mark" touch first
    step "first waits" timeout 20 sh -c 'until [ -e second ]; do sleep 0.1; done'
}
second() {
    step "second mark" touch second
    step "second waits" timeout 20 sh -c 'until [ -e first ]; do sleep 0.1; done'
}
failing() { step "failing chain" gcc --no-such-option -c main.c; touch "$work/failing-went-on"; }
together "\$@"
touch "$work/after-together"
EOF
cases=(
    "two chains that wait for each other|first second|0|"
    "a chain whose step fails beside two that succeed|first second failing|1|unrecognized
        command-line option"
)
for row in "${cases[@]}"; do
    row=$(printf '%s' "$row" | tr -s '\n ' ' ')
    IFS='|' read -r name chains expected shown <<<"$row"
    failuresBefore=$failures
    rm -f "$work/project/first" "$work/project/second" "$work/after-together" \
        "$work/failing-went-on"
    status=0
    # shellcheck disable=SC2086  # the chains' names, one word each
    bash "$work/together.sh" $chains >"$work/stdout" 2>"$work/stderr" || status=$?
    ((status == expected)) ||
        fail "$name: exit status $status, expected $expected; standard error: $(cat "$work/stderr")"
    [[ $(cat "$work/stderr") == *"$shown"* ]] ||
        fail "$name: standard error lacks '$shown': $(cat "$work/stderr")"
    if ((expected == 0)); then
        [[ -e $work/after-together ]] || fail "$name: the script did not go on after the chains"
    else
        [[ ! -e $work/after-together && ! -e $work/failing-went-on ]] ||
            fail "$name: the script or the failing chain went on after the failing step"
    fi
    ((failures > failuresBefore)) || echo "ok: $name"
done

# A recipe that fills its prefix slowly, counting its builds; with FAIL set its step fails after
# writing part of the prefix, as a build stopped half-way.
recipe=$work/slow-recipe.sh
cat >"$recipe" <<EOF
set -euo pipefail
source "\${HELPER:-$helper}"
build() {
    echo built >>"$work/builds"
    touch "$work/started"
    for part in 1 2 3; do
        step "part \$part" cp "$work/project/main.c" "\$prefix/part\$part"
        sleep 0.4
    done
    step "the last part" test -z "\${FAIL:-}"
}
buildCached tiny "lib-\$(recipeKey "\$0")" build
EOF
builds() { if [[ -f $work/builds ]]; then wc -l <"$work/builds"; else echo 0; fi; }
expectWhole() {
    local case=$1 prefix=$2
    for file in part1 part2 part3 .complete; do
        [[ -f $prefix/$file ]] ||
            fail "$case: $prefix lacks $file; buildCached must keep another run's build whole"
    done
}

echo "== two runs at once of one recipe build its prefix once and both get it whole"
failuresBefore=$failures
bash "$recipe" >"$work/first" 2>"$work/first.err" &
first=$!
for _ in $(seq 100); do
    [[ -f $work/started ]] && break
    sleep 0.05
done
bash "$recipe" >"$work/second" 2>"$work/second.err" &
second=$!
firstStatus=0 secondStatus=0
wait "$first" || firstStatus=$?
wait "$second" || secondStatus=$?
prefix=$(cat "$work/first")
if ((firstStatus != 0 || secondStatus != 0)); then
    fail "a run failed (statuses $firstStatus and $secondStatus): $(cat "$work"/*.err)"
fi
[[ $(cat "$work/second") == "$prefix" && -n $prefix ]] ||
    fail "the two runs print different prefixes: '$prefix' and '$(cat "$work/second")'"
(($(builds) == 1)) ||
    fail "the prefix was built $(builds) times; the second run must wait for the lock and reuse it"
grep -q "waiting" "$work/second.err" ||
    fail "the second run did not say it waits for the first: $(cat "$work/second.err")"
expectWhole "two runs at once" "$prefix"
[[ $(bash "$recipe" 2>/dev/null) == "$prefix" && $(builds) == 1 ]] ||
    fail "a later run built again instead of reusing the complete prefix"
((failures > failuresBefore)) || echo "ok: built once, both runs print $prefix; a third reuses it"

echo "== a prefix left by a stopped run is built again from nothing"
failuresBefore=$failures
rm -rf "$work/cache" "$work/builds"
if FAIL=1 bash "$recipe" >/dev/null 2>&1; then
    fail "the failing build ended with status 0"
fi
[[ ! -f $prefix/.complete ]] || fail "a failed build marked its prefix complete"
touch "$prefix/left-over"
[[ $(bash "$recipe" 2>/dev/null) == "$prefix" ]] || fail "the run after a failed one failed"
expectWhole "a run after a stopped one" "$prefix"
[[ ! -e $prefix/left-over ]] || fail "the remains of the stopped run were kept in the new prefix"
(($(builds) == 2)) || fail "the prefix was built $(builds) times, expected 2 (failed, then whole)"
((failures > failuresBefore)) || echo "ok: the stopped run's prefix was emptied and built again"

echo "== the cache's key follows the recipe, not the shared helper"
cp "$helper" "$work/edited-helper.sh"
printf '\n# An unrelated line of the helper.\nunrelated() { :; }\n' >>"$work/edited-helper.sh"
cp "$recipe" "$work/edited-recipe.sh"
printf '# A changed line of the recipe.\n' >>"$work/edited-recipe.sh"
# Each case: what changed, the recipe run, the helper it sources, whether the prefix stays.
cases=(
    "an unrelated line of the shared helper|$recipe|$work/edited-helper.sh|same"
    "a line of the recipe|$work/edited-recipe.sh|$helper|new"
)
for row in "${cases[@]}"; do
    IFS='|' read -r name script sourced expected <<<"$row"
    failuresBefore=$failures
    got=$(HELPER=$sourced bash "$script" 2>/dev/null)
    if [[ $got == "$prefix" ]]; then outcome=same; else outcome=new; fi
    [[ $outcome == "$expected" ]] ||
        fail "$name gave a $outcome prefix ($got), expected $expected; see recipeKey's inputs"
    ((failures > failuresBefore)) || echo "ok: $name gives the $expected prefix"
done

echo "== a package list asked for gathers the packages and ends the script before its builds"
# scripts/test.sh gathers every stage's packages this way for one apt-get; a script that went on
# would build its libraries, or install, before the packages are there.
cat >"$work/installer.sh" <<EOF
set -euo pipefail
source "$helper"
installPackages no-such-package-a no-such-package-b:arm64
touch "$work/went-on"
EOF
failuresBefore=$failures
for _ in 1 2; do
    status=0
    MARSH_WALTZ_PACKAGE_LIST=$work/packages bash "$work/installer.sh" 2>"$work/stderr" ||
        status=$?
    ((status == 0)) || fail "the listing script ended with status $status: $(cat "$work/stderr")"
    [[ ! -e $work/went-on ]] || fail "the script went on after installPackages listed"
done
expected=$(printf '%s\n' no-such-package-a no-such-package-b:arm64 no-such-package-a \
    no-such-package-b:arm64)
[[ $(cat "$work/packages") == "$expected" ]] ||
    fail "two listings wrote $(cat "$work/packages"), expected each script's packages added"
((failures > failuresBefore)) || echo "ok: each script adds its packages to the list and stops"

((failures == 0)) || echo "$failures failures" >&2
((failures == 0))
