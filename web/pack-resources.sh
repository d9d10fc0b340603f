#!/usr/bin/env bash
# Packs a resources folder into SITE/intro.data with its loader SITE/intro-data.js, mounted at
# resources/ in the intro's virtual file system. Used by the build, and by the browser tests to
# pack damaged copies. Usage: pack-resources.sh RESOURCES_FOLDER SITE_FOLDER
set -euo pipefail
resources=$(cd "$1" && pwd)
site=$2
mkdir -p "$site"
cd "$site"
# Relative names, so the loader fetches intro.data from wherever the page is served. The packager
# reminds us on every run of the -sFORCE_FILESYSTEM that web/CMakeLists.txt links with: its
# output is shown only when it fails.
if ! output=$(python3 /usr/share/emscripten/tools/file_packager.py intro.data \
    --preload "$resources@resources" --js-output=intro-data.js 2>&1); then
    echo "$output" >&2
    exit 1
fi
