# shellcheck shell=bash
# Shared by the release tests: the tree under test copied out as an unpacked source (the working
# tree's files, committed or not, with a date), and the checks' reporting.

failures=0
pass() { echo "ok: $*"; }
failed() {
    echo "FAILED: $*" >&2
    failures=$((failures + 1))
}

# copySource DIR: the tree's files (in a checkout: tracked and new, not ignored; in an unpacked
# source tarball: all but the builds') as an unpacked release source in DIR/marsh-waltz-<version>;
# prints that folder. Dated by the commit, as a release is, or by the tarball's date.
copySource() {
    local repo version tree
    repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
    version=$(sed -n 's/^project(MarshWaltz VERSION \([0-9][0-9.]*\).*/\1/p' "$repo/CMakeLists.txt")
    tree=$1/marsh-waltz-$version
    mkdir -p "$tree"
    if git -C "$repo" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
        # The files still there (a deleted one is listed until its deletion is staged).
        # shellcheck disable=SC2016  # expanded by sh
        (cd "$repo" && git ls-files -z --cached --others --exclude-standard |
            xargs -0 -r sh -c 'for f; do [ -e "$f" ] && printf "%s\0" "$f"; done' _ |
            tar -c --null -T - -f -) | tar -x -C "$tree"
        git -C "$repo" log -1 --format=%ct >"$tree/.source-date-epoch"
    else
        tar -c -C "$repo" --exclude='./build*' --exclude=./dist --exclude=./.cache \
            --exclude=node_modules -f - . | tar -x -C "$tree"
    fi
    echo "$tree"
}
