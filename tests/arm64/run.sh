#!/usr/bin/env bash
# The arm64 edition's checks, all under qemu on this machine: installs what is missing, builds the
# package with scripts/arm64.sh and the unit tests for arm64, then runs the parts asked for:
#   unit     the unit tests, through qemu
#   screen   the packaged program on a private Xvfb (tests/arm64/arm64_edition_test.cpp)
#   package  the package installed into a fresh arm64 Debian 12 root and started there
#            (package_test.sh)
# Usage: tests/arm64/run.sh [unit] [screen] [package]   (no part: all three). scripts/test.sh runs
#   the builds and the unit tests early, in the background, and the rest as its arm64 stage; the
#   builds then find nothing left to do. Needs root, or sudo.
# They prove behaviour on arm64, not speed: emulation makes one or two passes a second.
set -euo pipefail
cd "$(dirname "$0")/../.."
started=$SECONDS
source scripts/compiler-cache.sh

declare -A part
(($# > 0)) || set -- unit screen package
for name in "$@"; do
    [[ $name =~ ^(unit|screen|package)$ ]] || {
        echo "usage: tests/arm64/run.sh [unit] [screen] [package]" >&2
        exit 2
    }
    part[$name]=1
done

sudo=()
[[ $(id -u) -ne 0 ]] && sudo=(sudo)
# The build machine's own packages for the screen test (gtest, Xlib, SDL, Xvfb, xdotool).
bash scripts/install-deps.sh --test >/dev/null
# With --test it also enables qemu in binfmt_misc for arm64 programs.
bash scripts/arm64-deps.sh --test

work=$(mktemp -d)
rootMaker=
cleanUp() {
    if [[ -n $rootMaker ]]; then kill "$rootMaker" 2>/dev/null || true; fi
    stopXvfb
    rm -rf "$work"
}
source scripts/xvfb.sh
trap cleanUp EXIT
# The arm64 root for the package test is made (or taken from the cache) while the builds run.
if [[ -n ${part[package]:-} ]]; then
    "${sudo[@]}" bash tests/arm64/arm64_root.sh >"$work/root" &
    rootMaker=$!
fi

deb=$PWD/$(MARSH_WALTZ_WERROR=ON bash scripts/arm64.sh --test)

# The unit tests, the committed resources and the counters, built for arm64 and run through qemu
# (the toolchain file names it as the emulator, so ctest starts each test with it). Only what the
# unit label needs is built; SIGKILL, as SDL takes SIGTERM for a quit request.
cmake -S . -B build-arm64/tests --toolchain arm64/aarch64-linux-gnu.cmake \
    "${testBuildType[@]}" -DMARSH_WALTZ_TESTS=ON -DMARSH_WALTZ_WERROR=ON \
    "${compilerCache[@]}" >/dev/null
cmake --build build-arm64/tests -j"$(nproc)" \
    --target unit_tests resources_tests counters_long_run_test
# The screen test, a program of the build machine, against the packaged program, unpacked where
# a later run finds it again (so that its path, built into the test, stays the same).
rm -rf build-arm64/package
dpkg-deb -x "$deb" build-arm64/package
cmake -S tests/arm64 -B build-arm64/screen-tests "${testBuildType[@]}" \
    "-DMARSH_WALTZ_ARM64_INTRO=$PWD/build-arm64/package/usr/libexec/marsh-waltz/marsh-waltz" \
    "${compilerCache[@]}" >/dev/null
cmake --build build-arm64/screen-tests -j"$(nproc)"
bash scripts/clang-tidy.sh build-arm64/screen-tests tests/arm64

if [[ -n ${part[unit]:-} ]]; then
    timeout -s KILL 900 ctest --test-dir build-arm64/tests --output-on-failure -j"$(nproc)" -L unit
fi

# The packaged program on screen, heard and ended, checked by a program of the build machine.
if [[ -n ${part[screen]:-} ]]; then
    startXvfb
    # Screenshots of failing cases land in the test program's folder.
    (cd build-arm64/screen-tests && timeout -s KILL 900 ./arm64_edition_test)
fi

# The package installed into a fresh arm64 Debian 12 and started there.
if [[ -n ${part[package]:-} ]]; then
    wait "$rootMaker" || { echo "making the arm64 root failed (see above)" >&2; exit 1; }
    rootMaker=
    [[ -n ${xvfbPid:-} ]] || startXvfb
    "${sudo[@]}" env DISPLAY="$DISPLAY" bash tests/arm64/package_test.sh "$deb"
fi
echo "tests/arm64/run.sh $* took $((SECONDS - started)) s"
