#!/usr/bin/env bash
# Checks scripts/clean-room.sh itself with short commands in the cached bare root: the command's
# status passed on, a clean room without this machine's display and with the libraries' caches
# bound in, and the root unmounted, emptied of processes and removed after success, failure,
# Ctrl+C, a timeout and a process left behind. About a minute once the root tarball is cached.
# Run by hand as root, never from the test command (that runs inside a clean room itself):
#   sudo bash tests/clean-room/clean_room_test.sh
set -euo pipefail
cd "$(dirname "$0")/../.."
# Ctrl+C reaches a background job only with job control on; without it the job ignores SIGINT.
set -m

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# Starts the clean room in the background with the given arguments; its output goes to $log.
# Sets runner and root once the root is unpacked.
startRoom() {
    log=$work/log.$RANDOM
    bash scripts/clean-room.sh "$@" >"$log" 2>&1 &
    runner=$!
    root=
    for _ in $(seq 600); do
        root=$(sed -n 's/^clean-room: root unpacked at \(.*\) in .*/\1/p' "$log")
        [[ -n $root ]] && return 0
        kill -0 "$runner" 2>/dev/null || break
        sleep 0.5
    done
    fail "the clean room never unpacked its root; its output:"
    cat "$log" >&2
    return 1
}

finish() {
    status=0
    wait "$runner" || status=$?
}

# What every way out must leave: nothing running in the root, nothing mounted there, no root.
expectGone() {
    local case=$1
    for process in /proc/[0-9]*; do
        if [[ $(readlink "$process/root" 2>/dev/null) == "$root" ]]; then
            fail "$case: process ${process#/proc/} still runs in $root; kill it, then see killInside in scripts/clean-room.sh"
        fi
    done
    if grep -q -F " $root/" /proc/self/mountinfo; then
        fail "$case: still mounted under $root (see /proc/self/mountinfo); unmount by hand, then see cleanUp in scripts/clean-room.sh"
    fi
    [[ ! -e $root ]] || fail "$case: $root was not removed"
}

expectStatus() {
    local case=$1 expected=$2
    if ((status != expected)); then
        fail "$case: exit status $status, expected $expected; its output:"
        cat "$log" >&2
    fi
    grep -q "^clean-room: exit status $expected after " "$log" ||
        fail "$case: no 'exit status $expected after' line in its output"
}

echo "== the command's status is passed on, and the room is what a new machine has"
# shellcheck disable=SC2016  # expanded inside the room, not here
inside='[[ -z ${DISPLAY:-} ]] || { echo "DISPLAY leaked in" >&2; exit 10; }
grep -q " /root/.cache/marsh-waltz/web-deps " /proc/self/mountinfo || exit 11
grep -q " /root/.cache/marsh-waltz/windows-deps " /proc/self/mountinfo || exit 12
grep -q " /root/.cache/marsh-waltz/arm64-root " /proc/self/mountinfo || exit 15
grep -q " /root/.cache/marsh-waltz/ccache " /proc/self/mountinfo || exit 16
grep -q " /root/.cache/marsh-waltz/clang-tidy " /proc/self/mountinfo || exit 17
! command -v cmake >/dev/null || { echo "cmake is there before any script ran" >&2; exit 13; }
[[ -f CMakeLists.txt ]] || exit 14
exit "$1"'
for expected in 0 3; do
    DISPLAY=:1 startRoom bash -c "$inside" room "$expected" && finish
    expectStatus "a command ending with $expected" "$expected"
    expectGone "a command ending with $expected"
done

echo "== a process left running in the root is ended"
startRoom bash -c 'setsid sleep 600 </dev/null >/dev/null 2>&1 & exit 0' && finish
expectStatus "a process left behind" 0
expectGone "a process left behind"

echo "== a timeout ends the command"
startRoom --timeout 0.1 bash -c 'trap "" TERM; sleep 600' && {
    started=$SECONDS
    finish
    ((SECONDS - started < 60)) || fail "the timeout of 6 s took $((SECONDS - started)) s"
}
expectStatus "a timeout" 124
expectGone "a timeout"

echo "== Ctrl+C ends the command"
startRoom bash -c 'trap "" INT TERM; sleep 600' && {
    sleep 2
    kill -INT "$runner"
    finish
}
((status == 130)) || fail "Ctrl+C: exit status $status, expected 130"
grep -q "^clean-room: interrupted" "$log" || fail "Ctrl+C: no 'interrupted' line in its output"
expectGone "Ctrl+C"

((failures == 0)) || {
    echo "$failures failures" >&2
    exit 1
}
echo "clean room: every check passed"
