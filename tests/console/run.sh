#!/usr/bin/env bash
# The console edition's test as the test command runs it: its packages, the amd64 package made from
# the tests' build as cpack makes it for a release, then console_test.sh on it (as root: chroot and
# mounts).
# Usage: tests/console/run.sh   (once scripts/test.sh, or a quick run, has built build-test/)
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/common.sh
bash scripts/console-deps.sh
work="build-test/console-run"
rm -rf "$work"
mkdir -p "$work/package"
cpack -G DEB --config build-test/CPackConfig.cmake -B "$work/package" >"$work/cpack.log" 2>&1 ||
    { tail -n 30 "$work/cpack.log" >&2; exit 1; }
packages=("$work"/package/*.deb)
asRoot bash tests/console/console_test.sh "${packages[0]}" build-test/tests/console/screendump_scene \
    "$work/machine"
