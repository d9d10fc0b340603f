#!/usr/bin/env bash
# The Windows edition's toolchain and libraries: installs Debian's mingw-w64, then cross-builds
# SDL2, SDL2_image, SDL2_mixer and libmodplug as static libraries with scripts/sdl-libraries.sh
# (cached, so only the first run on a machine pays). Prints the prefix on standard output;
# progress goes to standard error.
# With --test it also installs what the Windows tests need: Wine, an X server and its tools.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/common.sh"

packages=(g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 mingw-w64-x86-64-dev cmake make
    xz-utils bzip2 zip)
[[ "${1:-}" == "--test" ]] && packages+=(wine wine64 unzip xvfb xauth xdotool x11-utils)
installPackages "${packages[@]}"
exec bash "$root/scripts/sdl-libraries.sh" windows
