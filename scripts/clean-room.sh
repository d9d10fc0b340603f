#!/usr/bin/env bash
# Runs a command in a fresh clone of the committed HEAD, inside a fresh Debian 12 root that has apt
# and nothing else, as root: what a new machine sees. A package or tool that the project's scripts
# forget to install fails here, however this machine was set up by hand.
# Usage: scripts/clean-room.sh [--timeout MINUTES] [COMMAND...]
#   COMMAND runs from the clone's top folder; by default the README's test command,
#   bash scripts/test.sh. --timeout ends it after MINUTES (default 85: inside CI's 90).
# Prints the command's exit status and wall time, and exits with that status (124 on timeout).
# Kept between runs, under ~/.cache/marsh-waltz/: the bare root as a tarball (clean-room/, nothing
# of the project in it), the Debian packages the last run downloaded (clean-room/debs/) and the
# caches of what is slow to make, which are bound in: the libraries (web-deps/, windows-deps/),
# the arm64 root (arm64-root/), the compiler cache (ccache/) and clang-tidy's verdicts
# (clang-tidy/).
# Needs root (chroot and mounts); installs mmdebstrap when it is missing.
set -euo pipefail
repo=$(git -C "$(dirname "$0")/.." rev-parse --show-toplevel)
umask 022

minutes=85
if [[ "${1:-}" == "--timeout" ]]; then
    minutes=${2:-}
    shift 2 || true
fi
if ! [[ $minutes =~ ^[0-9]*\.?[0-9]+$ ]] || [[ $minutes =~ ^[0.]+$ ]]; then
    echo "usage: clean-room.sh [--timeout MINUTES] [COMMAND...]; MINUTES is a number above 0" >&2
    exit 2
