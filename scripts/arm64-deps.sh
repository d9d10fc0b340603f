#!/usr/bin/env bash
# Installs what the arm64 edition needs and is still missing: the arm64 architecture in dpkg, the
# cross compilers, the arm64 SDL libraries beside the desktop's own, and qemu to run arm64 programs
# on this machine; with --test also the arm64 gtest, Debian's root maker and the checkers that the
# arm64 tests use (those of the desktop's tests come from scripts/install-deps.sh --test), and
# enables qemu in binfmt_misc for arm64 programs.
set -euo pipefail

packages=(cmake make pkgconf:arm64 crossbuild-essential-arm64 dpkg-dev qemu-user-static
    libsdl2-dev:arm64 libsdl2-image-dev:arm64 libsdl2-mixer-dev:arm64 libx11-dev:arm64)
if [[ "${1:-}" == "--test" ]]; then
    # The unit tests and the resource generators they run, built for arm64; binfmt_misc runs those
    # programs through qemu; mmdebstrap (which checks with arch-test that it can run arm64) makes the
    # arm64 root the package is installed into.
    packages+=(libgtest-dev:arm64 libgmock-dev:arm64 zlib1g-dev:arm64 binfmt-support mmdebstrap arch-test
        file lintian)
fi

source "$(dirname "$0")/common.sh"
if ! dpkg --print-foreign-architectures | grep -qx arm64; then
    echo "Adding the arm64 architecture to dpkg" >&2
    asRoot dpkg --add-architecture arm64
fi
# The :arm64 packages are missing after the architecture is added, so the lists are updated first.
installPackages "${packages[@]}"

# binfmt_misc starts qemu for arm64 programs: the unit tests start the resource generators, and the
# screen test and the arm64 root start arm64 programs by name. A fresh root (CI's) has it unmounted.
if [[ "${1:-}" == "--test" ]]; then
    if [[ ! -e /proc/sys/fs/binfmt_misc/status ]]; then
        asRoot mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc
    fi
    asRoot update-binfmts --enable qemu-aarch64 2>/dev/null || true
    grep -qx enabled /proc/sys/fs/binfmt_misc/qemu-aarch64 2>/dev/null || {
        echo "qemu-aarch64 is not enabled in binfmt_misc; see update-binfmts --display" \
            "qemu-aarch64" >&2
        exit 1
    }
fi
