#!/usr/bin/env bash
# Prints the path of a tarball holding a bare amd64 Debian 12 that boots to a console: a kernel, its
# initrd, systemd and udev, a root autologin on tty1, and no desktop, no Mesa and no EGL. Makes it
# when there is none for these archive entries and this script, or it is older than a week.
# console_test.sh unpacks it and installs the package into it with apt. Needs root (mmdebstrap).
set -euo pipefail
repo=$(cd "$(dirname "$0")/../.." && pwd)
umask 022

source "$repo/scripts/debian-archive.sh"
requireDebianEntries
# What the guest holds follows from the archive entries and this script.
key=$({ printf '%s\n' "${mirrors[@]}"; cat "$0"; } | sha256sum | cut -c1-12)
cache=${XDG_CACHE_HOME:-$HOME/.cache}/marsh-waltz/console/root
mkdir -p "$cache"
tarball=$cache/bookworm-console-$key.tar
if [[ ! -f $tarball ]] || [[ -n $(find "$tarball" -mtime +7) ]]; then
    echo "making a bare amd64 Debian 12 console root from: ${mirrors[*]}" >&2
    started=$SECONDS
    # Old roots of other keys go: each is some 300 MB.
    find "$cache" -maxdepth 1 -name 'bookworm-console-*.tar' ! -name "$(basename "$tarball")" \
        -delete
    # The guest's tty1 logs root in and runs /root/console-test.sh if there is one, as a person
    # typing it would; the serial line carries the kernel's messages and the results.
    # shellcheck disable=SC2016  # mmdebstrap's shell runs each hook, with the root as $1
    mmdebstrap --quiet --variant=apt --mode=root --format=tar \
        --include=linux-image-amd64,initramfs-tools,systemd,systemd-sysv,udev,dbus,libpam-systemd,kmod \
        --customize-hook='mkdir -p "$1/etc/systemd/system/getty@tty1.service.d"; printf "[Service]\nExecStart=\nExecStart=-/sbin/agetty --autologin root --noclear %%I linux\n" >"$1/etc/systemd/system/getty@tty1.service.d/autologin.conf"' \
        --customize-hook='printf "[ -x /root/console-test.sh ] && [ \"\$(tty)\" = /dev/tty1 ] && exec /root/console-test.sh\n" >"$1/root/.bash_profile"' \
        --customize-hook='echo console >"$1/etc/hostname"; printf "LABEL=console / ext4 rw 0 1\n" >"$1/etc/fstab"; passwd --root "$1" -d root' \
        --customize-hook='for unit in apt-daily.timer apt-daily-upgrade.timer e2scrub_reap.service systemd-timesyncd.service; do chroot "$1" systemctl mask "$unit" >/dev/null 2>&1 || true; done' \
        --customize-hook='chroot "$1" apt-get clean' \
        bookworm "$tarball.$$.partial" "${mirrors[@]}"
    mv "$tarball.$$.partial" "$tarball"
    echo "console root made in $((SECONDS - started)) s" >&2
fi
echo "$tarball"
