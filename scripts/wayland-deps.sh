#!/usr/bin/env bash
# Installs what the Wayland tests run and is still missing: KWin, to start headless, and its
# XWayland (156 packages; the test command installs them in the background, with the editions').
set -euo pipefail
source "$(dirname "$0")/common.sh"
installPackages kwin-wayland xwayland
