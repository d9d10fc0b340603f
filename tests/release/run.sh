#!/usr/bin/env bash
# The release's tests: what scripts/release.sh refuses and leaves behind when it fails or is
# stopped (seconds), then the files whose makers can drift, built twice and compared (minutes;
# the web and Windows libraries come from their caches).
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/common.sh
# diffoscope shows where two builds differ; git copies the tree under test.
installPackages diffoscope-minimal git
started=$SECONDS
bash tests/release/failures.sh
echo "the failure checks: $((SECONDS - started)) s"
bash tests/release/reproducible.sh
echo "the release tests: $((SECONDS - started)) s"
