#!/usr/bin/env bash
# The console edition's test as the test command runs it: its packages, the amd64 package made from
# the tests' build as cpack makes it for a release, then console_test.sh on it (as root: chroot and
# mounts).
# Usage: tests/console/run.sh [--prepare | --boot]   (once scripts/test.sh, or a quick run, has
#   built build-test/). --prepare makes the package and the machine's disk image and stops;
#   --boot then runs the machine from them (console_test.sh says why the test command splits it).
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/common.sh
half=()
case ${1:-} in
--prepare | --boot) half=("$1") ;;
"") ;;
*) echo "usage: tests/console/run.sh [--prepare | --boot]" >&2 && exit 2 ;;
esac
bash scripts/console-deps.sh
work="build-test/console-run"
if [[ ${half[*]} != --boot ]]; then
    rm -rf "$work"
    mkdir -p "$work/package"
    cpack -G DEB --config build-test/CPackConfig.cmake -B "$work/package" >"$work/cpack.log" 2>&1 ||
        { tail -n 30 "$work/cpack.log" >&2; exit 1; }
fi
packages=("$work"/package/*.deb)
[[ -f ${packages[0]} ]] || { echo "no package in $work/package: run with --prepare first" >&2; exit 1; }
asRoot bash tests/console/console_test.sh "${half[@]}" "${packages[0]}" \
    build-test/tests/console/screendump_scene "$work/machine"
