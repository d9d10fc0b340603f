# shellcheck shell=bash
# Sourced by the install tests: how they fail, and a fresh install to test against.

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# installTree BUILD_DIR WORK_DIR: empties WORK_DIR and installs the build under it, into $prefix.
# A space in the prefix catches unquoted paths in what is installed.
installTree() {
    rm -rf "$2"
    mkdir -p "$2"
    prefix="$2/installed tree"
    cmake --install "$1" --prefix "$prefix" >/dev/null
}
