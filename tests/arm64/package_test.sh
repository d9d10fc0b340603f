#!/usr/bin/env bash
# The arm64 package as a Raspberry Pi owner meets it: labelled arm64, an AArch64 program inside,
# Depends naming the SDL2 runtime packages (which apt resolves for the package's own
# architecture), lintian-clean; then installed with apt into a fresh arm64 Debian 12 root running
# under qemu, where the installed launcher starts the intro on the caller's X server (DISPLAY), it
# ends on Escape with status 0, and with a resource removed it stops with the panic line and 2.
# Usage: package_test.sh DEB   (as root: chroot and mounts; DISPLAY names an Xvfb without access
# control, whose socket is bound into the root)
# The root comes from arm64_root.sh (cached, made again after a week).
set -euo pipefail
deb=$(realpath "$1")
repo=$(cd "$(dirname "$0")/../.." && pwd)
umask 022

fail() {
    echo "FAIL: $*" >&2
    exit 1
}
[[ -n ${DISPLAY:-} ]] || fail "DISPLAY is not set; start an Xvfb first (tests/arm64/run.sh does)"

# The package itself.
work=$(mktemp -d)
root=
cleanUp() {
    local status=$?
    trap - EXIT
    if [[ -n $root && -d $root ]]; then
        for process in /proc/[0-9]*; do
            [[ $(readlink "$process/root" 2>/dev/null) == "$root" ]] &&
                kill -KILL "${process#/proc/}" 2>/dev/null
        done
        awk -v root="$root" '$5 == root || index($5, root "/") == 1 { print $5 }' \
            /proc/self/mountinfo | sort -r | while read -r point; do
            umount "$point" 2>/dev/null || umount --lazy "$point" || true
        done
        rm -rf --one-file-system "$root"
    fi
    rm -rf "$work"
    exit "$status"
}
trap cleanUp EXIT

[[ $(dpkg-deb -f "$deb" Architecture) == arm64 ]] ||
    fail "the package says Architecture: $(dpkg-deb -f "$deb" Architecture); packaging/CMakeLists.txt should label a cross-built package with the target's architecture"
dpkg-deb -x "$deb" "$work/contents"
program=$work/contents/usr/libexec/marsh-waltz/marsh-waltz
description=$(file -b "$program")
[[ $description == *"ELF 64-bit LSB"*"ARM aarch64"* && $description == *stripped* ]] ||
    fail "the packaged program is not a stripped AArch64 ELF: $description"
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for library in libsdl2-2.0-0 libsdl2-image-2.0-0 libsdl2-mixer-2.0-0 libc6 libstdc++6; do
    # dpkg-shlibdeps writes each with the least version the arm64 build needs.
    [[ ", $depends" == *", $library (>= "* ]] ||
        fail "Depends lacks a versioned $library; is dpkg-dev installed for dpkg-shlibdeps?"
done
# What a Raspberry Pi with no desktop needs to draw on its console, installed by apt by default.
recommends=", $(dpkg-deb -f "$deb" Recommends), "
for library in libegl1 libgles2 libgl1-mesa-dri libgbm1; do
    [[ $recommends == *", $library, "* ]] ||
        fail "Recommends lacks $library, which the console needs: see packaging/CMakeLists.txt"
done
lintian --no-cfg --fail-on error,warning "$deb" >"$work/lintian" 2>&1 || {
    cat "$work/lintian" >&2
    fail "lintian has errors or warnings on the arm64 package; fix them as for the amd64 one"
}

tarball=$(bash "$repo/tests/arm64/arm64_root.sh")
root=$(realpath "$(mktemp -d /var/tmp/marsh-waltz-arm64-root.XXXXXX)")
tar -xpf "$tarball" -C "$root" --numeric-owner
cat /etc/resolv.conf >"$root/etc/resolv.conf"
printf '#!/bin/sh\nexit 101\n' >"$root/usr/sbin/policy-rc.d"
chmod 755 "$root/usr/sbin/policy-rc.d"
# A root thrown away after the test: dpkg's syncs after every file, slow under emulation, protect
# nothing here.
echo force-unsafe-io >"$root/etc/dpkg/dpkg.cfg.d/test-root-unsafe-io"
mount -t proc proc "$root/proc"
mount --rbind /dev "$root/dev"
mount --make-rslave "$root/dev"
mkdir -p "$root/tmp/.X11-unix"
mount --bind /tmp/.X11-unix "$root/tmp/.X11-unix"
cp "$deb" "$root/tmp/"

inside() {
    chroot "$root" env -i HOME=/root LANG=C.UTF-8 PATH=/usr/sbin:/usr/bin:/sbin:/bin \
        DEBIAN_FRONTEND=noninteractive "$@"
}
[[ $(inside dpkg --print-architecture) == arm64 ]] || fail "the root is not arm64"
started=$SECONDS
# The package with its dependencies, as apt resolves them from the archive.
if ! { inside apt-get -q update && inside apt-get -q install -y --no-install-recommends \
    "/tmp/$(basename "$deb")"; } >"$work/apt.log" 2>&1; then
    cat "$work/apt.log" >&2
    fail "apt could not install the package in a fresh arm64 Debian 12"
fi
echo "installed with its dependencies in $((SECONDS - started)) s"

# The installed launcher, from the PATH, as a user starts it. The bare root has no OpenGL driver:
# the intro draws with SDL's software renderer (the edition test covers the accelerated one).
inside env DISPLAY="$DISPLAY" SDL_AUDIODRIVER=dummy SDL_RENDER_DRIVER=software marsh-waltz \
    >"$work/out" 2>"$work/err" &
launched=$!
window=
for _ in $(seq 240); do
    window=$(xdotool search --onlyvisible --name '^Marsh Waltz$' 2>/dev/null | head -1) || true
    [[ -n $window ]] && break
    kill -0 "$launched" 2>/dev/null || break
    sleep 0.5
done
[[ -n $window ]] || { cat "$work/err" >&2; fail "the installed launcher showed no window in 120 s"; }
echo "the installed intro's window is up"
# A few passes, so Escape reaches the running frame loop rather than set-up.
sleep 5
xdotool key Escape
status=0
timeout -s KILL 60 tail --pid="$launched" -f /dev/null || fail "still running 60 s after Escape"
wait "$launched" || status=$?
((status == 0)) || { cat "$work/err" >&2; fail "the installed intro ended with $status after Escape, not 0"; }

rm "$root/usr/share/marsh-waltz/resources/rosa.png"
status=0
timeout -s KILL 120 chroot "$root" env -i PATH=/usr/bin:/bin DISPLAY="$DISPLAY" \
    SDL_AUDIODRIVER=dummy SDL_RENDER_DRIVER=software marsh-waltz >"$work/out" 2>"$work/err" ||
    status=$?
((status == 2)) || { cat "$work/err" >&2; fail "without its background the installed intro ended with $status, not 2"; }
[[ $(head -2 "$work/err") == "panic: Couldn't open resources/rosa.png"$'\n'"while loading resources/rosa.png" ]] ||
    { cat "$work/err" >&2; fail "the report is not the two lines for the missing background"; }
echo "ok: $(basename "$deb") installs in an arm64 Debian 12 and its launcher starts the intro"
