#!/usr/bin/env bash
# The web edition's toolchain and libraries: installs Debian's emscripten, then builds SDL2,
# SDL2_image, SDL2_mixer and libmodplug for WebAssembly with scripts/sdl-libraries.sh (cached, so
# only the first run on a machine pays). Prints the prefix on standard output; progress goes to
# standard error.
# With --test it also installs the browsers the tests run in: Debian's Chromium, and Firefox ESR,
# which runs in a window on a private Xvfb (headless it has no WebGL here) with a silent PulseAudio
# sink (without a sound device its AudioContext stays suspended), its WebGL drawn by Mesa, and
# Node.js with npm, which run the tests.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/common.sh"

# node-terser minifies the page's scripts (scripts/web.sh).
packages=(emscripten node-terser cmake make python3 xz-utils bzip2)
if [[ "${1:-}" == "--test" ]]; then
    packages+=(chromium firefox-esr pulseaudio xvfb libgl1-mesa-dri)
    # The tests' runner and the packages that drive the browsers.
    mapfile -t -O "${#packages[@]}" packages < <(nodePackages)
fi
installPackages "${packages[@]}"
exec bash "$root/scripts/sdl-libraries.sh" web
