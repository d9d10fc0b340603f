#!/usr/bin/env bash
# Makes a release: every download, built from one commit, the same bytes whoever builds it again.
# Usage: release.sh [--output DIR] [--sign KEYID]
#        release.sh --verify DIR
#   default       dist/marsh-waltz-<version>/: the source, the Debian packages (amd64, arm64), the
#                 Windows zip, the web zip and one-file page, the 1080p60 and 2160p60 videos,
#                 file_id.diz, marsh-waltz.nfo, screenshot.png and SHA256SUMS (the last written)
#   --output DIR  the release folder goes into DIR instead of dist/
#   --sign KEYID  also SHA256SUMS.asc, signed with gpg's secret key KEYID
#   --verify DIR  builds the release in DIR again from its source tarball and compares every
#                 file (scripts/verify-release.sh DIR)
#   --help        this text; --version  the name and version
#   For quick checks (the tests): --only PART,... builds only those of source, deb-amd64,
#   deb-arm64, windows, web, video, screenshot; --video-seconds N makes the videos N s long.
# Run in a git checkout it releases the commit checked out, refusing uncommitted changes; run in
# an unpacked source tarball (no git), it releases that source. The README's "Releases" section
# tells the rest.
# The steps' short scripts are in single quotes on purpose: their own shell expands them.
# shellcheck disable=SC2016
set -euo pipefail
# Every object comes from the compiler itself, never from the test command's compiler cache, so
# that building a release twice proves that the compiler gives the same bytes.
unset MARSH_WALTZ_COMPILER_CACHE
here=$(pwd)
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

# usage [STREAM]: the lines above, on standard error unless asked for (--help: standard output).
usage() {
    sed -n '2,17p' "$0" | sed 's/^# \{0,1\}//' >&"${1:-2}"
}
fail() {
    echo "release: $*" >&2
    exit 1
}

output=dist key="" verify="" only="" videoSeconds=() showVersion=0
while (($# > 0)); do
    case "$1" in
    --output | --sign | --verify | --only | --video-seconds)
        (($# >= 2)) || { echo "release: $1 needs a value" >&2; usage; exit 2; }
        case "$1" in
        --output) output=$2 ;;
        --sign) key=$2 ;;
        --verify) verify=$2 ;;
        --only) only=$2 ;;
        --video-seconds) videoSeconds=(--seconds "$2") ;;
        esac
        shift 2
        ;;
    -h | --help) usage 1 && exit 0 ;;
    --version) showVersion=1 && shift ;;
    *) echo "release: unknown option $1" >&2 && usage && exit 2 ;;
    esac
