#!/usr/bin/env bash
# Checks a release folder as its user can: the files against SHA256SUMS (and its signature, when
# there is one), then the whole release built again from its own source tarball, in another
# folder, time zone, locale, umask and host name, under another HOME and on one core
# (scripts/build-again.sh), every file compared; a difference is named and shown with diffoscope.
# Usage: scripts/verify-release.sh DIR   (what `scripts/release.sh --verify DIR` runs)
set -euo pipefail
fail() {
    echo "verify-release: $*" >&2
    exit 1
}
if [[ ${1:-} == -h || ${1:-} == --help ]]; then
    sed -n '2,6p' "$0" | sed 's/^# \{0,1\}//'
    exit 0
elif (($# != 1)) || [[ $1 == -* ]]; then
    echo "usage: scripts/verify-release.sh DIR   (a release folder)" >&2
    exit 2
fi
verify=$(realpath "$1")
cd "$(dirname "$0")/.."
source scripts/common.sh
work=$(mktemp -d "${TMPDIR:-/tmp}/marsh-waltz-verify.XXXXXX")
removeAtExit "$work"

installPackages diffoscope-minimal gzip tar
[[ -f $verify/SHA256SUMS ]] || fail "$verify holds no SHA256SUMS: not a release folder?"
tarballs=("$verify"/marsh-waltz-*.tar.gz)
[[ -f ${tarballs[0]} ]] || fail "$verify holds no source tarball marsh-waltz-*.tar.gz"
echo "Checking the files against SHA256SUMS" >&2
(cd "$verify" && sha256sum --quiet -c SHA256SUMS) || fail "$verify does not match its SHA256SUMS"
if [[ -f $verify/SHA256SUMS.asc ]]; then
    if gpg --verify "$verify/SHA256SUMS.asc" "$verify/SHA256SUMS" 2>"$work/gpg"; then
        echo "SHA256SUMS.asc: a good signature" >&2
    else
        sed 's/^/    /' "$work/gpg" >&2
        echo "SHA256SUMS.asc: not verified (above); the files are compared all the same" >&2
    fi
fi
begun=$SECONDS
source scripts/build-again.sh
buildAgain "${tarballs[0]}" "$work" "$work/out" || fail "the second build failed (above)"
took=$((SECONDS - begun))
again=("$work"/out/marsh-waltz-*)
differing=0
for file in "$verify"/*; do
    base=$(basename "$file")
    [[ $base != SHA256SUMS.asc ]] || continue
    if [[ ! -f ${again[0]}/$base ]]; then
        echo "DIFFERS: $base is missing from the second build" >&2
        differing=$((differing + 1))
    elif ! cmp -s "$file" "${again[0]}/$base"; then
        echo "DIFFERS: $base; diffoscope says:" >&2
        diffoscope --text - "$file" "${again[0]}/$base" 2>&1 | head -n 200 >&2 || true
        differing=$((differing + 1))
    fi
done
for file in "${again[0]}"/*; do
    [[ -e $verify/$(basename "$file") ]] ||
        { echo "DIFFERS: $(basename "$file") is only in the second build" >&2;
          differing=$((differing + 1)); }
done
echo "The second build took $((took / 60)) min $((took % 60)) s"
((differing == 0)) || fail "$differing file(s) differ"
echo "Every file of $verify came out the same bytes"
