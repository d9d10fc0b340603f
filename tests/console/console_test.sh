#!/usr/bin/env bash
# The package as someone setting up a kiosk or a Raspberry Pi with no desktop meets it: installed
# with `apt-get install ./the.deb` alone into a bare Debian 12 (no X, no Wayland, no Mesa), then
# started from root's login on tty1 of a small virtual machine under qemu. On that console the
# intro switches the mode to 1920x1080 and shows the scene (qemu's screendump, judged by
# screendump_scene), Escape pressed on the machine's keyboard (QMP send-key) ends it with 0, and
# so does SIGTERM; every end, also the fatal ones, gives the console its mode back. A missing
# resource, a user outside the input group, one outside the video group and a missing EGL each end
# in 2 with their report.
# Usage: console_test.sh [--prepare | --boot] DEB SCREENDUMP_SCENE WORK_DIR   (as root: chroot
#   and mounts)
#   DEB: the amd64 package; SCREENDUMP_SCENE: the checker built in tests/console; WORK_DIR is
#   emptied; screendumps that are not the scene, and the guest's serial log, are kept there.
#   --prepare stops once the disk image is made, and leaves it in WORK_DIR; --boot then starts
#   the machine from it. Making the image is minutes of dpkg's and mkfs's work and fits anywhere;
#   the machine's boot and scene have bounds in seconds, which a niced job on a busy machine
#   cannot keep, so the test command makes the image in the background and boots in the
#   foreground.
# The bare root comes from console_root.sh (cached, made again after a week); the packages apt
# fetches for it are kept in ~/.cache/marsh-waltz/console/apt.
set -euo pipefail
half=""
if [[ ${1:-} == --prepare || ${1:-} == --boot ]]; then
    half=$1
    shift
fi
deb=$(realpath "$1")
checker=$(realpath "$2")
work=$3
repo=$(cd "$(dirname "$0")/../.." && pwd)
umask 022
started=$SECONDS
phase="starting"
phaseStarted=$SECONDS
timings=()

if [[ $half != --boot ]]; then
    rm -rf "$work"
    mkdir -p "$work"
fi
work=$(realpath "$work")
root=$work/root
serial=$work/serial.log
# What --prepare leaves: the package it was made with, beside the image, kernel and initrd.
prepared=$work/prepared-from
qemu=

# Each phase's time, and on a failure where it stood and what the guest last said.
enter() {
    timings+=("$phase $((SECONDS - phaseStarted)) s")
    phase=$1
    phaseStarted=$SECONDS
    echo "console test: $phase ($((SECONDS - started)) s)"
}
fail() {
    echo "FAIL: $* (phase: $phase, $((SECONDS - phaseStarted)) s into it, $((SECONDS - started)) s in all)" >&2
    echo "phases so far: ${timings[*]}" >&2
    if [[ -s $serial ]]; then
        echo "the guest's serial log ends:" >&2
        tail -n 30 "$serial" | sed 's/^/    /' >&2
    fi
    exit 1
}
unmountRoot() {
    awk -v root="$root" '$5 == root || index($5, root "/") == 1 { print $5 }' \
        /proc/self/mountinfo | sort -r | while read -r point; do
        umount "$point" 2>/dev/null || umount --lazy "$point" || true
    done
}
cleanUp() {
    local status=$?
    trap - EXIT
    if [[ -n $qemu ]]; then
        kill -KILL "$qemu" 2>/dev/null || true
        wait "$qemu" 2>/dev/null || true
    fi
    unmountRoot
    rm -rf --one-file-system "$root"
    [[ $half == --prepare && $status == 0 ]] || rm -f "$work/console.img"
    exit "$status"
}
trap cleanUp EXIT
trap 'exit 143' TERM INT HUP

command -v qemu-system-x86_64 >/dev/null ||
    fail "qemu-system-x86_64 is missing: apt-get install qemu-system-x86 (scripts/install-deps.sh --test)"
[[ $(dpkg-deb -f "$deb" Architecture) == amd64 ]] || fail "$deb is not the amd64 package"

