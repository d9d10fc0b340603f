#!/usr/bin/env bash
# The Windows edition: installs what is missing (Debian's mingw-w64; with --test also Wine and the
# X tools the Windows tests use), builds the Windows libraries on first use, builds the intro and
# writes build-windows/marsh-waltz-<version>-windows-x64.zip. Prints the zip's path last.
# Usage: windows.sh [--test]
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/common.sh
source scripts/compiler-cache.sh

# The icon is cut from the sprite sheet by the build machine's own icon maker, which needs the
# desktop's SDL.
bash scripts/install-deps.sh >&2
prefix=$(bash scripts/windows-deps.sh "$@")

# scripts/test.sh names the one its desktop build made (MARSH_WALTZ_ICON_MAKER), so that it is not
# built twice.
iconMaker=${MARSH_WALTZ_ICON_MAKER:-}
if [[ ! -x $iconMaker ]]; then
    quietly cmake -S . -B build-windows/icon-maker -DCMAKE_BUILD_TYPE=Release \
        -DMARSH_WALTZ_TESTS=OFF "${compilerCache[@]}"
    cmake --build build-windows/icon-maker -j"$(nproc)" --target marsh-waltz-make-icon >&2
    iconMaker=$PWD/build-windows/icon-maker/tools/icon/marsh-waltz-make-icon
fi

# Warnings are errors when the tests build it (MARSH_WALTZ_WERROR=ON from tests/windows/run.sh).
quietly cmake -S . -B build-windows --toolchain windows/mingw-w64.cmake -DCMAKE_BUILD_TYPE=Release \
    -DMARSH_WALTZ_TESTS=OFF "-DMARSH_WALTZ_WINDOWS_DEPS=$prefix" \
    "-DMARSH_WALTZ_WERROR=${MARSH_WALTZ_WERROR:-OFF}" \
    "-DMARSH_WALTZ_ICON_MAKER=$(realpath "$iconMaker")" "${compilerCache[@]}"
cmake --build build-windows -j"$(nproc)" >&2

version=$(sed -n "s/^CMAKE_PROJECT_VERSION:STATIC=//p" build-windows/CMakeCache.txt)
echo "build-windows/marsh-waltz-$version-windows-x64.zip"
