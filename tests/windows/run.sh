#!/usr/bin/env bash
# The Windows edition's checks: installs what is missing (mingw-w64, Wine, the test tools), builds
# the release zip and the test program, runs clang-tidy over windows/ and screensaver/ and over
# the tests from their builds, prepares a private Wine prefix on a private Xvfb, runs the tests
# against the zip's own marsh-waltz.exe, then a short benchmark.
# Usage: tests/windows/run.sh [--build-only]   (--build-only: just the installs, builds and
#   clang-tidy; scripts/test.sh runs that early, in the background)
set -euo pipefail
cd "$(dirname "$0")/../.."
started=$SECONDS
source scripts/compiler-cache.sh

# The test program is a Linux one: gtest, Xlib and the desktop's SDL for the screen checks.
bash scripts/install-deps.sh --test >/dev/null
zip=$PWD/$(MARSH_WALTZ_WERROR=ON bash scripts/windows.sh --test)
export INTRO_ZIP=$zip
# The edition's own code and the screensaver's Windows side, as mingw compiles them.
bash scripts/clang-tidy.sh build-windows windows screensaver

cmake -S tests/windows -B build-windows/tests "${testBuildType[@]}" \
    "${compilerCache[@]}" >/dev/null
cmake --build build-windows/tests -j"$(nproc)"
bash scripts/clang-tidy.sh build-windows/tests tests/windows
export START_WITHOUT_CONSOLE=$PWD/build-windows/tests/start_without_console.exe
x86_64-w64-mingw32-g++-posix -std=c++20 -O2 -municode -static -s \
    -o "$START_WITHOUT_CONSOLE" tests/windows/start_without_console.cpp
# The screensaver's preview host, standing in for Windows' screensaver settings.
export PREVIEW_HOST=$PWD/build-windows/tests/preview_host.exe
x86_64-w64-mingw32-g++-posix -std=c++20 -O2 -municode -static -s \
    -o "$PREVIEW_HOST" tests/windows/preview_host.cpp
[[ ${1:-} == --build-only ]] && exit 0

work=$(mktemp -d)
cleanUp() {
    stopWineAndXvfb
    rm -rf "$work"
}
source scripts/wine.sh
trap cleanUp EXIT
# One private prefix for the whole run.
prefixStart=$SECONDS
startWineOnXvfb "$work/prefix"
echo "Wine prefix ready in $((SECONDS - prefixStart)) s"

# Screenshots of failing cases land in the test program's folder.
(cd build-windows/tests && ./windows_edition_test)

bash bench/windows.sh --quick
echo "tests/windows/run.sh took $((SECONDS - started)) s"
