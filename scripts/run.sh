#!/usr/bin/env bash
# Installs what is missing, builds, and starts the intro from the repository root, where the
# resources folder lives.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DMARSH_WALTZ_TESTS=OFF >/dev/null
cmake --build build -j"$(nproc)"
exec build/desktop/marsh-waltz
