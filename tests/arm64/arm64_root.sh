#!/usr/bin/env bash
# Prints the path of a tarball holding a fresh arm64 Debian 12 root, making it when there is none
# or it is older than a week. tests/arm64/run.sh starts it early, so that the root is made while
# the builds run; package_test.sh unpacks it. Needs root (mmdebstrap's root mode) and qemu-aarch64
# enabled in binfmt_misc, for the packages' scripts.
set -euo pipefail
repo=$(cd "$(dirname "$0")/../.." && pwd)
umask 022

# The arm64 root: a bare Debian 12 with apt, from this machine's archive entries; made with
# mmdebstrap, whose every package script runs under emulation. Nothing beyond apt: the installed
# intro draws there with SDL's software renderer (package_test.sh), which needs no Mesa, and Mesa's
# drivers with their LLVM took most of a quarter of an hour to unpack and configure under qemu.
source "$repo/scripts/debian-archive.sh"
requireDebianEntries
cache=${XDG_CACHE_HOME:-$HOME/.cache}/marsh-waltz/arm64-root
mkdir -p "$cache"
tarball=$cache/bookworm-arm64-bare-$(printf '%s\n' "${mirrors[@]}" | sha256sum | cut -c1-12).tar
if [[ ! -f $tarball ]] || [[ -n $(find "$tarball" -mtime +7) ]]; then
    echo "making a bare arm64 Debian 12 root from: ${mirrors[*]}" >&2
    started=$SECONDS
    mmdebstrap --quiet --arch=arm64 --variant=apt --mode=root --format=tar bookworm \
        "$tarball.$$.partial" "${mirrors[@]}"
    mv "$tarball.$$.partial" "$tarball"
    echo "arm64 root made in $((SECONDS - started)) s" >&2
fi
echo "$tarball"
