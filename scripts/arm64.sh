#!/usr/bin/env bash
# The arm64 edition, for Raspberry Pi OS and other 64-bit ARM Linux: installs what is missing (the
# arm64 architecture in dpkg, the cross compilers, the arm64 SDL libraries, qemu), cross-builds the
# intro and writes build-arm64/marsh-waltz_<version>_arm64.deb. Prints the package's path last.
# Usage: arm64.sh [--test]   (--test also installs what tests/arm64/run.sh needs)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/common.sh
source scripts/compiler-cache.sh

bash scripts/arm64-deps.sh "$@" >&2

# Warnings are errors when the tests build it (MARSH_WALTZ_WERROR=ON from tests/arm64/run.sh).
quietly cmake -S . -B build-arm64/release --toolchain arm64/aarch64-linux-gnu.cmake \
    -DCMAKE_BUILD_TYPE=Release -DMARSH_WALTZ_TESTS=OFF \
    "-DMARSH_WALTZ_WERROR=${MARSH_WALTZ_WERROR:-OFF}" "${compilerCache[@]}"
cmake --build build-arm64/release -j"$(nproc)" >&2

# The same cpack set-up as the desktop's package; packaging/CMakeLists.txt labels it arm64 and
# dpkg-shlibdeps reads the arm64 libraries' versions off the binary.
# Under umask 022: cpack gives the package's folders the modes the umask leaves, and the package
# must be the same bytes whoever builds it.
rm -f build-arm64/release/package/marsh-waltz_*.deb
umask 022
quietly cpack -G DEB --config build-arm64/release/CPackConfig.cmake -B build-arm64/release/package
packages=(build-arm64/release/package/marsh-waltz_*_arm64.deb)
[[ -f ${packages[0]} ]] || { echo "arm64.sh: cpack wrote no arm64 package" >&2; exit 1; }
cp "${packages[0]}" build-arm64/
echo "build-arm64/$(basename "${packages[0]}")"
