#!/usr/bin/env bash
# clang-tidy over some folders of the tree, from one build's compile database: scripts/checks.sh
# runs it over the desktop build's folders, the web and Windows test stages over their own
# editions. A cross build's compiler is not clang, so clang-tidy is told the target it builds for
# and, where clang's driver would not find them, that compiler's own C++ library folders.
# Prints each finding once and fails when there is any; the whole log stays in BUILD/clang-tidy.log.
# Usage: scripts/clang-tidy.sh BUILD FOLDER...
set -euo pipefail
cd "$(dirname "$0")/.."

build=$1
shift
folders=$(IFS='|' && echo "$*")
started=$SECONDS

# The compiler of the database's first entry stands for the whole build.
compiler=$(sed -n 's/^ *"command": "\([^ ]*\) .*/\1/p' "$build/compile_commands.json" | head -n 1)
extra=()
case $compiler in
*em++ | *emcc)
    # emcc's own flags for clang: the target, the sysroot of its C and C++ libraries and its
    # predefined names.
    read -r -a flags < <("$compiler" --cflags)
    for flag in "${flags[@]}"; do
        extra+=("-extra-arg=$flag")
    done
    ;;
*mingw32-g++* | *mingw32-gcc*)
    # clang knows the target but not Debian's folder names for mingw's libstdc++; the C headers
    # and clang's own intrinsics are found as they are.
    extra+=("-extra-arg=--target=$("$compiler" -dumpmachine)")
    while read -r folder; do
        extra+=("-extra-arg=-isystem$folder")
    done < <("$compiler" -std=c++20 -xc++ -E -v /dev/null 2>&1 |
        sed -n '/^#include <...> search starts here:/,/^End of search list./s/^ \(.*\/c++.*\)/\1/p')
    ;;
esac

# A run that found nothing leaves the fingerprint of what it read: the compile database, every
# C++ file of the tree and the settings. The same fingerprint again (the test command's stage after
# its early build, say) needs no second run.
fingerprint=$(
    {
        cat "$build/compile_commands.json"
        find . \( -path './build*' -o -path ./.git -o -path ./dist -o -name node_modules \) \
            -prune -o -type f \( -name '*.[ch]pp' -o -name '*.h' -o -name .clang-tidy \) -print |
            LC_ALL=C sort | xargs sha256sum
    } | sha256sum | cut -c1-16
)
stamp=$build/clang-tidy.$(printf '%s' "$*" | tr -c 'A-Za-z0-9' '-').clean
if [[ -f $stamp && $(<"$stamp") == "$fingerprint" ]]; then
    echo "clang-tidy: $* clean ($build; nothing it reads has changed since it last found nothing)"
    exit 0
fi
rm -f "$stamp"
if ! run-clang-tidy -p "$build" -quiet -j "$(nproc)" "${extra[@]}" "^$PWD/($folders)/" \
    >"$build/clang-tidy.log" 2>&1; then
    sed 's/\x1b\[[0-9;]*m//g' "$build/clang-tidy.log" | grep -E '(warning|error):' | sort -u >&2
    echo "clang-tidy found the above in $* ($build); the whole log is $build/clang-tidy.log" >&2
    exit 1
fi
echo "$fingerprint" >"$stamp"
echo "clang-tidy: $* clean ($build, $((SECONDS - started)) s)"
