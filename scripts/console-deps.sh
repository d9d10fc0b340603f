#!/usr/bin/env bash
# Installs what the console edition's test needs and is still missing: qemu for a whole PC, Debian's
# root maker for the machine's root, and the maker of its ext4 image.
set -euo pipefail
source "$(dirname "$0")/common.sh"
installPackages qemu-system-x86 mmdebstrap e2fsprogs
