#!/usr/bin/env bash
# The one step runner of scripts/common.sh, as the test command, the gates and the release use it:
# a failing step shows the end of its own log; a step given --keep-going is recorded and the script
# goes on; the table lists every step with its wall time, processor time and result; a step that
# outlives its bound is stopped with all it started, after a report of its processes, its log's
# end and its threads; a function runs as a step where errexit holds; a job waited for is hurried
# to the waiter's nice. A few seconds, no display.
# The scripts under test are in single quotes on purpose: their own shell expands them.
# shellcheck disable=SC2016
helper=$(realpath "$(dirname "$0")/../../scripts/common.sh")
# shellcheck source=../../scripts/common.sh
source "$helper"
work=$(mktemp -d)
removeAtExit "$work"
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# run NAME BODY: BODY as a script that has sourced the helper, its logs in $work/logs; sets
# status, out (standard error and output together).
run() {
    rm -rf "$work/logs"
    mkdir "$work/logs"
    printf 'set -euo pipefail\nsource "%s"\nstepLogs=%s\n%s\n' "$helper" "$work/logs" "$2" \
        >"$work/script.sh"
    status=0
    out=$(bash "$work/script.sh" 2>&1) || status=$?
}
expect() {
    local case=$1 wantStatus=$2
    shift 2
    ((status == wantStatus)) || fail "$case: exit status $status, not $wantStatus; it said: $out"
    local says
    for says in "$@"; do
        [[ $out == *"$says"* ]] || fail "$case: its output lacks \"$says\"; it said: $out"
    done
}

echo "== a failing step shows its log's end and stops the script; the table has every row"
run "failing" '
trap "stepTable stage" EXIT
step "first step" echo quiet
step "second step" sh -c "echo line one; echo the reason it failed; exit 3"
echo went on'
expect "a failing step" 1 'the step "second step" failed (exit status 3)' "the reason it failed" \
    "first step" "FAILED (exit status 3)"
[[ $out != *"went on"* && $out != *quiet* ]] ||
    fail "a failing step: the script went on, or another step's log was shown: $out"
grep -Eq '^first step +[0-9]+ +[0-9]+  ok$' <<<"$out" || fail "the table lacks the first step's row: $out"

echo "== the table tells a step that computes from one that waits"
# One computes some three seconds' worth in a child of a child (a fixed amount of work, not a
# time: niced on a busy machine it may get little of a core), the other sleeps for two.
run "processor time" '
step "computes" sh -c "awk \"BEGIN { for (i = 0; i < 1e8; i++) s += i; exit s < 0 }\""
step "sleeps" sleep 2
stepTable'
expect "processor time" 0
read -r _ workWall workCpu _ < <(grep '^computes ' <<<"$out")
read -r _ sleepWall sleepCpu _ < <(grep '^sleeps ' <<<"$out")
((workCpu >= 1 && workCpu <= workWall + 1)) ||
    fail "a step computing for ${workWall:-?} s shows ${workCpu:-no} s of processor time: cpuSeconds should read its children's times: $out"
((sleepCpu == 0 && sleepWall >= 2)) ||
    fail "a step sleeping for ${sleepWall:-?} s shows ${sleepCpu:-no} s of processor time: $out"

echo "== --keep-going records the failure and goes on; stepFailures names it"
run "keep going" '
step --keep-going "judged" false
step --keep-going "passes" true
echo "failed: $(stepFailures)"'
expect "--keep-going" 0 'the step "judged" failed' "failed: judged"

echo "== a step past its bound is stopped whole, with what it was doing"
# A step whose child holds a child of its own that never ends, and that ignores TERM.
run "bound" '
step --bound 2 "stuck step" bash -c "echo waiting on the sleeper; trap \"\" TERM; sleep 300 & echo \$! >'"$work"'/sleeper; wait"'
sleeper=$(cat "$work/sleeper" 2>/dev/null || true)
expect "a bound" 1 "stuck step: still running after its bound of 2 s" "sleep 300" \
    "waiting on the sleeper" "the threads of process" "WCHAN"
if [[ -n $sleeper ]] && isRunning "$sleeper"; then
    kill -KILL "$sleeper"
    fail "the stuck step's child $sleeper still ran after the step was stopped"
fi

echo "== a function is a step where errexit holds, and refused where it does not"
run "function" '
both() { false; echo "went on past its failure"; }
step "a function" both || true'
expect "a function where errexit is ignored" 2 "both is a function"
run "function" '
both() { echo first half; true; }
step "a function" both
echo "after: $(stepTable | tail -n 1)"'
expect "a function where errexit holds" 0 "a function"
[[ $out == *"a function"*ok* ]] || fail "the function's row is missing: $out"

echo "== a job waited for is hurried: its processes and their threads at the waiter's nice"
# The job starts four below the waiter, who may be niced itself (the arm64 job runs this niced).
own=$(nice)
if (($(id -u) == 0 && own <= 15)); then
    run "hurry" '
nice -n 4 bash -c "sleep 300 & wait" &
job=$!
sleep 0.5
hurry "$job"
for pid in $(treeOf "$job"); do
    for task in /proc/$pid/task/*; do echo "nice $(ps -o ni= -p "${task##*/}" -L | head -n 1 | tr -d " ")"; done
done
stopTree "$job"'
    expect "hurry" 0 "nice $own"
    [[ $out != *"nice $((own + 4))"* ]] || fail "a hurried job kept a thread at its own nice: $out"
else
    echo "(skipped: raising a priority needs root, and room below nice 19)"
fi

((failures == 0)) || { echo "$failures failures; see step in scripts/common.sh" >&2; exit 1; }
echo "all cases passed"
