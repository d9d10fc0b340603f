#!/usr/bin/env bash
# The release's tests, in two parts:
#   refusals  what scripts/release.sh refuses and leaves behind when it fails or is stopped
#             (seconds; the test command runs this part)
#   twice     the files whose makers can drift, built twice and compared (two whole releases,
#             minutes; scripts/long-runs.sh runs this part; the web and Windows libraries come
#             from their caches)
# Usage: tests/release/run.sh [refusals] [twice]   (no part: both)
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/common.sh
declare -A part
(($# > 0)) || set -- refusals twice
for name in "$@"; do
    [[ $name =~ ^(refusals|twice)$ ]] || {
        echo "usage: tests/release/run.sh [refusals] [twice]" >&2
        exit 2
    }
    part[$name]=1
done
# git copies the tree under test; diffoscope shows where two builds differ.
installPackages git
[[ -z ${part[twice]:-} ]] || installPackages diffoscope-minimal
started=$SECONDS
if [[ -n ${part[refusals]:-} ]]; then
    bash tests/release/failures.sh
    echo "the failure checks: $((SECONDS - started)) s"
fi
if [[ -n ${part[twice]:-} ]]; then
    bash tests/release/reproducible.sh
fi
echo "the release tests: $((SECONDS - started)) s"