done
[[ $output == /* ]] || output=$here/$output
[[ -z $verify || $verify == /* ]] || verify=$here/$verify

# The one place that holds the version: the CMake project.
version=$(sed -n 's/^project(MarshWaltz VERSION \([0-9][0-9.]*\).*/\1/p' CMakeLists.txt)
[[ -n $version ]] || fail "no version in CMakeLists.txt's project()"
if ((showVersion)); then
    echo "marsh-waltz release $version"
    exit 0
fi
[[ -z $verify ]] || exec bash scripts/verify-release.sh "$verify"
name=marsh-waltz-$version
allParts=(source deb-amd64 deb-arm64 windows web video screenshot)
parts=("${allParts[@]}")
if [[ -n $only ]]; then
    IFS=, read -r -a parts <<<"$only"
    for part in "${parts[@]}"; do
        [[ " ${allParts[*]} " == *" $part "* ]] ||
            { echo "release: --only: no part $part (${allParts[*]})" >&2; exit 2; }
    done
fi
wanted() {
    [[ " ${parts[*]} " == *" $1 "* ]]
}

# Every step runs through the shared helper's runner, in a process group of its own (so that
# stopping it stops all it started), its output in a log here whose end a failure shows.
source scripts/common.sh
stepLogs=$(mktemp -d "${TMPDIR:-/tmp}/marsh-waltz-release-logs.XXXXXX")
stepName=release
started=$SECONDS
partial=""
stopping() {
    local status=$?
    trap - EXIT INT TERM
    stopRunningStep
    [[ -z $partial ]] || rm -rf "$partial"
    rm -rf "$stepLogs" "${work:-}"
    exit "$status"
}
trap stopping EXIT
interrupted() {
    echo "release: interrupted; no release written" >&2
    exit 130
}
trap interrupted INT TERM

# releaseStep NAME COMMAND...: one step of the release, said as it begins.
releaseStep() {
    step --announce --tail 30 "$@"
}

# sourceTarball TREE FILE: TREE (a folder named after the release) as a tar.gz that follows from
# the files alone: sorted, every time the release's date, owners root, modes 644 and 755, no
# atime or ctime, gzip without a name or time.
sourceTarball() {
    (
        cd "$(dirname "$1")"
        LC_ALL=C tar --sort=name --format=pax --mtime="@$SOURCE_DATE_EPOCH" --owner=0 --group=0 \
            --numeric-owner --mode=u+rwX,go+rX,go-w \
            --pax-option=exthdr.name=%d/PaxHeaders/%f,delete=atime,delete=ctime \
            -cf - "$(basename "$1")" | gzip -9n >"$2"
    )
}

# A release is of a commit: in a checkout, the tree must be clean, and its source is taken from
# git; an unpacked source tarball says its date in .source-date-epoch.
if git rev-parse --show-toplevel >/dev/null 2>&1 &&
    [[ $(git rev-parse --show-toplevel) == "$root" ]]; then
    changed=$(git status --porcelain --untracked-files=all)
    if [[ -n $changed ]]; then
        echo "release: the working tree has changes that are not committed; a release is made" \
            "of a commit. Commit or stash these first:" >&2
        printf '    %s\n' "${changed//$'\n'/$'\n    '}" >&2
        exit 1
    fi
    fromGit=true
    SOURCE_DATE_EPOCH=$(git log -1 --format=%ct)
elif [[ -f .source-date-epoch ]]; then
    fromGit=false
    SOURCE_DATE_EPOCH=$(cat .source-date-epoch)
else
    fail "$root is neither a git checkout nor an unpacked source tarball (.source-date-epoch)"
fi
export SOURCE_DATE_EPOCH
if [[ -n $key ]]; then
    installPackages gnupg
    gpg --batch --list-secret-keys "$key" >/dev/null 2>&1 ||
        fail "no secret key \"$key\" in gpg's keyring (gpg --list-secret-keys lists them); nothing written"
fi

# What the steps below run: the editions' own scripts install their packages.
installPackages git tar gzip zip ffmpeg dpkg-dev coreutils util-linux

# The release is put together beside its final folder and renamed only when complete.
mkdir -p "$output"
final=$output/$name
partial=$output/.$name.partial.$$
rm -rf "$partial"
mkdir "$partial"
work=$(mktemp -d "${TMPDIR:-/tmp}/marsh-waltz-release.XXXXXX")

# The source: the commit's files (or this unpacked tree's), with their date, in a tree of their
# own; every edition is built from that tree, not from the checkout.
tree=$work/$name
if $fromGit; then
    mkdir "$tree"
    releaseStep "source: git archive of $(git rev-parse --short HEAD)" \
        bash -eo pipefail -c 'git archive --format=tar HEAD | tar -xf - -C "$1"' _ "$tree"
else
    releaseStep "source: the unpacked tree" bash -eo pipefail -c 'mkdir "$2" && tar -cf - --exclude="./build*" \
        --exclude=./dist --exclude=./.cache --exclude=./browser/node_modules \
        --exclude=./scripts/eslint/node_modules -C "$1" . | tar -xf - -C "$2"' _ "$root" "$tree"
fi
echo "$SOURCE_DATE_EPOCH" >"$tree/.source-date-epoch"
if wanted source; then
    releaseStep "source tarball" bash -c "$(declare -f sourceTarball)"'; sourceTarball "$@"' _ \
        "$tree" "$partial/$name.tar.gz"
fi
cd "$tree"

# The desktop build, in the folder the video script uses with the same settings, so that the core
# and the icon maker are built once for the package, the Windows icon and the video.
desktop="build-video"
if wanted deb-amd64 || wanted windows || wanted video; then
    releaseStep "desktop build" bash -eo pipefail -c 'bash scripts/install-deps.sh --video &&
        cmake -S . -B "$1" -DCMAKE_BUILD_TYPE=Release -DMARSH_WALTZ_TESTS=OFF &&
        cmake --build "$1" -j"$(nproc)"' _ "$desktop"
fi
# cpack gives the package's folders the modes the umask leaves: 022, whoever builds.
if wanted deb-amd64; then
    releaseStep "Debian package, amd64" bash -eo pipefail -c 'umask 022 && cpack -G DEB --config "$1/CPackConfig.cmake" \
        -B "$1/package" && cp "$1/package/$2" "$3/"' _ "$desktop" "marsh-waltz_${version}_amd64.deb" \
        "$partial"
fi
if wanted deb-arm64; then
    releaseStep "Debian package, arm64" bash -eo pipefail -c 'cp "$(bash scripts/arm64.sh | tail -n 1)" "$1/"' _ \
        "$partial"
fi
if wanted windows; then
    releaseStep "Windows zip" bash -eo pipefail -c 'zip=$(MARSH_WALTZ_ICON_MAKER=$1 bash scripts/windows.sh | tail -n 1) &&
        cp "$zip" build-windows/windows/file_id.diz build-windows/windows/marsh-waltz.nfo "$2/"' \
        _ "$PWD/$desktop/tools/icon/marsh-waltz-make-icon" "$partial"
fi
if wanted web; then
    site=$work/web/$name-web
    releaseStep "web edition" bash scripts/web.sh --build-only
    releaseStep "web zip and one-file page" bash -eo pipefail -c 'mkdir -p "$1" && cp -r build-web/site/. "$1/" &&
        bash scripts/zip-folder.sh "$2/$4-web.zip" "$(dirname "$1")" "$(basename "$1")" &&
        cp build-web/marsh-waltz.html "$2/$4.html"' _ "$site" "$partial" "$PWD" "$name"
fi
if wanted video; then
    releaseStep "videos, 1080p60 and 2160p60 from one run (the longest step)" bash scripts/video.sh \
        "${videoSeconds[@]}" --output "$partial/$name-1080p60.mp4" \
        --also-2160p "$partial/$name-2160p60.mp4"
fi
# The screenshot: a frame of the video with the greeting on screen, 400 x 225 (what release sites
# take: at most 400 x 300 and 64 KiB), in at most 256 colours; ffmpeg writes no time or text.
if wanted screenshot; then
    wanted video || fail "--only: the screenshot is taken from the video; ask for video too"
    at=12
    ((${#videoSeconds[@]} == 0)) || at=0
    releaseStep "screenshot" ffmpeg -hide_banner -loglevel error -nostdin -y -ss "$at" \
        -i "$partial/$name-1080p60.mp4" -frames:v 1 -an -filter_complex \
        "scale=400:225:flags=area,split[a][b];[a]palettegen=max_colors=256:stats_mode=single[p];[b][p]paletteuse=dither=none" \
        -fflags +bitexact -flags +bitexact -f image2 -c:v png -pred mixed "$partial/screenshot.png"
fi

# Last, from the files as they are in the folder.
(cd "$partial" && find . -maxdepth 1 -type f ! -name 'SHA256SUMS*' -printf '%f\n' |
    LC_ALL=C sort | xargs -d '\n' sha256sum >SHA256SUMS)
if [[ -n $key ]]; then
    releaseStep "signature" gpg --batch --yes --local-user "$key" --armor --detach-sign \
        --output "$partial/SHA256SUMS.asc" "$partial/SHA256SUMS"
fi

# An earlier release of this version makes way only for a complete one.
chmod -R u+rwX,go+rX,go-w "$partial"
if [[ -e $final ]]; then
    mv "$final" "$partial.old"
    mv "$partial" "$final"
    rm -rf "$partial.old"
else
    mv "$partial" "$final"
fi
partial=""

took=$((SECONDS - started))
echo "$final"
find "$final" -maxdepth 1 -type f -printf '%f %s\n' | LC_ALL=C sort |
    while read -r file size; do printf '  %12d  %s\n' "$size" "$file"; done
echo "Steps, longest first:"
stepTable --longest-first | sed 's/^/  /'
echo "The whole release: $((took / 60)) min $((took % 60)) s"