fi
command=("$@")
((${#command[@]} > 0)) || command=(bash scripts/test.sh)

if (($(id -u) != 0)); then
    echo "clean-room: chroot and mounts need root; run it with sudo" >&2
    exit 1
fi
source "$repo/scripts/common.sh"
installPackages mmdebstrap

# The Debian archive entries for bookworm, its updates and security, as this machine's apt has
# them: the clean room reaches the archive the way the machine does, and no host name is assumed.
source "$repo/scripts/debian-archive.sh"
requireDebianEntries

cache=${XDG_CACHE_HOME:-$HOME/.cache}/marsh-waltz
boundCaches=(web-deps windows-deps arm64-root ccache clang-tidy console)
mkdir -p "$cache/clean-room" "${boundCaches[@]/#/$cache/}"

# The bare root, made once per set of archive entries and again after a week, so that it stays
# close to what a new machine installs today.
tarball=$cache/clean-room/bookworm-apt-$(printf '%s\n' "${mirrors[@]}" | sha256sum | cut -c1-12).tar
if [[ ! -f $tarball ]] || [[ -n $(find "$tarball" -mtime +7) ]]; then
    echo "clean-room: making a bare Debian 12 root from: ${mirrors[*]}" >&2
    started=$SECONDS
    mmdebstrap --quiet --variant=apt --mode=root --format=tar bookworm "$tarball.$$.partial" \
        "${mirrors[@]}"
    mv "$tarball.$$.partial" "$tarball"
    echo "clean-room: root made in $((SECONDS - started)) s" >&2
fi

# The Debian packages the last run downloaded, laid into the room's apt cache: apt checks each
# against the archive's index before it installs it and fetches only what is missing or changed
# (the desktop's tests' 409 MB took 15 s on the run's longest path). Hard links where the cache and
# the room share a file system, so that laying them in and taking them back takes a moment; rooms
# at once take turns on the folder.
debs=$cache/clean-room/debs
links=()
withDebs() {
    local lock status=0
    exec {lock}>"$debs.lock"
    flock "$lock"
    "$@" || status=$?
    exec {lock}>&-
    return "$status"
}
# shellcheck disable=SC2317  # called through withDebs
layDebsIn() {
    [[ -d $debs ]] || return 0
    find "$debs" -maxdepth 1 -name '*.deb' \
        -exec cp "${links[@]}" -t "$root/var/cache/apt/archives" {} +
}
# What the room's apt cache holds after the run becomes the cache: packages no longer asked for
# leave it.
# shellcheck disable=SC2317  # called through withDebs
takeDebsBack() {
    local fresh=$debs.$$
    rm -rf "$fresh"
    mkdir -p "$fresh"
    find "$root/var/cache/apt/archives" -maxdepth 1 -name '*.deb' \
        -exec cp "${links[@]}" -t "$fresh" {} +
    rm -rf "$debs"
    mv "$fresh" "$debs"
}

root=
runner=
# shellcheck disable=SC2317  # called from cleanUp, which the exit trap runs
mountedUnder() {
    awk -v root="$1" '$5 == root || index($5, root "/") == 1 { print $5 }' /proc/self/mountinfo
}
# shellcheck disable=SC2317  # called from cleanUp
killInside() {
    for _ in 1 2 3 4 5; do
        local found=0
        for process in /proc/[0-9]*; do
            if [[ $(readlink "$process/root" 2>/dev/null) == "$root" ]]; then
                kill -KILL "${process#/proc/}" 2>/dev/null || true
                found=1
            fi
        done
        ((found)) || return 0
        sleep 1
    done
}
# Runs on every way out: nothing may be left running in the root, mounted in it, or on disk.
# shellcheck disable=SC2317  # run by the exit trap, which shellcheck does not follow
cleanUp() {
    local status=$?
    trap - EXIT INT TERM HUP
    [[ -n $runner ]] && kill -KILL "$runner" 2>/dev/null
    if [[ -n $root && -d $root ]]; then
        killInside
        # Deepest first, so that the caches and /dev's submounts go before what holds them.
        mountedUnder "$root" | sort -r | while read -r point; do
            umount "$point" 2>/dev/null || umount --lazy "$point" || true
        done
        if [[ -n $(mountedUnder "$root") ]]; then
            echo "clean-room: still mounted under $root; not removing it:" >&2
            mountedUnder "$root" >&2
            exit 1
        fi
        rm -rf --one-file-system "$root"
    fi
    exit "$status"
}
trap cleanUp EXIT
trap 'echo "clean-room: interrupted" >&2; exit 130' INT
trap 'echo "clean-room: terminated" >&2; exit 143' TERM HUP

# On disk, not in a memory-backed /tmp: the builds inside take several gigabytes. Its real path,
# as /proc and the mount table show it.
root=$(realpath "$(mktemp -d /var/tmp/marsh-waltz-clean-room.XXXXXX)")
started=$SECONDS
tar -xpf "$tarball" -C "$root" --numeric-owner
[[ $(stat -c %d "$cache/clean-room") != "$(stat -c %d "$root")" ]] || links=(--link)
mkdir -p "$root/var/cache/apt/archives"
withDebs layDebsIn
echo "clean-room: root unpacked at $root in $((SECONDS - started)) s" >&2

# Only the committed state counts, as on any other machine; under /srv, which every user may
# enter (the tests start the intro as another user there).
project=/srv/marsh-waltz
git -c init.defaultBranch=main init --quiet "$root$project"
git -C "$root$project" fetch --quiet "$repo" HEAD
git -C "$root$project" checkout --quiet --detach FETCH_HEAD
if [[ -n $(git -C "$repo" status --porcelain --untracked-files=no) ]]; then
    echo "clean-room: uncommitted changes are not in the clean room; testing HEAD" >&2
fi

# What a machine has besides its packages: a name service, a hosts file, and the trust anchors
# its network needs (one that inspects TLS adds its own there); ca-certificates picks those up
# when the project's scripts install it.
cat /etc/resolv.conf >"$root/etc/resolv.conf"
[[ -f $root/etc/hosts ]] || printf '127.0.0.1\tlocalhost\n::1\tlocalhost ip6-localhost\n' \
    >"$root/etc/hosts"
if [[ -d /usr/local/share/ca-certificates ]]; then
    mkdir -p "$root/usr/local/share/ca-certificates"
    cp -r /usr/local/share/ca-certificates/. "$root/usr/local/share/ca-certificates/"
fi
# Services that packages would start here have no init to stop them; the tests start what they
# need themselves.
printf '#!/bin/sh\nexit 101\n' >"$root/usr/sbin/policy-rc.d"
chmod 755 "$root/usr/sbin/policy-rc.d"
# The root is thrown away after the run, so dpkg's syncs after every file protect nothing here and
# the index of manual pages is never read (the tests read pages by file): both off, as in any
# throwaway build root (without the syncs the test packages installed in 137 s instead of 175 s).
echo force-unsafe-io >"$root/etc/dpkg/dpkg.cfg.d/clean-room-unsafe-io"
echo 'man-db man-db/auto-update boolean false' | chroot "$root" debconf-set-selections

mount -t proc proc "$root/proc"
mount -t sysfs sysfs "$root/sys"
mount --rbind /dev "$root/dev"
mount --make-rslave "$root/dev"
# Chromium's shared memory, private to the room.
mount -t tmpfs -o mode=1777,nosuid,nodev shm "$root/dev/shm"
for bound in "${boundCaches[@]}"; do
    mkdir -p "$root/root/.cache/marsh-waltz/$bound"
    mount --bind "$cache/$bound" "$root/root/.cache/marsh-waltz/$bound"
done

environment=(HOME=/root LANG=C.UTF-8 TERM="${TERM:-dumb}"
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin)
for variable in http_proxy https_proxy no_proxy; do
    [[ -n ${!variable:-} ]] && environment+=("$variable=${!variable}")
done

echo "clean-room: running '${command[*]}' in $project (at most $minutes minutes)" >&2
limit=$(awk -v minutes="$minutes" 'BEGIN { print int(minutes * 60) }')
started=$SECONDS
# In the background, so that the traps run at once on Ctrl+C instead of after the command.
# shellcheck disable=SC2016  # expanded by the shell inside the room
timeout --kill-after=10 "$limit" chroot "$root" env -i "${environment[@]}" \
    bash -c 'cd "$0" && exec "$@"' "$project" "${command[@]}" &
runner=$!
status=0
wait "$runner" || status=$?
runner=
elapsed=$((SECONDS - started))
withDebs takeDebsBack || echo "clean-room: the downloaded packages were not kept" >&2
# The test command's logs outlive the root, for a look at what failed (build-logs-clean-room/ in
# the checkout the room was made from).
if [[ -d $root$project/build-logs ]]; then
    rm -rf "$repo/build-logs-clean-room"
    cp -r "$root$project/build-logs" "$repo/build-logs-clean-room"
    echo "clean-room: the test command's logs are in $repo/build-logs-clean-room" >&2
fi
# timeout says 124, or 137 when the command outlived SIGTERM and had to be killed.
if ((status == 124 || (status == 137 && elapsed >= limit))); then
    status=124
    echo "clean-room: timed out after $minutes minutes" >&2
fi
printf 'clean-room: exit status %d after %dm%02ds\n' "$status" $((elapsed / 60)) \
    $((elapsed % 60)) >&2
exit "$status"