# The bare root with the package installed by apt, made into the machine's disk image.
prepareImage() {
    enter "bare root"
    tarball=$(bash "$repo/tests/console/console_root.sh") || fail "console_root.sh made no root"
    mkdir "$root"
    tar -xpf "$tarball" -C "$root" --numeric-owner

    # The package by apt alone, as a person installs it: its Depends and, by apt's default, its
    # Recommends, from the archive.
    enter "apt-get install ./$(basename "$deb")"
    aptCache=${XDG_CACHE_HOME:-$HOME/.cache}/marsh-waltz/console/apt
    mkdir -p "$aptCache/partial"
    # Runs at once (two clean rooms share the cache) take turns with the cache: apt refuses a
    # download folder that another apt holds, where it would wait for dpkg.
    exec {aptTurn}>"$aptCache.lock"
    flock "$aptTurn"
    cat /etc/resolv.conf >"$root/etc/resolv.conf"
    printf '#!/bin/sh\nexit 101\n' >"$root/usr/sbin/policy-rc.d"
    chmod 755 "$root/usr/sbin/policy-rc.d"
    mount -t proc proc "$root/proc"
    mount --bind "$aptCache" "$root/var/cache/apt/archives"
    cp "$deb" "$root/tmp/"
    inside() {
        chroot "$root" env -i HOME=/root LANG=C.UTF-8 PATH=/usr/sbin:/usr/bin:/sbin:/bin \
            DEBIAN_FRONTEND=noninteractive "$@"
    }
    if ! { inside apt-get -q update && inside apt-get -q install -y "/tmp/$(basename "$deb")"; } \
        >"$work/apt.log" 2>&1; then
        tail -n 30 "$work/apt.log" >&2
        fail "apt could not install the package in a bare Debian 12"
    fi
    for package in libegl1 libgles2 libgl1-mesa-dri libgbm1; do
        inside dpkg -s "$package" 2>/dev/null | grep -qx "Status: install ok installed" ||
            fail "apt did not bring $package: the package should recommend it" \
                "(packaging/CMakeLists.txt)"
    done
    # Old packages go; the ones this install used stay for the next run.
    inside apt-get -q autoclean >/dev/null
    unmountRoot
    exec {aptTurn}>&-
    rm -f "$root/usr/sbin/policy-rc.d" "$root/tmp/$(basename "$deb")"
    # The users of the refused starts: one in video and audio (the display, no keyboard), one in
    # none.
    inside useradd --create-home --groups video,audio viewer
    inside useradd --create-home stranger
    # The serial line carries the kernel's messages and the guest's results, and no login prompt.
    inside systemctl mask --quiet serial-getty@ttyS0.service
    # MARSH_WALTZ_CONSOLE_GUEST names another script for the guest, to look around in it.
    install -m 755 "${MARSH_WALTZ_CONSOLE_GUEST:-$repo/tests/console/guest.sh}" \
        "$root/root/console-test.sh"

    enter "disk image"
    kernel=$(find "$root/boot" -name 'vmlinuz-*' | sort | tail -1)
    initrd=$(find "$root/boot" -name 'initrd.img-*' | sort | tail -1)
    [[ -n $kernel && -n $initrd ]] || fail "the root has no kernel or initrd in /boot"
    cp "$kernel" "$work/vmlinuz"
    cp "$initrd" "$work/initrd.img"
    size=$(($(du -sm "$root" | cut -f1) + 256))
    mkfs.ext4 -q -L console -d "$root" "$work/console.img" "${size}M" ||
        fail "mkfs.ext4 could not make the disk image"
    rm -rf --one-file-system "$root"
}

if [[ $half == --boot ]]; then
    [[ -f $work/console.img && $(cat "$prepared" 2>/dev/null) == "$(sha256sum <"$deb")" ]] ||
        fail "$work holds no disk image made from $deb: run with --prepare first"
else
    prepareImage
    sha256sum <"$deb" >"$prepared"
    if [[ $half == --prepare ]]; then
        enter "end"
        echo "console test: the disk image is made; --boot starts the machine from it"
        exit 0
    fi
fi

enter "boot"
# KVM when asked for (MARSH_WALTZ_CONSOLE_KVM=1) and /dev/kvm is there; emulation otherwise, since
# on some hosts with /dev/kvm (nested) a stock kernel hangs in its decompressor.
accelerator=tcg cpu=qemu64
if [[ -n ${MARSH_WALTZ_CONSOLE_KVM:-} && -w /dev/kvm ]]; then
    accelerator=kvm cpu=host
fi
mkfifo "$work/qmp.in" "$work/qmp.out"
# no_timer_check: the kernel's early check of the timer's interrupt gives it a few ticks of the
# guest's clock; emulated on a busy host the ticks come late, and the kernel panicked with
# "IO-APIC + timer doesn't work!" (seen here niced beside a whole test run on two cores).
qemu-system-x86_64 -accel "$accelerator" -cpu "$cpu" -smp 2 -m 2048 -machine q35 -nodefaults \
    -device "${MARSH_WALTZ_CONSOLE_DISPLAY:-virtio-vga,xres=1280,yres=800}" -display none \
    -kernel "$work/vmlinuz" -initrd "$work/initrd.img" \
    -append "root=LABEL=console rw console=ttyS0,115200 quiet systemd.show_status=0 no_timer_check" \
    -drive "file=$work/console.img,format=raw,if=none,id=root" \
    -device virtio-blk-pci,drive=root \
    -audiodev "wav,id=sound,path=$work/sound.wav" -device intel-hda \
    -device hda-output,audiodev=sound \
    -serial "file:$serial" -chardev "pipe,id=qmp,path=$work/qmp" -mon chardev=qmp,mode=control \
    >"$work/qemu.log" 2>&1 &
