#!/usr/bin/env bash
# scripts/clang-tidy.sh remembers the files it found clean, with a small project of one file and
# its headers instead of the tree: a clean file is read once and then remembered; a header that
# the file includes only since the build (so the build's list of what it reads lacks it) is
# followed, a finding put into it later failing the run; a finding fails the run, is shown and
# is never remembered; a file put back as it was is known again at once.
# A few seconds; needs clang-tidy, g++ and cmake (scripts/install-deps.sh --test).
set -euo pipefail
root=$(realpath "$(dirname "$0")/../..")

# Under the tree, where the script looks for the folders it is given; build* is ignored by git.
fixture=$(mktemp -d "$root/build-clang-tidy-test.XXXXXX")
trap 'rm -rf "$fixture"' EXIT
export XDG_CACHE_HOME=$fixture/cache
folder=${fixture#"$root"/}/src
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

mkdir "$fixture/src"
cat >"$fixture/CMakeLists.txt" <<'EOF'
cmake_minimum_required(VERSION 3.16)
project(words CXX)
set(CMAKE_CXX_STANDARD 20)
add_library(words STATIC src/words.cpp)
EOF
words='#include "words.hpp"

int wordCount() { return static_cast<int>(sizeof(Greeting)) - 1; }'
printf '%s\n' "$words" >"$fixture/src/words.cpp"
printf '%s\n' '#pragma once' 'int wordCount();' 'constexpr char Greeting[] = "hello";' \
    >"$fixture/src/words.hpp"
clean='#pragma once
constexpr int More = 1;'
faulty='#pragma once
inline const int* noWords() { return 0; }'
cmake -S "$fixture" -B "$fixture/build" -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
build() { cmake --build "$fixture/build" >/dev/null; }
setMore() { printf '%s\n' "$1" >"$fixture/src/more.hpp"; }

# expect CASE STATUS READ: a run of the script must end with STATUS and, when it passes, say that
# it read READ of the one file; a failing run must show the finding.
expect() {
    local name=$1 status=$2 read=$3 got=0
    bash "$root/scripts/clang-tidy.sh" "$fixture/build" "$folder" >"$fixture/out" 2>&1 || got=$?
    if ((status == 0 && got != 0)); then
        fail "$name: it failed; its output:"
        cat "$fixture/out" >&2
    elif ((status == 0)) && ! grep -q "read $read of 1 files" "$fixture/out"; then
        fail "$name: expected it to read $read of 1 files; it said: $(cat "$fixture/out")"
    elif ((status != 0 && got == 0)); then
        fail "$name: it passed with a finding in more.hpp; it said: $(cat "$fixture/out")"
    elif ((status != 0)) && ! grep -q "modernize-use-nullptr" "$fixture/out"; then
        fail "$name: it failed without showing the finding; it said: $(cat "$fixture/out")"
    fi
}

build
echo "== a clean file is read once, then remembered"
expect "the first run" 0 1
expect "the run after it" 0 0

echo "== a header included only since the build is followed, though the build's list lacks it"
# Later than the build's own files, by the clock that marks them.
sleep 1
setMore "$clean"
printf '#include "more.hpp"\n%s\n' "$words" >"$fixture/src/words.cpp"
expect "the new header, clean, not built" 0 1
setMore "$faulty"
expect "then a finding in it, still not built" 1 -

echo "== a finding fails the run, is shown, and is never remembered"
build
expect "built with the finding" 1 -
expect "built with the finding, the second run" 1 -
setMore "$clean"
build
expect "the finding gone, built" 0 1
expect "the finding gone, the second run" 0 0

echo "== the file put back as it was is known again at once"
printf '%s\n' "$words" >"$fixture/src/words.cpp"
build
expect "the first file again" 0 0

if ((failures > 0)); then
    echo "$failures case(s) failed: see scripts/clang-tidy.sh, which keys each verdict by what" \
        "the file's compile read" >&2
    exit 1
fi
echo "all cases passed"
