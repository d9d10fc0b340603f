#!/usr/bin/env bash
# Packs folders into a zip whose bytes follow from the files' contents alone: members in one order
# (by name, bytewise), every time set to the release's date (SOURCE_DATE_EPOCH, else the commit's,
# else the unpacked source's .source-date-epoch, else 1980), read in UTC (zip keeps local times),
# modes reduced to 644 and 755 whatever the umask, and no owners or extra time fields.
# Usage: zip-folder.sh ZIP DIRECTORY NAME...   (the NAMEs inside DIRECTORY; ZIP is replaced)
set -euo pipefail
if (($# < 3)); then
    sed -n '6p' "$0" >&2
    exit 2
fi
zipFile=$(realpath -m "$1")
directory=$2
shift 2
root=$(cd "$(dirname "$0")/.." && pwd)
epoch=${SOURCE_DATE_EPOCH:-$(git -C "$root" log -1 --format=%ct 2>/dev/null ||
    cat "$root/.source-date-epoch" 2>/dev/null || echo 315532800)}
# zip cannot keep a time before 1980.
((epoch >= 315532800)) || epoch=315532800
cd "$directory"
chmod -R u+rwX,go+rX,go-w "$@"
find "$@" -exec touch -h -d "@$epoch" {} +
rm -f "$zipFile"
find "$@" | LC_ALL=C sort | TZ=UTC zip -q -X -9 -@ "$zipFile"
