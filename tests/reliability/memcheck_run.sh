#!/usr/bin/env bash
# An end-to-end run of the intro under valgrind's memcheck, ended by Escape after a few seconds of
# frames: it must end with status 0 and leave no definitely lost block once the system libraries'
# own leaks (SUPPRESSIONS, each with its reason) are set aside. Memcheck's other findings are
# printed for reading.
# Usage: memcheck_run.sh BINARY RESOURCES_DIR SUPPRESSIONS LOG_DIR   (needs DISPLAY and xdotool)
set -euo pipefail

binary=$(realpath "$1")
resources=$(realpath "$2")
suppressions=$(realpath "$3")
logs=$4
here=$(dirname "$(realpath "$0")")
source "$here/run_intro.sh"

rm -rf "$logs"
mkdir -p "$logs"
logs=$(realpath "$logs")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
useRuntimeDirectoryIn "$work"
ln -s "$resources" "$work/resources"

# --keep-debuginfo keeps the GL driver's name on its frames after it is unloaded at exit.
cat >"$work/intro-under-memcheck" <<EOF
#!/bin/sh
exec valgrind --tool=memcheck --leak-check=full --show-leak-kinds=definite \
    --errors-for-leak-kinds=definite --keep-debuginfo=yes --num-callers=40 \
    --suppressions="$suppressions" --log-file="$logs/memcheck.%p.log" "$binary"
EOF
chmod +x "$work/intro-under-memcheck"

runIntro "$work/intro-under-memcheck" "$work" 5 600
echo "the run ended: $outcome (status ${exitStatus:-none}); logs in $logs"

failed=0
if [[ $outcome != exit0 ]]; then
    echo "FAIL: the intro did not end with status 0 under memcheck" >&2
    cat "$work/stderr" >&2
    failed=1
fi
# Every process leaves a log: the intro's own, and any child that a library forks (D-Bus starts
# its launcher that way). Each log that holds a leak check is judged.
checked=0
summaryLines='definitely lost:|indirectly lost:|suppressed:|ERROR SUMMARY|All heap blocks'
for log in "$logs"/memcheck.*.log; do
    grep -q -E 'LEAK SUMMARY|All heap blocks were freed' "$log" || continue
    checked=$((checked + 1))
    echo "$(basename "$log"):"
    grep -h -E "$summaryLines" "$log" |
        sed 's/^==[0-9]*== */    /'
    if grep -q 'are definitely lost' "$log"; then
        echo "FAIL: definitely lost blocks in $log:" >&2
        sed -n '/are definitely lost/,/^==[0-9]*== $/p' "$log" | sed 's/^==[0-9]*== //' >&2
        failed=1
    fi
done
if ((checked == 0)); then
    echo "FAIL: no leak check in the memcheck logs" >&2
    failed=1
fi
exit "$failed"