qemu=$!
exec {toQemu}<>"$work/qmp.in" {fromQemu}<>"$work/qmp.out"

# One QMP command; its answer within 30 s, events skipped.
qmp() {
    local line
    printf '%s\n' "$1" >&"$toQemu"
    while read -r -t 30 -u "$fromQemu" line; do
        [[ $line == *'"return"'* ]] && return 0
        [[ $line == *'"error"'* ]] && fail "QMP refused $1: $line"
    done
    fail "QMP gave no answer to $1 within 30 s"
}
qmp '{"execute": "qmp_capabilities"}'

# The guest's line that starts with "console-test: WHAT", within BOUND seconds.
said() {
    grep -a -o -m1 "console-test: $1.*" "$serial" 2>/dev/null | tr -d '\r'
}
waitFor() {
    local what=$1 bound=$2 waited=$SECONDS
    until [[ -n $(said "$what") ]]; do
        kill -0 "$qemu" 2>/dev/null || { cat "$work/qemu.log" >&2; fail "qemu ended"; }
        ((SECONDS - waited < bound)) || fail "the guest did not say \"$what\" within $bound s"
        sleep 0.5
    done
    said "$what"
}
screendump() {
    qmp "{\"execute\": \"screendump\", \"arguments\": {\"filename\": \"$1\"}}"
}

booted=$(waitFor booted 180)
echo "$booted"
[[ $booted == *"mode=1280x800 "* ]] || fail "the console did not start in its own 1280x800 mode"
screendump "$work/console-before.ppm"

enter "scene"
waitFor "scene starting" 30 >/dev/null
verdict=
for ((try = 1; ; try++)); do
    screendump "$work/dump.ppm"
    if verdict=$("$checker" "$repo/resources" "$work/dump.ppm" "$work/not-the-scene.png"); then
        break
    fi
    [[ -z $(said "scene status") ]] || fail "the intro ended before its scene was seen: $(said "scene status")"
    ((SECONDS - phaseStarted < 150)) || fail "no scene on the console within 150 s; the last screendump ($verdict) is kept as $work/not-the-scene.png"
    sleep 1
done
echo "the scene on the console after $((SECONDS - phaseStarted)) s: $verdict"

enter "Escape"
qmp '{"execute": "send-key", "arguments": {"keys": [{"type": "qcode", "data": "esc"}]}}'
ended=$(waitFor "scene status" 60)
echo "$ended"
[[ $ended == "console-test: scene status=0 mode=1280x800 report=" ]] ||
    fail "Escape should end the intro with 0, silent, the console back at 1280x800: $ended"
screendump "$work/console-after.ppm"
"$checker" "$repo/resources" "$work/console-after.ppm" "$work/console-after.png" >"$work/after" || true
[[ $(cut -d: -f1 "$work/after") == 1280x800 ]] ||
    fail "after Escape the console shows $(cat "$work/after"), not its 1280x800 mode"

enter "the other ends"
finished=$(waitFor "all done" 300)
expect() {
    local line
    line=$(said "$1 ")
    [[ $line == "console-test: $1 $2"* ]] || fail "$1: expected \"$2\", the guest said: $line"
    echo "$line"
}
expect signal "status=0 mode=1280x800 switched=1920x1080 report="
expect missing "status=2 mode=1280x800 report=panic: Couldn't open resources/plover2.png"
expect no-keyboard "status=2 mode=1280x800 report=panic: the console's keyboard cannot be read, so Escape could not end the intro: no /dev/input/event* is readable; run it as root or as a member of the input group"
expect no-display "status=2 mode=1280x800 report=panic: no display could be opened: no X (DISPLAY is not set), no Wayland (WAYLAND_DISPLAY is not set), no console display (/dev/dri/card0: Permission denied; run it as root or as a member of the video group)"
expect no-egl "status=2 mode=1280x800 report=panic: the console's display needs EGL, OpenGL ES and Mesa's drivers, and libEGL.so.1 is missing; install the packages libegl1, libgles2, libgl1-mesa-dri and libgbm1"
echo "$finished"
# The sound card heard the music (qemu writes what the guest played to a file).
sound=$(tr -d '\0' <"$work/sound.wav" | wc -c)
((sound > 10000)) || fail "the guest's sound card received silence while the intro played"
enter "end"
echo "phases: ${timings[*]}"
echo "ok: installed by apt alone, $(basename "$deb") shows the intro on a bare Linux console, ends on Escape and on SIGTERM, gives the console back, and reports what stops it ($accelerator, $((SECONDS - started)) s)"
