# shellcheck shell=bash
# Shared by the release tests: the tree under test copied out as an unpacked source (the working
# tree's files, committed or not, with a date), and the checks' reporting.

failures=0
pass() { echo "ok: $*"; }
failed() {
    echo "FAILED: $*" >&2
    failures=$((failures + 1))
}

# copySource DIR: the checkout's files (tracked and new, not ignored) as an unpacked release
# source in DIR/marsh-waltz-<version>; prints that folder. Dated by the commit, as a release is.
copySource() {
    local repo version tree
    repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
    version=$(sed -n 's/^project(MarshWaltz VERSION \([0-9][0-9.]*\).*/\1/p' "$repo/CMakeLists.txt")
    tree=$1/marsh-waltz-$version
    mkdir -p "$tree"
    # The files still there (a deleted one is still listed until its deletion is staged).
    # shellcheck disable=SC2016  # expanded by sh
    (cd "$repo" && git ls-files -z --cached --others --exclude-standard |
        xargs -0 -r sh -c 'for f; do [ -e "$f" ] && printf "%s\0" "$f"; done' _ |
        tar -c --null -T - -f -) | tar -x -C "$tree"
    git -C "$repo" log -1 --format=%ct >"$tree/.source-date-epoch"
    echo "$tree"
}
