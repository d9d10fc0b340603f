#!/usr/bin/env bash
# Prints the path of a tarball holding a fresh arm64 Debian 12 root, making it when there is none
# or it is older than a week. tests/arm64/run.sh starts it early, so that the root is made while
# the builds run; package_test.sh unpacks it. Needs root (mmdebstrap's root mode) and qemu-aarch64
# enabled in binfmt_misc, for the packages' scripts.
set -euo pipefail
repo=$(git -C "$(dirname "$0")/../.." rev-parse --show-toplevel)
umask 022

# The arm64 root: Debian 12 with apt, from this machine's archive entries, and what any desktop has
# that a bare root lacks: Mesa's OpenGL, which SDL's accelerated renderer draws with (llvmpipe
# here, the V3D driver on a Raspberry Pi). Made with the root, where mmdebstrap fetches it at the
# build machine's speed, rather than by apt under emulation on every run.
source "$repo/scripts/debian-archive.sh"
mapfile -t mirrors < <(debianEntries)
((${#mirrors[@]} > 0)) || { echo "apt's sources name no Debian archive for bookworm" >&2; exit 1; }
cache=${XDG_CACHE_HOME:-$HOME/.cache}/marsh-waltz/arm64-root
mkdir -p "$cache"
desktop=libgl1,libgl1-mesa-dri
tarball=$cache/bookworm-arm64-apt-$(printf '%s\n' "${mirrors[@]}" "$desktop" | sha256sum | cut -c1-12).tar
if [[ ! -f $tarball ]] || [[ -n $(find "$tarball" -mtime +7) ]]; then
    echo "making an arm64 Debian 12 root with Mesa from: ${mirrors[*]}" >&2
    started=$SECONDS
    mmdebstrap --quiet --arch=arm64 --variant=apt --mode=root --format=tar --include="$desktop" \
        bookworm "$tarball.$$.partial" "${mirrors[@]}"
    mv "$tarball.$$.partial" "$tarball"
    echo "arm64 root made in $((SECONDS - started)) s" >&2
fi
echo "$tarball"
