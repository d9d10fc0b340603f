#!/usr/bin/env bash
# The pinned Debian source archives that the web and Windows editions build their libraries from:
# fetched with apt-get source from the archive this machine already uses, checked against
# deps/sources.sha256 and unpacked into DIR, each into a folder named by its source package
# (DIR/libsdl2, DIR/zlib, ...), so that a recipe names no version. Progress goes to standard error.
# Usage: fetch-sources.sh DIR
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
pins=$root/deps/sources.sha256
dir=${1:?usage: fetch-sources.sh DIR}

source "$root/scripts/common.sh"
sourceLists=(/etc/apt/sources.list /etc/apt/sources.list.d/)

# The web and Windows libraries are built side by side, and each fetches its sources here: the
# two take turns, so that neither reads the lists while the other updates them. apt-get source
# reads them while aptGet's turn (common.sh) is taken too, as other jobs may be installing.
mkdir -p "$cacheRoot"
exec {aptTurn}>"$cacheRoot/fetch-sources.lock"
flock "$aptTurn"
aptSource() {
    flock "$cacheRoot/apt.lock" apt-get -q source --download-only "${sourcePackages[@]}"
}

# A deb-src entry for bookworm main on the Debian archive the binary packages already come from;
# the archive is only ever taken from apt's own sources, never assumed.
sourceEntries() {
    grep -rhs -E '^(deb-src |Types:.*deb-src)' "${sourceLists[@]}" || true
}
if [[ -z $(sourceEntries) ]]; then
    mirror=$(grep -rhs -E '^URIs:|^deb ' "${sourceLists[@]}" |
        grep -o -E 'https?://[^ ]*/debian/?( |$)' | head -n1 | tr -d ' ' || true)
    if [[ -z $mirror ]]; then
        echo "fetch-sources: apt's sources (/etc/apt/sources.list and sources.list.d/) name no" \
            "Debian archive to fetch source packages from; add the Debian mirror you use" \
            "(a 'deb' or 'Types: deb' entry for bookworm) and run this again." >&2
        exit 1
    fi
    echo "Adding a deb-src entry for bookworm main on $mirror" >&2
    printf 'Types: deb-src\nURIs: %s\nSuites: bookworm\nComponents: main\n%s\n' "$mirror" \
        'Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg' |
        asRoot tee /etc/apt/sources.list.d/marsh-waltz-sources.sources >/dev/null
    aptGet update >&2
fi

echo "Fetching the source packages" >&2
mkdir -p "$dir" && cd "$dir"
# The source package of each pinned archive is the part of its name before the first "_".
mapfile -t sourcePackages < <(awk '{ split($2, name, "_"); print name[1] }' "$pins")
log=$(mktemp)
removeAtExit "$log"
if ! aptSource >"$log" 2>&1; then
    # The source index may be missing or stale.
    aptGet update >&2
    if ! aptSource >"$log" 2>&1; then
        tail -n 20 "$log" >&2
        echo "fetch-sources: apt-get source failed (above)" >&2
        exit 1
    fi
fi
if ! sha256sum --check --strict "$pins" >&2; then
    echo "fetch-sources: a source archive differs from deps/sources.sha256; if Debian updated" \
        "the package on purpose, check the new version and pin its hash there." >&2
    exit 1
fi
exec {aptTurn}>&-
# Each archive holds one top folder.
while read -r archive; do
    package=${archive%%_*}
    mkdir "$package"
    tar -xf "$archive" -C "$package" --strip-components=1
done < <(awk '{ print $2 }' "$pins")
