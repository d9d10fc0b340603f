#!/usr/bin/env bash
# The release's files whose makers can drift, built twice and compared byte for byte: the source
# tarball, the amd64 package, the Windows zip, the web zip and one-file page, a one-second video at
# 1080p and 2160p, its screenshot and the two texts. The first build runs as it comes; the second
# from the first's own source tarball, unpacked in another folder, under another time zone, locale
# (a decimal comma), umask, HOME and host name, on one core. The library caches are shared. Also
# checks the first folder as a user meets it: its checksums, the texts' and the screenshot's
# limits, a source without .git.
set -uo pipefail
source "$(dirname "$0")/common.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/marsh-waltz-release-twice.XXXXXX")
trap 'rm -rf "$work"' EXIT
parts=(--only "source,deb-amd64,windows,web,video,screenshot" --video-seconds 1)

tree=$(copySource "$work/a")
echo "== the first build, in $tree"
firstStarted=$SECONDS
bash "$tree/scripts/release.sh" --output "$work/first" "${parts[@]}" ||
    { echo "FAILED: the first build failed (above); fix that first" >&2; exit 1; }
echo "the first build: $((SECONDS - firstStarted)) s"
folders=("$work"/first/marsh-waltz-*)
first=${folders[0]}
version=${first##*marsh-waltz-}

# The folder as a user meets it.
if (cd "$first" && sha256sum --quiet -c SHA256SUMS); then
    pass "sha256sum -c SHA256SUMS passes in the release folder"
else
    failed "sha256sum -c SHA256SUMS fails in the release folder: the sums are written last, from the files"
fi
diz=$(tr -d '\r' <"$first/file_id.diz")
if (($(wc -l <<<"$diz") <= 10)) && ! grep -q '.\{46\}' <<<"$diz" && ! LC_ALL=C grep -q '[^ -~]' <<<"$diz"; then
    pass "file_id.diz keeps to 10 lines of 45 columns of plain ASCII"
else
    failed "file_id.diz should have at most 10 lines of at most 45 columns, plain ASCII; see packaging/release/file_id.diz.in"
fi
nfo=$(tr -d '\r' <"$first/marsh-waltz.nfo")
if ! grep -q '.\{81\}' <<<"$nfo" && ! LC_ALL=C grep -q '[^ -~]' <<<"$nfo" && [[ $nfo == *"$version"* ]]; then
    pass "marsh-waltz.nfo keeps to 80 columns of plain ASCII and names the version"
else
    failed "marsh-waltz.nfo should keep to 80 columns of plain ASCII and name version $version; see packaging/release/marsh-waltz.nfo.in"
fi
size=$(ffprobe -v error -show_entries stream=width,height -of csv=p=0:s=x "$first/screenshot.png")
if [[ $size =~ ^([0-9]+)x([0-9]+)$ ]] && ((BASH_REMATCH[1] <= 400 && BASH_REMATCH[2] <= 300)) &&
    (($(stat -c %s "$first/screenshot.png") <= 65536)) && ! grep -aq 'tIME\|tEXt\|iTXt\|zTXt' "$first/screenshot.png"; then
    pass "screenshot.png is at most 400 x 300 and 64 KiB, with no time or text chunks"
else
    failed "screenshot.png ($size, $(stat -c %s "$first/screenshot.png") bytes) should be at most 400 x 300 and 64 KiB without time or text chunks; see the screenshot step of scripts/release.sh"
fi
# name | size its picture must have
videos=("1080p60|1920x1080" "2160p60|3840x2160")
for video in "${videos[@]}"; do
    IFS='|' read -r label expected <<<"$video"
    size=$(ffprobe -v error -select_streams v:0 -show_entries stream=width,height -of csv=p=0:s=x \
        "$first/marsh-waltz-$version-$label.mp4")
    if [[ $size == "$expected" ]]; then
        pass "the $label video is $expected"
    else
        failed "the $label video is ${size:-unreadable}, not $expected; see video/encoder.cpp's deliveries"
    fi
done
members=$(tar -tzf "$first/marsh-waltz-$version.tar.gz")
if ! grep -q '/\.git\(/\|$\)' <<<"$members" && grep -qx "marsh-waltz-$version/.source-date-epoch" <<<"$members" &&
    grep -qx "marsh-waltz-$version/scripts/release.sh" <<<"$members"; then
    pass "the source tarball holds the source and its date, and no .git"
else
    failed "the source tarball should hold marsh-waltz-$version/ with .source-date-epoch and no .git"
fi

# The second build, as different as is cheap here.
source "$(dirname "$0")/../../scripts/build-again.sh"
secondStarted=$SECONDS
buildAgain "$first/marsh-waltz-$version.tar.gz" "$work/b" "$work/second" "${parts[@]}" ||
    { echo "FAILED: the second build failed (above), where the first did not" >&2; exit 1; }
echo "the second build: $((SECONDS - secondStarted)) s"

for file in "$first"/*; do
    base=$(basename "$file")
    if cmp -s "$file" "$work/second/marsh-waltz-$version/$base"; then
        pass "$base comes out the same bytes when built again"
    else
        failed "$base differs when built again; diffoscope shows where (fix it in the build that makes it):"
        diffoscope --text - "$file" "$work/second/marsh-waltz-$version/$base" 2>&1 | head -n 120
    fi
done

if ((failures > 0)); then
    echo "$failures of the release's reproducibility checks failed" >&2
    exit 1
fi
