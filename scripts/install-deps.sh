#!/usr/bin/env bash
# Installs the Debian packages that are still missing: those to build and run the intro, and with
# --test also those to build and run the tests headless; --video adds the video edition's ffmpeg.
set -euo pipefail
source "$(dirname "$0")/common.sh"

packages=(cmake g++ make pkg-config libsdl2-dev libsdl2-image-dev libsdl2-mixer-dev)
if [[ "${1:-}" == "--test" || "${1:-}" == "--video" ]]; then
    # The video edition's encoder, and its tests' decoder and prober.
    packages+=(ffmpeg)
fi
if [[ "${1:-}" == "--test" ]]; then
    packages+=(libgtest-dev libgmock-dev xvfb xauth xdotool libx11-dev x11-utils zlib1g-dev)
    # xrandr: the tests of a real mode switch add and pick modes with it.
    packages+=(x11-xserver-utils)
    # The scaled-screen tests run the intro under a real window manager too.
    packages+=(openbox)
    # The screensaver's tests host it in the real daemon (run as an unprivileged user).
    packages+=(xscreensaver)
    # The Wayland tests' fake-input client and D-Bus calls are built with the tests; KWin itself,
    # which they run, comes with scripts/wayland-deps.sh.
    packages+=(plasma-wayland-protocols libwayland-dev libdbus-1-dev)
    # The install and package tests, and the screenshot for the README.
    packages+=(dpkg-dev desktop-file-utils file procps imagemagick)
    # The package's and the desktop's own checkers: lintian, appstreamcli, man and groff.
    packages+=(lintian appstream man-db groff-base)
    # The code-health and memory gates and the benchmarks (scripts/checks.sh, bench/desktop.sh).
    packages+=(clang-format clang-tidy cppcheck valgrind libbenchmark-dev)
    # The test command's compiler cache (scripts/compiler-cache.sh).
    packages+=(ccache)
    # The gates list the project's sources with git ls-files, and lint its shell scripts.
    packages+=(git shellcheck)
    # The release's refusals: gpg signs a release. (diffoscope, which shows where two builds
    # differ, comes with the release built twice: scripts/long-runs.sh.)
    packages+=(gnupg)
    # npm fetches the pinned packages over TLS. Node.js and npm themselves (Debian's npm is some
    # 350 packages) come with the browser tests' packages and the JavaScript gate: a minute of
    # dpkg's work off the path to the desktop's tests.
    packages+=(ca-certificates)
    # Mesa draws the intro's OpenGL on Xvfb. The web and Windows editions' own scripts add their
    # toolchains and what their tests run in (emscripten, Chromium, Firefox; mingw-w64, Wine).
    packages+=(libgl1-mesa-dri)
fi

installPackages "${packages[@]}"
